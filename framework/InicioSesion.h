#pragma once
// Rules of the sign-on that need no window: the host's filter and version
// texts, the rights text and its user-type letter, the login request, the
// access and permission decisions, the launch-marker check, the engine text
// and colour of the status bar and the kind letters of the error display.
// The frame (UPARAREP) applies them to its controls; keeping them here lets
// them be checked without a form or a server.
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "platform/rtl/Variant.h"

namespace zafrel {

// Texts of the system, used as they stand.
inline constexpr const char* kMsgTipoUsuarioInvalido = "Tipo de Usuario Invalido";
inline constexpr const char* kMsgErrorIniciarSesion = "Error al iniciar sesión: ";
inline constexpr const char* kMsgSinMarcador =
    "No ha ejecutado el programa a través del Menú TRIVONA PLENIA o el tiempo de sesión ha sido "
    "superado.";
inline constexpr const char* kMsgSinUsuario = "No Existe Usuario de Conexión a Trivona!!";
inline constexpr const char* kMsgBloqueadoFijo =
    "Verifique Permisos de Usuarios y Empresas. Bloqueado Acceso!";
inline constexpr const char* kMsgSinPermisoPrograma =
    "El usuario No Tiene Permisos Para Acceder Al programa";
inline constexpr const char* kMsgLibreriaErrores =
    "No se ha sido posible cargar la librería de Errores: VOpError.dll.";
inline constexpr const char* kMsgGuardarColores =
    "Desea Guardar La Nueva Configuración de Colores de La Grilla";

// "El Usuario "<user>" no tiene permisos para la(s) empresa(s) del sistema."
std::string MensajeSinEmpresas(const std::string& usuario);

// Trim as the platform does: blanks and control characters at both ends.
std::string Recortar(const std::string& texto);

// Splits the host's filter text. `texto` ends as the first item (in text
// order) whose upper-case form begins with "AND", or empty; `lista` receives
// the other items in text order. Items are separated by blanks; an item that
// begins with a double quote runs to the next double quote. A double quote
// inside an item ends that item and opens a quoted one.
void AnalizarFiltro(std::string& texto, std::vector<std::string>& lista);

// The host's "version;date" text: the part before the first ";" and the rest
// (empty when there is no ";").
void SepararVersion(const std::string& version, std::string& versionCli, std::string& fechaCli);

// Characters (not bytes) of a UTF-8 text.
int ContarCaracteres(const std::string& texto);
// The character at a 1-based character position, empty outside the text.
std::string CaracterEn(const std::string& texto, int posicion);
// The first `cantidad` characters.
std::string PrimerosCaracteres(const std::string& texto, int cantidad);

// 1-based character position of the user-type letter: the first "C", else
// the first "D", else the first "A"; 0 when there is none.
int PosicionTipoUsuario(const std::string& derechos);

struct DerechosUsuario {
    std::string empresa;  // the text before the type letter
    std::string tipo;     // "C", "D" or "A"
    int16_t posicion = 0;
};
// Raises rtl::Exception "Tipo de Usuario Invalido" without a type letter.
DerechosUsuario LeerDerechos(const std::string& derechos);

struct DecisionPermiso {
    bool concedido = false;
    bool admin = false;
};
// The server's rights text read at the position found in the host's text:
// "A" grants (administrator), "D" grants, "C" grants only with "S" five
// places after the letter; no user, another letter or none refuses.
DecisionPermiso DecidirPermiso(const std::string& usuario, const std::string& derechosServidor,
                               int posicionTipo);

enum class ResultadoAcceso { Permitido, SinUsuario, Bloqueado };
ResultadoAcceso DecidirAcceso(const std::string& usuario, bool bloqueado);

// The platform's text-to-integer conversion (rtl::StrToInt): raises
// rtl::EConvertError "'<text>' is not a valid integer value".
int32_t TextoAEntero(const std::string& texto);

struct DatosLogin {
    std::string datoLogin, usuario, clave, tipoUsua, empresa, codProg, dirIP, protocolo;
};
// The eight-element request of ProgramLogin; the company code travels as a
// 32-bit integer, so a code that is no number fails here, before any call.
rtl::Variant ArmarSolicitudLogin(const DatosLogin& datos);

// Result 2 means the server accepts the sign-on only from the suite's menu:
// then one of the two launch markers must have held a text.
bool FaltaMarcador(int resultadoLogin, const std::string& marcadorParams,
                   const std::string& marcadorRegistro);

struct ColorRGB {
    int r = 0, g = 0, b = 0;
    bool operator==(const ColorRGB&) const = default;
};
// The caption of the menu's engine item.
std::string TextoInfoMotor(const std::string& motor, const std::string& base,
                           const std::string& servidor, const std::string& protocolo);
// The engine cell's colour, or nothing when it keeps the colour it has.
std::optional<ColorRGB> ColorMotor(const std::string& motor, bool traza);

// How the error display treats an error object (nullptr: no error object).
struct ClaseError {
    bool relanzar = false;  // out of memory: not shown, raised again
    std::string letra;      // "R", "D", "C", "X" or "G"
};
ClaseError ClasificarError(const std::exception* e);

// Position of a company code in the code list (case-insensitive, first
// match), 0 when absent.
int PosicionEmpresa(const std::vector<std::string>& codigos, const std::string& empresa);

}  // namespace zafrel
