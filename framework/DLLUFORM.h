#pragma once
// The lookup dialog. One instance lives for the whole load (created third,
// after the data module and the parameters form, never shown by the load);
// every lookup button reuses it.
#include "platform/rtl/Classes.h"
#include "platform/vcl/Form.h"

namespace zafrel {

class TCaptura : public vcl::TForm {
    Q_OBJECT
public:
    explicit TCaptura(QObject* owner);
    ~TCaptura() override;

    // The chosen row's columns, their values and their destination fields.
    rtl::TStringList FVariables;
    rtl::TStringList FValores;
    rtl::TStringList FDestino;
};

}  // namespace zafrel
