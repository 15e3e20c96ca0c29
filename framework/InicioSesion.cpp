/*
 * Turns the texts a sign-on works with into values and decisions, in free functions that keep no
 * state between calls. LeerDerechos finds the type letter of a rights text and reports its
 * position; DecidirPermiso reads a rights text at the position it is given. Positions are 1-based
 * and count UTF-8 characters, so the character helpers work from a table of byte offsets built
 * anew at each call. A missing type letter or a company code that is no number raises an
 * exception.
 */
#include "framework/InicioSesion.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <new>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"

namespace zafrel {

std::string MensajeSinEmpresas(const std::string& usuario) {
    return "El Usuario \"" + usuario + "\" no tiene permisos para la(s) empresa(s) del sistema.";
}

std::string Recortar(const std::string& texto) {
    // The casts matter: where char is signed, the bytes of an accented UTF-8 letter are negative
    // and would pass as blanks.
    size_t ini = 0, fin = texto.size();
    while (ini < fin && static_cast<unsigned char>(texto[ini]) <= ' ') ++ini;
    while (fin > ini && static_cast<unsigned char>(texto[fin - 1]) <= ' ') --fin;
    return texto.substr(ini, fin - ini);
}

namespace {

bool EmpiezaConAnd(const std::string& item) {
    if (item.size() < 3) return false;
    return std::toupper(static_cast<unsigned char>(item[0])) == 'A' &&
           std::toupper(static_cast<unsigned char>(item[1])) == 'N' &&
           std::toupper(static_cast<unsigned char>(item[2])) == 'D';
}

// Removes the first occurrence of `parte` (exact case); an empty part leaves
// the text as it is.
void QuitarPrimera(std::string& texto, const std::string& parte) {
    if (parte.empty()) return;
    auto p = texto.find(parte);
    if (p != std::string::npos) texto.erase(p, parte.size());
}

}  // namespace

void AnalizarFiltro(std::string& texto, std::vector<std::string>& lista) {
    lista.clear();
    // Each pass takes one item off the front of texto, so runs of blanks between items add
    // nothing; a blank that opens the original text, though, yields an empty item. For 10 "AND x =
    // 1" the passes store 10 and AND x = 1, and the last loop moves the second into texto.
    while (!Recortar(texto).empty()) {
        std::string item;
        bool tomado = false;
        for (size_t i = 0; i < texto.size() && !tomado; ++i) {
            const char c = texto[i];
            if (c != ' ' && c != '"') item += c;
            // The second test ends the last item, which has no blank after it: all that was left
            // has then been gathered.
            if (c == ' ' || Recortar(item) == Recortar(texto)) {
                lista.push_back(Recortar(item));
                QuitarPrimera(texto, item);
                texto = Recortar(texto);
                tomado = true;
                break;
            }
            if (c == '"') {
                if (i > 0) {
                    // A quote inside an item: what stands before it is an item
                    // of its own, and the quote opens the next one.
                    lista.push_back(Recortar(texto.substr(0, i)));
                    // The quote stays at index 0, so the next pass takes the quoted branch.
                    texto.erase(0, i);
                    tomado = true;
                    break;
                }
                texto.erase(0, 1);  // the opening quote
                auto cierre = texto.find('"');
                if (cierre == std::string::npos) {
                    // No closing quote: the quote is dropped and the rest is
                    // split as usual.
                    lista.push_back(std::string());
                    texto = Recortar(texto);
                } else {
                    lista.push_back(Recortar(texto.substr(0, cierre)));
                    texto = Recortar(texto.substr(cierre + 1));
                }
                tomado = true;
                break;
            }
        }
        if (!tomado) {
            // Cannot happen with the rules above; never loop forever on it.
            lista.push_back(Recortar(texto));
            texto.clear();
        }
    }
    texto.clear();
    // Walking backwards keeps the lower indexes valid after an erase and lets the earliest match
    // overwrite texto last. Every matching item leaves the list: with "AND a" and "AND b", texto
    // ends as AND a, and AND b is dropped.
    for (int i = static_cast<int>(lista.size()) - 1; i >= 0; --i) {
        if (EmpiezaConAnd(lista[i])) {
            texto = lista[i];
            lista.erase(lista.begin() + i);
        }
    }
}

void SepararVersion(const std::string& version, std::string& versionCli, std::string& fechaCli) {
    auto p = version.find(';');
    if (p == std::string::npos) {
        versionCli = version;
        fechaCli.clear();
    } else {
        versionCli = version.substr(0, p);
        fechaCli = version.substr(p + 1);
    }
}

namespace {

// Byte offsets of the characters of a UTF-8 text (continuation bytes do not
// start a character).
std::vector<size_t> InicioCaracteres(const std::string& texto) {
    std::vector<size_t> inicios;
    // Continuation bytes have the bit pattern 10xxxxxx, so "año", four bytes long, gives the
    // offsets 0, 1 and 3.
    for (size_t i = 0; i < texto.size(); ++i)
        if ((static_cast<unsigned char>(texto[i]) & 0xC0) != 0x80) inicios.push_back(i);
    return inicios;
}

}  // namespace

int ContarCaracteres(const std::string& texto) {
    return static_cast<int>(InicioCaracteres(texto).size());
}

std::string CaracterEn(const std::string& texto, int posicion) {
    auto inicios = InicioCaracteres(texto);
    if (posicion < 1 || posicion > static_cast<int>(inicios.size())) return std::string();
    size_t ini = inicios[posicion - 1];
    // A character ends where the next one starts, the last one at the end of the text: position 2
    // of "año" is bytes 1 and 2.
    size_t fin = posicion < static_cast<int>(inicios.size()) ? inicios[posicion] : texto.size();
    return texto.substr(ini, fin - ini);
}

std::string PrimerosCaracteres(const std::string& texto, int cantidad) {
    auto inicios = InicioCaracteres(texto);
    if (cantidad <= 0) return std::string();
    if (cantidad >= static_cast<int>(inicios.size())) return texto;
    return texto.substr(0, inicios[cantidad]);
}

int PosicionTipoUsuario(const std::string& derechos) {
    // The order of the letters outranks their place in the text: "12A4D" gives 5, for the D,
    // although the A comes first. The byte index becomes a character position because CaracterEn
    // expects one.
    for (char letra : {'C', 'D', 'A'}) {
        auto p = derechos.find(letra);
        if (p != std::string::npos) return ContarCaracteres(derechos.substr(0, p)) + 1;
    }
    return 0;
}

DerechosUsuario LeerDerechos(const std::string& derechos) {
    int pos = PosicionTipoUsuario(derechos);
    if (pos == 0) throw rtl::Exception(kMsgTipoUsuarioInvalido);
    DerechosUsuario d;
    // Only the stored position is capped at the 16-bit maximum; the two texts below use the full
    // one. "015D" gives position 4, company "015" and type "D".
    d.posicion = static_cast<int16_t>(std::min(pos, static_cast<int>(INT16_MAX)));
    d.empresa = PrimerosCaracteres(derechos, pos - 1);
    d.tipo = CaracterEn(derechos, pos);
    return d;
}

DecisionPermiso DecidirPermiso(const std::string& usuario, const std::string& derechosServidor,
                               int posicionTipo) {
    DecisionPermiso d;
    if (usuario.empty()) return d;
    const std::string tipo = CaracterEn(derechosServidor, posicionTipo);
    // CaracterEn gives an empty text outside its range, so position 0 finds no letter and a text
    // that ends early finds no mark. With the letter at 4 the mark is at 9: "015C1234S" is
    // granted, "015C1234" is not.
    const std::string marca = CaracterEn(derechosServidor, posicionTipo + 5);
    if (tipo == "A") {
        d.concedido = true;
        d.admin = true;
    } else if (tipo == "D") {
        d.concedido = true;
    } else if (tipo == "C") {
        d.concedido = marca == "S";
    }
    return d;
}

ResultadoAcceso DecidirAcceso(const std::string& usuario, bool bloqueado) {
    if (usuario.empty()) return ResultadoAcceso::SinUsuario;
    if (bloqueado) return ResultadoAcceso::Bloqueado;
    return ResultadoAcceso::Permitido;
}

int32_t TextoAEntero(const std::string& texto) { return rtl::StrToInt(texto); }

rtl::Variant ArmarSolicitudLogin(const DatosLogin& datos) {
    // The company is the fifth element and the only one converted; the elements carry no names, so
    // their order must stay.
    const int32_t empresa = TextoAEntero(datos.empresa);
    return rtl::VarArrayOf({rtl::Variant(datos.datoLogin), rtl::Variant(datos.usuario),
                            rtl::Variant(datos.clave), rtl::Variant(datos.tipoUsua),
                            rtl::Variant(empresa), rtl::Variant(datos.codProg),
                            rtl::Variant(datos.dirIP), rtl::Variant(datos.protocolo)});
}

bool FaltaMarcador(int resultadoLogin, const std::string& marcadorParams,
                   const std::string& marcadorRegistro) {
    return resultadoLogin == 2 && marcadorParams.empty() && marcadorRegistro.empty();
}

std::string TextoInfoMotor(const std::string& motor, const std::string& base,
                           const std::string& servidor, const std::string& protocolo) {
    std::string texto = "    Motor :" + motor;
    if (motor == "ORA")
        texto += "  Base : " + std::string("  Servidor : ") + base;
    else
        texto += "  Base : " + base + "  Servidor : " + servidor;
    texto += "     Protocolo: " + protocolo;
    return texto;
}

std::optional<ColorRGB> ColorMotor(const std::string& motor, bool traza) {
    std::optional<ColorRGB> color;
    if (motor == "ORA") color = ColorRGB{255, 0, 0};
    else if (motor == "MSSQL") color = ColorRGB{0, 0, 255};
    else if (motor == "PG") color = ColorRGB{0, 128, 0};
    // Comes last so that tracing overrides the engine's colour, and gives one even to an engine
    // not listed above.
    if (traza) color = ColorRGB{255, 255, 6};
    return color;
}

ClaseError ClasificarError(const std::exception* e) {
    if (e == nullptr) return {false, "G"};
    // The first match wins, so where one of these classes derives from another, the narrower test
    // has to stand first.
    if (dynamic_cast<const rtl::EOutOfResources*>(e)) return {false, "R"};
    if (dynamic_cast<const rtl::EOutOfMemory*>(e) || dynamic_cast<const std::bad_alloc*>(e))
        return {true, ""};
    if (dynamic_cast<const rtl::EDatabaseError*>(e)) return {false, "D"};
    if (dynamic_cast<const rtl::EConvertError*>(e)) return {false, "C"};
    return {false, "X"};
}

int PosicionEmpresa(const std::vector<std::string>& codigos, const std::string& empresa) {
    auto igual = [](const std::string& a, const std::string& b) {
        return a.size() == b.size() &&
               std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                   return std::tolower(static_cast<unsigned char>(x)) ==
                          std::tolower(static_cast<unsigned char>(y));
               });
    };
    // An absent company, an empty list and a match in the first entry all give 0; the result alone
    // does not tell them apart.
    for (size_t i = 0; i < codigos.size(); ++i)
        if (igual(codigos[i], empresa)) return static_cast<int>(i);
    return 0;
}

}  // namespace zafrel
