#pragma once
// The module's twelve entry points as the host calls them. The module's
// library unit includes this header, so a definition that strays from these
// declarations fails to compile (two C functions of one name must agree).
//
// Plain family: wide COM strings (ZfString.h) passed by value, which the
// callee copies; a text result comes back in the caller's result variable.
// W family: null-terminated UTF-16 texts; CambiarTamanoW takes the
// reference-counted strings of ZfUString.h (one reference taken on entry and
// released on exit).
//
// The window handle is the native window id (QWidget::winId()) of the
// module's form. The host runs in the same process with the same Qt, finds
// the widget with QWidget::find() and reparents it into its own window.
// Every entry point runs on the host's user-interface thread, after the host
// has created its QApplication.
#include <cstdint>

#include "host/include/ZfString.h"
#include "host/include/ZfUString.h"

using ZfWindowHandle = uint32_t;

extern "C" {

ZF_EXPORT ZfWindowHandle VOpLoadDll(int32_t pReservado, ZfBSTR pStProtocolo, ZfBSTR pStDatoLogin,
                                    ZfBSTR pStServidor, ZfBSTR pStUsuario, ZfBSTR pStClave,
                                    ZfBSTR pStDerechos, ZfBSTR pStFiltro, ZfBSTR pStVersion);
ZF_EXPORT ZfWindowHandle VOpLoadDllW(int32_t pReservado, const char16_t* pStProtocolo,
                                     const char16_t* pStDatoLogin, const char16_t* pStServidor,
                                     const char16_t* pStUsuario, const char16_t* pStClave,
                                     const char16_t* pStDerechos, const char16_t* pStFiltro,
                                     const char16_t* pStVersion);
ZF_EXPORT void VOpUnLoadDll();

// Plain getters: free *result and store a fresh copy the caller then owns.
ZF_EXPORT void getServerGuidNet(ZfBSTR* result);
ZF_EXPORT void getServerNameNet(ZfBSTR* result);
ZF_EXPORT void getServerPublicT(ZfBSTR* result);
// W getters: store the address of a constant text of the module's image,
// valid while the module is loaded; the caller neither changes nor frees it.
ZF_EXPORT void getServerGuidNetW(const char16_t** text);
ZF_EXPORT void getServerNameNetW(const char16_t** text);
ZF_EXPORT void getServerPublicTW(const char16_t** text);

ZF_EXPORT void CambiarAltura(int32_t Alto);
ZF_EXPORT void CambiarTamano(int32_t Alto, int32_t Ancho);
// Raises the runtime's conversion error (a C++ exception, which crosses this
// boundary) when a text is not a decimal integer.
ZF_EXPORT void CambiarTamanoW(ZfUStr Alto, ZfUStr Ancho);

}  // extern "C"

namespace host {

using VOpLoadDllProc = decltype(&::VOpLoadDll);
using VOpLoadDllWProc = decltype(&::VOpLoadDllW);
using VOpUnLoadDllProc = decltype(&::VOpUnLoadDll);
using GetServerTextProc = decltype(&::getServerGuidNet);
using GetServerTextWProc = decltype(&::getServerGuidNetW);
using CambiarAlturaProc = decltype(&::CambiarAltura);
using CambiarTamanoProc = decltype(&::CambiarTamano);
using CambiarTamanoWProc = decltype(&::CambiarTamanoW);

// The exports with the ordinals they carried on the original platform
// (ELF has no ordinals; kept so the table reads like the export list).
struct ModuleExport {
    const char* name;
    int ordinal;
};
inline constexpr ModuleExport kModuleExports[] = {
    {"CambiarTamanoW", 1},    {"CambiarTamano", 2},     {"CambiarAltura", 3},
    {"getServerPublicTW", 4}, {"getServerNameNetW", 5}, {"getServerGuidNetW", 6},
    {"VOpLoadDllW", 7},       {"getServerPublicT", 8},  {"getServerNameNet", 9},
    {"getServerGuidNet", 10}, {"VOpUnLoadDll", 11},     {"VOpLoadDll", 12},
};

// The module's file name; the host looks for it next to itself by default.
inline constexpr const char* kModuleFileName = "VZafrel.omvl";

}  // namespace host
