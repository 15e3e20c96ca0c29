#pragma once
// Module variables of the report-form frame's unit: the host's texts, the
// server identities and the sign-on values. The load entry point writes the
// host texts and identities, the frame's start-up the sign-on values, and the
// report reads them. They keep their values between loads.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/rtl/Classes.h"

namespace zafrel {

// Host texts (the load entry point's parameters 2 to 9).
extern std::string gStProtocolo;   // "DCOM" exactly selects DCOM
extern std::string gStDatoLogin;   // passed through to the login request
extern std::string gStServidor;    // DCOM: the server's computer; else its address
extern std::string gStParUsuario;  // user code as the host sent it
extern std::string gStParClave;    // the user's key, only forwarded
extern std::string gStDerechos;    // rights text; replaced by the server's copy
extern std::string gStFiltro;      // the filter's first "AND" item
extern std::unique_ptr<rtl::TStringList> gSlFiltro;  // the filter's other items
extern std::string gStVersionCli;  // host version
extern std::string gStFechaCli;    // host date and time, as text

// Server identities, fixed anew by every load (the module's entry unit
// holds their values).
extern std::string gStSvrGuid;
extern std::string gStSvrName;
extern std::string gStSvrGuidNet;
extern std::string gStSvrNameNet;
extern std::string gStSvrPublicT;

// Sign-on values.
extern std::string gStCodProg;     // program code, "VZafrel"
extern std::string gStUsuario;     // user code
extern std::string gStUsuarioRed;  // the workstation's logged-on user
extern std::string gStClave;       // the user's key
extern std::string gStEmpresa;     // current company code
extern std::string gStEmpresaIni;  // sign-on company code
extern int16_t gSmPosTipo;         // 1-based position of the type letter in the host's rights text
extern std::string gStTipoUsua;    // "C", "D" or "A"
extern bool gBoAdmin;              // administrator (type "A" granted)
extern bool gBoColores;            // grid colours changed since the start
extern std::string gStMotor;       // database engine (login answer element 0)
extern std::string gStDirIP;       // the workstation's first IPv4 address
extern uintptr_t gHAdmonTareas;    // the task administrator's window; never assigned here
extern int32_t gInSvrDato12;       // login answer element 12, kept only
extern std::string gStBaseDatos;   // database name of the engine item
extern std::string gStSvrBaseDatos;  // database server of the engine item

// Empties the key variables (the unload calls it: the key is not kept
// around once the report is gone).
void OlvidarClave();

}  // namespace zafrel
