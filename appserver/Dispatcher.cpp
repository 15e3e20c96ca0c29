/*
 * Turns each wire request into a response and keeps the table of open sessions. Handle checks the
 * size and the path, answers /ping itself and passes the rest to HandleCall or HandleProvider.
 * Both look the session token up with Find, which yields the connection object that does the work;
 * ProgramLogin adds an entry to the table and CerrarSesion removes it. The table is touched only
 * under mutex_, which is not held while a method or a row request runs. Failures go back as
 * encoded error answers with a status and a log line.
 */
#include "appserver/Dispatcher.h"

#include <algorithm>

#include "appserver/Providers.h"
#include "appserver/SqlText.h"
#include "platform/remote/WireCodec.h"

namespace appserver {

namespace {

WireResponse Error(int status, const std::string& cls, const std::string& message, std::string log) {
    remote::ErrorAnswer e;
    e.Class = cls;
    e.Message = message;
    WireResponse r;
    r.Status = status;
    r.Body = remote::EncodeErrorAnswer(e);
    r.LogLine = std::move(log);
    return r;
}

// Any exception is a 500 unless it says that the session is absent (401) or the method unknown
// (404). The log line gets the error's class but not its message.
WireResponse FromException(const std::exception& e, std::string log) {
    remote::ErrorAnswer a = remote::ErrorAnswerFromException(e);
    int status = 500;
    if (dynamic_cast<const ENoSession*>(&e)) status = 401;
    if (dynamic_cast<const EUnknownMethod*>(&e)) status = 404;
    WireResponse r;
    r.Status = status;
    r.Body = remote::EncodeErrorAnswer(a);
    r.LogLine = std::move(log) + " error=" + a.Class;
    return r;
}

// These two limits apply only to calls that arrive without a session; the others are bound by
// MaxBodyBytes alone.
constexpr size_t kSignOnMaxBytes = 64 * 1024;
constexpr size_t kSignOnMaxDepth = 16;

const char* const kNoSession = "No hay una sesión abierta con el servidor de aplicaciones: inicie sesión primero.";

// Returns the name as the service spells it, so the exact comparisons in HandleCall hold for every
// spelling SameName accepts. An empty result means unknown.
std::string KnownMethod(const std::string& method) {
    for (const auto& m : Service::MethodNames())
        if (SameName(m, method)) return m;
    return "";
}

// Skips a JSON string starting at body[i] (its opening quote); returns the
// position after its closing quote, or npos when it does not end.
size_t SkipString(std::string_view body, size_t i) {
    // A backslash takes the next character with it, so an escaped quote does not end the string.
    for (++i; i < body.size(); ++i) {
        if (body[i] == '\\')
            ++i;
        else if (body[i] == '"')
            return i + 1;
    }
    return std::string_view::npos;
}

}  // namespace

// Counts brackets outside strings without checking that they match or that the text is valid JSON:
// {"a":[[1]]} gives 3. When a string does not end, the result is the depth reached so far.
size_t JsonDepth(std::string_view body) {
    size_t depth = 0, deepest = 0;
    for (size_t i = 0; i < body.size(); ++i) {
        const char ch = body[i];
        if (ch == '"') {
            i = SkipString(body, i);
            if (i == std::string_view::npos) break;
            // SkipString returns the position after the closing quote, and the loop's own
            // increment would step over that character.
            --i;
        } else if (ch == '[' || ch == '{') {
            deepest = std::max(deepest, ++depth);
        } else if ((ch == ']' || ch == '}') && depth > 0) {
            --depth;
        }
    }
    return deepest;
}

// Returns the first top-level "method" value, an empty text when there is none or the body is
// malformed before it, and "?" for an escaped name. HandleCall takes neither of the last two for a
// sign-on.
std::string CallMethodOf(std::string_view body) {
    // Walks the top-level object only, counting brackets to step over values,
    // so that reading the name costs nothing however large the arguments are.
    auto blank = [&](size_t i) {
        while (i < body.size() && (body[i] == ' ' || body[i] == '\t' || body[i] == '\n' || body[i] == '\r')) ++i;
        return i;
    };
    size_t i = blank(0);
    if (i >= body.size() || body[i] != '{') return "";
    ++i;
    while (true) {
        i = blank(i);
        if (i >= body.size() || body[i] != '"') return "";
        const size_t keyEnd = SkipString(body, i);
        if (keyEnd == std::string_view::npos) return "";
        // The text between the quotes, without decoding escapes: keyEnd lies past the closing
        // quote, hence the 2.
        const std::string_view key = body.substr(i + 1, keyEnd - i - 2);
        i = blank(keyEnd);
        if (i >= body.size() || body[i] != ':') return "";
        i = blank(i + 1);
        if (key == "method") {
            if (i >= body.size() || body[i] != '"') return "";
            const size_t end = SkipString(body, i);
            if (end == std::string_view::npos) return "";
            const std::string_view name = body.substr(i + 1, end - i - 2);
            // An escaped name is no sign-on any client sends.
            return name.find('\\') == std::string_view::npos ? std::string(name) : std::string("?");
        }
        // Step over the value.
        int depth = 0;
        for (; i < body.size(); ++i) {
            const char ch = body[i];
            if (ch == '"') {
                i = SkipString(body, i);
                if (i == std::string_view::npos) return "";
                --i;
            } else if (ch == '[' || ch == '{') {
                ++depth;
            } else if (ch == ']' || ch == '}') {
                // A closing bracket at depth 0 belongs to the enclosing object, not to the value,
                // so the value ends here.
                if (depth == 0) break;
                --depth;
            } else if (ch == ',' && depth == 0) {
                break;
            }
        }
        // Anything but a comma after a value means that the object has ended without a "method"
        // key.
        if (i >= body.size() || body[i] != ',') return "";
        ++i;
    }
}

Dispatcher::Dispatcher(Service& service, DispatcherSettings settings)
    : service_(service), settings_(settings), lastPurge_(std::chrono::steady_clock::now()) {}

// May include sessions that have run out but have not been swept yet.
size_t Dispatcher::SessionCount() const {
    std::lock_guard lock(mutex_);
    return sessions_.size();
}

// Takes no lock itself: the caller must hold mutex_, as Find and HandleCall do.
void Dispatcher::Purge() {
    const auto now = std::chrono::steady_clock::now();
    // The whole table is walked at most once in 30 seconds, not on each request.
    if (now - lastPurge_ < std::chrono::seconds(30)) return;
    lastPurge_ = now;
    const auto idle = std::chrono::minutes(service_.Settings().SessionMinutes);
    for (auto it = sessions_.begin(); it != sessions_.end();)
        it = now - it->second.LastUse > idle ? sessions_.erase(it) : std::next(it);
}

std::shared_ptr<Connection> Dispatcher::Find(const std::string& token) {
    if (token.empty()) return nullptr;
    std::lock_guard lock(mutex_);
    Purge();
    auto it = sessions_.find(token);
    if (it == sessions_.end()) return nullptr;
    const auto now = std::chrono::steady_clock::now();
    // Checked again for this entry because Purge may have skipped its sweep: a session that runs
    // out five seconds after the last one is still in the table.
    if (now - it->second.LastUse > std::chrono::minutes(service_.Settings().SessionMinutes)) {
        sessions_.erase(it);
        return nullptr;
    }
    it->second.LastUse = now;
    // The caller shares ownership, so the object outlives the request even if another one erases
    // the session meanwhile.
    return it->second.Object;
}

WireResponse Dispatcher::Handle(const WireRequest& request) {
    const std::string log = request.Verb + " " + request.Path;
    // Checked before the path and before any decoding, so it holds for every route.
    if (request.Body.size() > settings_.MaxBodyBytes)
        return Error(413, "EConvertError",
                     "La solicitud supera el tamaño máximo de " + std::to_string(settings_.MaxBodyBytes) + " bytes.",
                     log);
    try {
        if (request.Path == "/ping" && (request.Verb == "GET" || request.Verb == "POST")) {
            WireResponse r;
            r.Body = remote::DumpJson({{"server", "zafrel-appserver"}, {"version", kServerVersion}});
            r.LogLine = log;
            return r;
        }
        if (request.Verb != "POST")
            return Error(404, "Exception", "Ruta desconocida: " + request.Verb + " " + request.Path, log);
        if (request.Path == "/call") return HandleCall(request);
        if (request.Path == "/provider") return HandleProvider(request);
        return Error(404, "Exception", "Ruta desconocida: " + request.Path, log);
    } catch (const std::exception& e) {
        // Catches what the handlers do not turn into an answer themselves, such as a failure while
        // encoding a result.
        return FromException(e, log);
    }
}

WireResponse Dispatcher::HandleCall(const WireRequest& request) {
    std::string log = request.Verb + " " + request.Path;
    // Only the sign-on and Set_Appserver go without a session: any other call
    // from a client without one is refused before its arguments are decoded.
    std::shared_ptr<Connection> object = Find(request.SessionToken);
    if (!object) {
        const std::string name = CallMethodOf(request.Body);
        if (!SameName(name, "ProgramLogin") && !SameName(name, "Set_Appserver"))
            return Error(401, "EDatabaseError", kNoSession, log + " nosession");
        // A sign-on is a few short texts: anyone may send one, so it is kept
        // small and shallow before it is decoded.
        if (request.Body.size() > kSignOnMaxBytes || JsonDepth(request.Body) > kSignOnMaxDepth)
            return Error(400, "EConvertError", "Solicitud de inicio de sesión mal formada: demasiado grande o anidada.",
                         log + " malformed");
    }
    remote::CallRequest call;
    try {
        call = remote::DecodeCallRequest(request.Body);
    } catch (const std::exception& e) {
        // A body that cannot be decoded is the client's error, so it gets 400 rather than the 500
        // that FromException would give.
        return Error(400, "EConvertError", std::string("Solicitud mal formada: ") + e.what(), log + " malformed");
    }
    const std::string method = KnownMethod(call.Method);
    if (method.empty()) {
        // The name comes from outside: it goes to the log only when it looks like a name.
        bool plain = !call.Method.empty() && call.Method.size() <= 64;
        for (char c : call.Method)
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') plain = false;
        return Error(404, "Exception", "Método desconocido en el servidor de aplicaciones: " + call.Method,
                     log + " method=" + (plain ? call.Method : "?") + " unknown");
    }
    log += " method=" + method;
    // Taken from the arguments as they arrived, before Call is handed them; every answer below is
    // built with these flags.
    const std::vector<bool> byRef = remote::ByRefFlags(call.Args);

    if (method == "ProgramLogin") {
        // A login opens a new connection object; a session it opens gets a new token.
        auto object = std::shared_ptr<Connection>(service_.OpenConnectionObject());
        // Set before the call, so the peer is already known to the object while the login runs.
        object->SetPeer(request.Peer.empty() ? "unknown" : request.Peer);
        rtl::Variant result;
        try {
            result = object->Call(method, call.Args);
        } catch (const std::exception& e) {
            return FromException(e, log);
        }
        remote::CallAnswer answer = remote::MakeCallAnswer(result, call.Args, byRef);
        // A login can return normally without opening a session. The answer then carries the
        // result but no token, and the new object is dropped.
        if (object->HasSession()) {
            // Locked only now, after the login has run, so a slow login does not hold up other
            // requests.
            std::lock_guard lock(mutex_);
            Purge();
            // The caller's previous session is removed before the count is checked, so a client
            // that signs in again at the limit does not take a second place.
            if (!request.SessionToken.empty()) sessions_.erase(request.SessionToken);
            // With the table full the login is refused even though it succeeded; the new object is
            // released on return.
            if (sessions_.size() >= settings_.MaxSessions)
                return Error(500, "Exception", "El servidor de aplicaciones tiene demasiadas sesiones abiertas.", log);
            answer.Session = RandomToken();
            sessions_[answer.Session] = Entry{object, std::chrono::steady_clock::now()};
            log += " session=opened";
        }
        log += " result=" + result.AsString();
        WireResponse r;
        r.Body = remote::EncodeCallAnswer((answer));
        r.LogLine = log;
        return r;
    }
    if (method == "Set_Appserver") {
        // The daemon is the server already: accepted with or without a session.
        WireResponse r;
        r.Body = remote::EncodeCallAnswer((remote::MakeCallAnswer({}, call.Args, byRef)));
        r.LogLine = log;
        return r;
    }
    // The check at the top relied on the name found by CallMethodOf. This one relies on the
    // decoded name and keeps a null object from being used below if the two differ.
    if (!object) return Error(401, "EDatabaseError", kNoSession, log + " nosession");
    if (auto s = object->CurrentSession()) log += " user=" + s->User;
    try {
        rtl::Variant result = object->Call(method, call.Args);
        // The session is removed only once the call has returned; if it throws, the token stays
        // valid. The local pointer keeps the object alive until the answer is built.
        if (method == "CerrarSesion") {
            std::lock_guard lock(mutex_);
            sessions_.erase(request.SessionToken);
            log += " session=closed";
        }
        WireResponse r;
        r.Body = remote::EncodeCallAnswer((remote::MakeCallAnswer(result, call.Args, byRef)));
        r.LogLine = log;
        return r;
    } catch (const std::exception& e) {
        return FromException(e, log);
    }
}

WireResponse Dispatcher::HandleProvider(const WireRequest& request) {
    std::string log = request.Verb + " " + request.Path;
    // Rows are read only within a session: without one nothing is decoded.
    auto object = Find(request.SessionToken);
    if (!object) return Error(401, "EDatabaseError", kNoSession, log + " nosession");
    data::ProviderRequest rows;
    try {
        rows = remote::DecodeProviderRequest(request.Body);
    } catch (const std::exception& e) {
        return Error(400, "EConvertError", std::string("Solicitud mal formada: ") + e.what(), log + " malformed");
    }
    const ProviderDef* def = FindProvider(rows.ProviderName);
    // The log shows the provider's name from its definition, or "?" when none matches, never the
    // text the client sent.
    log += std::string(" provider=") + (def ? def->Name : "?");
    if (auto s = object->CurrentSession()) log += " user=" + s->User;
    try {
        data::ProviderAnswer answer = object->RequestRows(rows);
        WireResponse r;
        r.Body = remote::EncodeProviderAnswer(answer);
        // Only a request that succeeds logs its row count; a failed one logs the error's class
        // instead.
        r.LogLine = log + " rows=" + std::to_string(answer.Rows.size());
        return r;
    } catch (const std::exception& e) {
        return FromException(e, log);
    }
}

}  // namespace appserver
