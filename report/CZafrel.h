#pragma once
// The module library's unit: the entry points (declared in
// host/include/ModuleExports.h) and the objects that the load creates.
#include <array>
#include <cstdint>
#include <string>

#include "host/include/ModuleExports.h"

namespace zafrel {

// Identities of this module's server objects.
inline constexpr const char* kSvrGuid = "{F58FFA75-9C72-467A-9961-79BB0B11CD89}";
inline constexpr const char* kSvrName = "VZafrel.VZafrelDmr";
inline constexpr const char* kSvrGuidNet = "{74A88C72-8B0F-436E-A69C-37936FD3B4B4}";
inline constexpr const char* kSvrNameNet = "VZafrelBD.VZafrel";
// The local server object's public key token: a build setting.
#ifndef ZAFREL_PUBLIC_KEY_TOKEN
#define ZAFREL_PUBLIC_KEY_TOKEN "7d3a91c0e5b2f468"
#endif
inline constexpr const char* kSvrPublicT = ZAFREL_PUBLIC_KEY_TOKEN;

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
// The unload's body. While a report request runs (its calculations let the
// host's messages through once per row, so the host's close can arrive in
// the middle) nothing is freed: the unload is marked pending, the request
// stops at its next step and completes it as it unwinds.
void DescargarModulo();
// Whether an unload waits for the running request.
bool DescargaPendiente();
// Completes a pending unload; the running request calls it as its last act.
// The form and the data module go with the next pass of the event loop,
// since the request's own handler is still on the stack; nothing reaches
// them any more through the module's variables.
void CompletarDescargaPendiente();
// Creates the data module, the parameters form and the lookup dialog.
void CrearFormas();

}  // namespace zafrel
