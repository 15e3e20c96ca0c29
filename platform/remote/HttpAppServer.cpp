/*
 * Sends each call and provider request as one JSON POST over a single HTTP client and turns what
 * comes back into a result or a runtime exception. Call and RequestRows encode, hand the body to
 * Post and decode the document it returns; Post raises transport failures, server error answers,
 * bad statuses and bodies that are not JSON before they see anything. The session token shares the
 * client's mutex: an answer that carries one sets it, later posts send it, and the destructor uses
 * it to end the session. Time-outs are checked before the client is built.
 */
#include "platform/remote/HttpAppServer.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>

#include <httplib.h>

#include "platform/remote/WireCodec.h"
#include "platform/rtl/Exceptions.h"

namespace remote {

namespace {

constexpr const char* kJsonType = "application/json; charset=utf-8";

bool AllDigits(const std::string& s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// Returns the exception instead of throwing it, so that the throw stands in the caller and the
// reader sees where the parsing ends.
rtl::EConvertError BadAddress(const std::string& address, const std::string& why) {
    return rtl::EConvertError("La dirección del servidor de aplicaciones \"" + address + "\" no es válida: " + why +
                              ". Corrija la dirección (equipo:puerto) y vuelva a intentarlo.");
}

int ParsePort(const std::string& text, const std::string& address) {
    int port = 0;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
    // from_chars alone would take "-5" as a number, which AllDigits turns down along with an empty
    // text. "70000" is read well and fails the range test; a number too long for an int fails
    // through ec.
    if (!AllDigits(text) || ec != std::errc() || p != text.data() + text.size() || port < 1 || port > 65535)
        throw rtl::EConvertError("La dirección del servidor de aplicaciones \"" + address +
                                 "\" no es válida: el puerto debe ser un número de 1 a 65535. Corrija la dirección "
                                 "(equipo:puerto) y vuelva a intentarlo.");
    return port;
}

void CheckTimeout(int ms, const char* what) {
    if (ms <= 0)
        throw rtl::EConvertError(std::string("El tiempo de espera ") + what +
                                 " del servidor de aplicaciones debe ser mayor que 0 ms.");
}

int EnvMs(const char* name, int fallback) {
    const char* text = std::getenv(name);
    if (!text || !*text) return fallback;
    int value = 0;
    const char* end = text + std::strlen(text);
    auto [p, ec] = std::from_chars(text, end, value);
    // The whole text has to be the number: "5000ms" stops before end and gives the fallback, as do
    // "0", "-1" and a value too large for an int.
    return ec == std::errc() && p == end && value > 0 ? value : fallback;
}

}  // namespace

HttpTimeouts HttpTimeouts::FromEnvironment() {
    HttpTimeouts t;
    t.ConnectMs = EnvMs("ZAFREL_CONNECT_TIMEOUT_MS", t.ConnectMs);
    t.ReadMs = EnvMs("ZAFREL_READ_TIMEOUT_MS", t.ReadMs);
    t.WriteMs = EnvMs("ZAFREL_WRITE_TIMEOUT_MS", t.WriteMs);
    return t;
}

std::string ServerAddress::Text() const {
    // The brackets keep the colon before the port apart from those inside the host, so that Parse
    // can read the text back into the same host and port.
    if (Host.find(':') != std::string::npos) return "[" + Host + "]:" + std::to_string(Port);
    return Host + ":" + std::to_string(Port);
}

ServerAddress ServerAddress::Parse(const std::string& textIn, int defaultPort) {
    std::string text = textIn;
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.erase(text.begin());
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
    // The shapes are told apart in a fixed order: brackets first, then two or more colons, then
    // none, and a single colon last. "srv:9000" gives srv and 9000, "srv" keeps defaultPort, and a
    // blank text keeps the default host as well.
    ServerAddress out;
    out.Port = defaultPort;
    if (text.empty()) return out;
    if (text.front() == '[') {
        auto close = text.find(']');
        // close is 1 when the text begins with "[]", that is, when there is nothing between the
        // brackets.
        if (close == std::string::npos || close == 1)
            throw BadAddress(textIn, "la dirección entre corchetes está vacía o sin cerrar");
        out.Host = text.substr(1, close - 1);
        std::string rest = text.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') throw BadAddress(textIn, "tras el corchete debe venir \":puerto\"");
            out.Port = ParsePort(rest.substr(1), textIn);
        }
        return out;
    }
    auto colon = text.find(':');
    if (colon != std::string::npos && text.find(':', colon + 1) != std::string::npos) {
        out.Host = text;  // a bare IPv6 address: no port can be told apart
        return out;
    }
    if (colon == std::string::npos) {
        out.Host = text;
        return out;
    }
    out.Host = text.substr(0, colon);
    if (out.Host.empty()) throw BadAddress(textIn, "falta el nombre o la dirección del equipo");
    out.Port = ParsePort(text.substr(colon + 1), textIn);
    return out;
}

struct HttpAppServer::Impl {
    explicit Impl(const ServerAddress& a) : Client(a.Host, a.Port) {}
    httplib::Client Client;
};

HttpAppServer::HttpAppServer(const std::string& address, HttpTimeouts timeouts)
    : HttpAppServer(ServerAddress::Parse(address, DefaultServerPort), timeouts) {}

HttpAppServer::HttpAppServer(ServerAddress address, HttpTimeouts timeouts)
    : address_(std::move(address)), timeouts_(timeouts) {
    // Checked before the client is made. A constructor that throws leaves no object behind, so the
    // destructor does not run and no goodbye is sent.
    CheckTimeout(timeouts_.ConnectMs, "de conexión");
    CheckTimeout(timeouts_.ReadMs, "de lectura");
    CheckTimeout(timeouts_.WriteMs, "de escritura");
    impl_ = std::make_unique<Impl>(address_);
    auto& c = impl_->Client;
    c.set_keep_alive(true);
    c.set_tcp_nodelay(true);
    // A redirect is handed back as it came, and Post then meets it as a status other than 200
    // instead of sending the body on to another place.
    c.set_follow_location(false);
    c.set_connection_timeout(std::chrono::milliseconds(timeouts_.ConnectMs));
    c.set_read_timeout(std::chrono::milliseconds(timeouts_.ReadMs));
    c.set_write_timeout(std::chrono::milliseconds(timeouts_.WriteMs));
}

HttpAppServer::~HttpAppServer() {
    // The server forgets the session now rather than when it expires; a server
    // that is gone or slow does not hold the unload up for long.
    if (session_.empty() || !impl_) return;
    // An exception must not leave a destructor, so a failure to encode or to send ends in the
    // empty catch, and the answer is not looked at. Each shortened time-out is the smaller of the
    // setting and the cap: a connect time-out of 5000 becomes 1000, while one of 300 stays 300.
    try {
        auto& c = impl_->Client;
        c.set_connection_timeout(std::chrono::milliseconds(std::min(timeouts_.ConnectMs, 1000)));
        c.set_read_timeout(std::chrono::milliseconds(std::min(timeouts_.ReadMs, 2000)));
        httplib::Headers headers{{SessionHeader, session_}};
        std::vector<rtl::Variant> none;
        c.Post("/call", headers, DumpJson(CallRequestToJson(CallRequest{"CerrarSesion", none})), kJsonType);
    } catch (...) {
    }
}

std::string HttpAppServer::SessionToken() const {
    std::lock_guard lock(mutex_);
    return session_;
}

// Waits for the mutex that Post holds during an exchange, so the token does not change under a
// request. The mutex is not recursive: calling this with the lock held would hang.
void HttpAppServer::SetSessionToken(std::string token) {
    std::lock_guard lock(mutex_);
    session_ = std::move(token);
}

namespace {

[[noreturn]] void RaiseTransportError(httplib::Error error, const std::string& address, const HttpTimeouts& t,
                                      std::chrono::steady_clock::duration elapsed) {
    using httplib::Error;
    // The client reports a silent server and a closed connection as the same Read error, so the
    // time spent decides. With ReadMs at 60000, a failure after 59960 ms counts as a time-out and
    // one after 200 ms as a closed connection; the 50 ms of slack cover a wait measured slightly
    // short.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
    switch (error) {
        case Error::Connection:
            throw rtl::EOSError("No se pudo conectar con el servidor de aplicaciones en " + address +
                                ". Compruebe que el servidor esté en marcha y que la dirección sea correcta, y vuelva "
                                "a intentarlo. Detalle: conexión rechazada o equipo inaccesible.");
        case Error::ConnectionTimeout:
            throw rtl::EOSError("El servidor de aplicaciones en " + address + " no aceptó la conexión en " +
                                std::to_string(t.ConnectMs) +
                                " ms. Compruebe la red y que el servidor esté en marcha, y vuelva a intentarlo.");
        case Error::Read:
            // A read that gave up at the time-out is a silent server; one that
            // failed earlier met a connection the server closed.
            if (ms + 50 >= t.ReadMs)
                throw rtl::EOSError("El servidor de aplicaciones en " + address + " no respondió en " +
                                    std::to_string(t.ReadMs) +
                                    " ms. Puede estar ocupado: espere un momento y vuelva a intentarlo; si se repite, "
                                    "avise al administrador del servidor.");
            throw rtl::EOSError("El servidor de aplicaciones en " + address +
                                " cerró la conexión sin responder. Puede haberse detenido o reiniciado: vuelva a "
                                "intentarlo en un momento; si se repite, avise al administrador del servidor.");
        case Error::Write:
            throw rtl::EOSError("No se pudo enviar la solicitud al servidor de aplicaciones en " + address +
                                ". Compruebe la red y vuelva a intentarlo.");
        default:
            throw rtl::EOSError("Falló la solicitud al servidor de aplicaciones en " + address +
                                ". Vuelva a intentarlo; si se repite, avise al administrador del servidor. Detalle: " +
                                httplib::to_string(error) + ".");
    }
}

}  // namespace

WireDocument HttpAppServer::Post(const char* path, const std::string& body, bool providerRequest) {
    httplib::Headers headers;
    // The lock covers reading the token and the whole exchange, since the client serves one
    // request at a time. It is dropped before the answer is parsed, so a long answer does not hold
    // up another thread.
    std::unique_lock lock(mutex_);
    if (!session_.empty()) headers.emplace(SessionHeader, session_);
    const auto started = std::chrono::steady_clock::now();
    auto res = impl_->Client.Post(path, headers, body, kJsonType);
    const auto elapsed = std::chrono::steady_clock::now() - started;
    lock.unlock();
    if (!res) RaiseTransportError(res.error(), address_.Text(), timeouts_, elapsed);

    const int status = res->status;
    std::optional<WireDocument> answer;
    // The body is parsed before the status is judged, because an error answer may come with
    // another status than 200, and its text says more than the number. A body that cannot be
    // parsed leaves answer empty for the checks below.
    try {
        // Malformed, or a number beyond a double.
        answer.emplace(res->body, AnswerLimits());
    } catch (const rtl::EConvertError&) {
    }
    const bool parsed = answer.has_value();
    if (parsed && answer->IsError()) {
        ErrorAnswer error = answer->AsErrorAnswer();
        if (providerRequest) {
            rtl::EDatabaseError e(error.Message);
            e.HelpContext = error.HelpContext;
            throw e;
        }
        RaiseErrorAnswer(error);
    }
    // Comes before the test for JSON: an HTML page sent with status 502 is reported as HTTP error
    // 502, and the same page sent with 200 as an answer that is not JSON.
    if (status != 200)
        throw rtl::EOSError("El servidor de aplicaciones en " + address_.Text() + " respondió con un error HTTP " +
                            std::to_string(status) +
                            ". Vuelva a intentarlo; si se repite, avise al administrador del servidor. Detalle: " +
                            path + ".");
    if (!parsed)
        throw rtl::EOSError("El servidor de aplicaciones en " + address_.Text() +
                            " envió una respuesta que no es JSON. Compruebe que esa dirección sea la del servidor de "
                            "aplicaciones. Detalle: " + path + ".");
    // A WireDocument can be moved but not copied, so it has to be moved out of the optional.
    return std::move(*answer);
}

void HttpAppServer::Ping() {
    // The client is shared with Post, hence the same mutex. The status goes unread, so even a 404
    // counts as an answer.
    std::lock_guard lock(mutex_);
    const auto started = std::chrono::steady_clock::now();
    auto res = impl_->Client.Get("/ping");
    if (!res) RaiseTransportError(res.error(), address_.Text(), timeouts_, std::chrono::steady_clock::now() - started);
}

rtl::Variant HttpAppServer::Call(const std::string& method, std::vector<rtl::Variant>& args) {
    const std::string body = EncodeCallRequest(CallRequest{method, args});
    // Post raises the server's own errors, whatever their class; only what
    // follows is about reading the answer.
    const WireDocument json = Post("/call", body, false);
    CallAnswer answer;
    try {
        answer = json.AsCallAnswer();
    } catch (const rtl::EConvertError& e) {
        throw rtl::EOSError("El servidor de aplicaciones en " + address_.Text() +
                            " envió una respuesta ilegible. Avise al administrador del servidor. Detalle: " + method +
                            ": " + e.Message());
    }
    // By now the whole answer has been decoded, and ApplyCallAnswer checks the indexes before it
    // writes. An unreadable or faulty answer therefore leaves args as the caller passed them.
    try {
        ApplyCallAnswer(answer, args);
    } catch (const rtl::EConvertError& e) {
        throw rtl::EOSError("El servidor de aplicaciones en " + address_.Text() +
                            " envió una respuesta defectuosa. Avise al administrador del servidor. Detalle: " + method +
                            ": " + e.Message());
    }
    // An answer without a token leaves the stored one alone. SetSessionToken takes the mutex
    // itself, which works here because Post has already let go of it.
    if (!answer.Session.empty()) SetSessionToken(answer.Session);
    // A member is not moved implicitly on return; without the move the result, perhaps a large
    // array, would be copied.
    return std::move(answer.Result);
}

data::ProviderAnswer HttpAppServer::RequestRows(const data::ProviderRequest& request) {
    const std::string body = EncodeProviderRequest(request);
    const WireDocument answer = Post("/provider", body, true);
    // Rows that cannot be decoded raise the same class that Post uses for the server's own errors
    // on this path, so a dataset can catch both as EDatabaseError. Transport failures stay
    // EOSError.
    try {
        return answer.AsProviderAnswer();
    } catch (const rtl::EConvertError& e) {
        throw rtl::EDatabaseError("El servidor de aplicaciones en " + address_.Text() +
                                  " envió filas ilegibles. Avise al administrador del servidor. Detalle: proveedor " +
                                  request.ProviderName + ": " + e.Message());
    }
}

}  // namespace remote
