#pragma once
// The module library's unit: the entry points (declared in
// host/include/ModuleExports.h) and the objects that the load creates.
#include <array>
#include <cstdint>
#include <string>

#include "host/include/ModuleExports.h"

namespace zafrel {

class TDtmZafrel;
class TFrmZafrel;
class TCaptura;
class TfrmFormaReporte;

// Set by the load; the unload frees the objects and clears them, so a
// resize or a second unload after it finds nothing to act on.
extern TDtmZafrel* DtmZafrel;
extern TFrmZafrel* FrmZafrel;
extern TCaptura* Captura;
extern TfrmFormaReporte* gFrmReporte;

// The load's body, shared by both families: the eight host texts in the
// order of the entry points (protocol, login value, server, user, key,
// rights, filter, version). Returns the form's window handle.
ZfWindowHandle CargarModulo(const std::array<std::string, 8>& textos);
// The unload's body.
void DescargarModulo();
// Creates the data module, the parameters form and the lookup dialog.
void CrearFormas();

}  // namespace zafrel
