#include "framework/DLLUFORM.h"

namespace zafrel {

TCaptura::TCaptura(QObject* owner) : vcl::TForm(owner) {
    setObjectName("Captura");
    SetCaption("Captura");
    hide();
}

TCaptura::~TCaptura() = default;

}  // namespace zafrel
