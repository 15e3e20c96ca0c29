#pragma once
// The transfer report's parameters form: the report-form frame with the
// report's own controls. Here it carries what the start-up needs: its
// caption and notes settings, the binding of the selection dataset, the
// program code, and the company change that begins with the frame's.
#include "framework/UPARAREP.h"

namespace zafrel {

class TFrmZafrel : public TfrmFormaReporte {
    Q_OBJECT
public:
    explicit TFrmZafrel(QObject* owner);
    ~TFrmZafrel() override;

    void FormCreate(QObject* Sender) override;
    void cmbEmpresaChange(QObject* Sender) override;

    // The sign-on user code.
    std::string CodiUsua() const { return gStUsuario; }

    bool gBoRegAFP = false;
    bool gBoRegEPS = false;
};

}  // namespace zafrel
