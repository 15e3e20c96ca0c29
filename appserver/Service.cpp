/*
 * Serves the application server's clients: sign-on, sessions, named method calls and row requests
 * over the payroll database. Service owns a shared core that its Connection objects also hold,
 * with the settings, one connection for the server's own tables and a pool for client queries.
 * Call and RequestRows take the connection's lock, require the session that ProgramLogin sets up,
 * and then use either the core's own connection or a pooled one limited to the session's
 * companies. Own statements run one at a time, whereas queries run side by side up to the pool's
 * size.
 */
#include "appserver/Service.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <ctime>
#include <iostream>
#include <map>

#include "appserver/CommaText.h"
#include "appserver/DbValues.h"
#include "appserver/Providers.h"
#include "appserver/Schema.h"
#include "appserver/SqlDateTime.h"
#include "appserver/SqlText.h"

namespace appserver {

using rtl::Variant;

// Connections lent to one request at a time, scoped at checkout to the
// companies of the session asking. An idle session holds none; a connection
// the database dropped is thrown away, not lent again. A connection last lent
// with the same companies is preferred: changing them costs PostgreSQL new
// plans.
class ConnectionPool {
public:
    // Keeps references to both arguments, so they must outlive the pool. No connection is opened
    // here; the first one comes with the first Take.
    ConnectionPool(const ServiceSettings& s, const QueryLimits& limits) : settings_(s), limits_(limits) {}

    // Scope records the companies Db was last limited to. It serves to choose a connection, and
    // Take sets the scope again in any case.
    struct Idle {
        std::vector<int> Scope;
        std::unique_ptr<DbConnection> Db;
    };

    class Lease {
    public:
        Lease(ConnectionPool& pool, Idle held) : pool_(&pool), held_(std::move(held)) {}
        // Moving empties the source's Db pointer, and Give ignores an empty one, so a connection
        // passed on by a move is handed back once.
        Lease(Lease&& o) noexcept : pool_(o.pool_), held_(std::move(o.held_)) {}
        ~Lease() { pool_->Give(std::move(held_)); }
        DbConnection& operator*() { return *held_.Db; }
        DbConnection* operator->() { return held_.Db.get(); }
        // The record is cleared before the change and filled in after it. If SetReadScope throws,
        // the connection goes back to the pool without claiming companies it may not have.
        void Scope(const std::vector<int>& companies) {
            held_.Scope.clear();
            held_.Db->SetReadScope(companies);
            held_.Scope = companies;
        }

    private:
        ConnectionPool* pool_;
        Idle held_;
    };

    // The lease exists before the scope is set, so a failure in Scope still returns the connection
    // through the lease's destructor.
    Lease Take(const std::vector<int>& scope) {
        Lease lease(*this, Checkout(scope));
        lease.Scope(scope);
        return lease;
    }

    // Counts lent and idle connections together, as well as those just being opened.
    size_t Open() const {
        std::lock_guard lock(mutex_);
        return open_;
    }

private:
    Idle Checkout(const std::vector<int>& scope) {
        std::unique_lock lock(mutex_);
        // A pool size of 0 counts as 1, since otherwise no request could ever be served.
        const size_t size = settings_.PoolSize ? settings_.PoolSize : 1;
        // Waits until a connection is idle or there is room to open one; the predicate is checked
        // again on each wake-up, so a spurious one does no harm. When the time runs out the client
        // gets the busy message.
        if (!free_.wait_for(lock, std::chrono::milliseconds(settings_.PoolWaitMilliseconds),
                            [&] { return !idle_.empty() || open_ < size; }))
            throw rtl::EDatabaseError("El servidor de aplicaciones está ocupado: las " + std::to_string(size) +
                                      " conexiones a la base de datos están en uso. Intente de nuevo en unos "
                                      "momentos.");
        if (!idle_.empty()) {
            // Without a match the connection returned last is taken. The search also runs from the
            // back, so among several matches the most recently used one wins.
            size_t pick = idle_.size() - 1;
            for (size_t i = idle_.size(); i-- > 0;)
                if (idle_[i].Scope == scope) {
                    pick = i;
                    break;
                }
            Idle held = std::move(idle_[pick]);
            idle_.erase(idle_.begin() + static_cast<std::ptrdiff_t>(pick));
            return held;
        }
        // The place is reserved before the lock is released. Opening can take long and must not
        // hold up the others, but the count has to rise first or parallel requests would exceed
        // the pool's size.
        ++open_;
        lock.unlock();
        try {
            Idle held;
            held.Db = OpenDatabase(settings_.DatabaseUrl, settings_.StatementCacheSize, limits_);
            RefreshProviderRole(*held.Db);
            return held;
        } catch (...) {
            // Gives the reserved place back and wakes one waiter, who may try to open a connection
            // itself. Without this, each failed attempt would shrink the pool for good.
            lock.lock();
            --open_;
            free_.notify_one();
            throw;
        }
    }

    // Both outcomes make room for one waiter: a healthy connection becomes idle, and a broken one
    // lowers the count so that a new one may be opened.
    void Give(Idle held) {
        if (!held.Db) return;
        std::lock_guard lock(mutex_);
        if (held.Db->Healthy()) {
            idle_.push_back(std::move(held));
        } else {
            --open_;
            held.Db.reset();
        }
        free_.notify_one();
    }

    const ServiceSettings& settings_;
    const QueryLimits& limits_;
    mutable std::mutex mutex_;
    std::condition_variable free_;
    std::vector<Idle> idle_;
    size_t open_ = 0;
};

// The stop flag is shared, not copied: setting it once reaches each connection that was opened
// with these limits.
QueryLimits LimitsOf(const ServiceSettings& s, std::shared_ptr<std::atomic<bool>> stop) {
    QueryLimits l;
    l.Seconds = s.QuerySeconds;
    l.MaxAnswerBytes = s.MaxAnswerBytes;
    l.Stop = std::move(stop);
    return l;
}

class ServiceCore {
public:
    // The schema is created before the pool opens its first connection, which matters because
    // RefreshProviderRole expects the role that the schema set-up creates.
    explicit ServiceCore(ServiceSettings s)
        : settings(std::move(s)), limits(LimitsOf(settings, stop)), pool(settings, limits) {
        admin = Open();
        CreateSchema(*admin);
    }

    std::unique_ptr<DbConnection> Open() const {
        return OpenDatabase(settings.DatabaseUrl, settings.StatementCacheSize, limits);
    }

    // Verifying against this hash for unknown users costs what a real check
    // costs, so the answer time does not tell which users exist.
    const std::string& DummyHash() {
        // Made once per process on first use, with the language guarding that first use against
        // parallel calls. The random key is not kept, so no caller can match the hash except by
        // chance.
        static const std::string hash = HashKey(RandomKey(), HashStrength::Interactive);
        return hash;
    }

    // Local time as days plus a fraction of a day: 18:00 adds 64800 / 86400 = 0.75. A clock in the
    // settings takes precedence, and the login blocks follow it too.
    rtl::TDateTime Now() const {
        if (settings.Clock) return settings.Clock();
        std::time_t t = std::time(nullptr);
        std::tm tm{};
        localtime_r(&t, &tm);
        double days = DaysFromCivil(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
        return rtl::TDateTime(days + (tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec) / 86400.0);
    }

    bool Tracing() const { return settings.TraceMode; }

    void Trace(const std::string& line) const {
        if (!settings.TraceMode) return;
        if (settings.Log)
            settings.Log(line);
        else
            std::cerr << line << '\n';
    }

    // The server's own statements, on the connection without a scope. One
    // that only reads is tried again once on a new connection when the old
    // one was lost (a database restart).
    template <typename F>
    auto Own(F&& f, bool reads = false) {
        std::lock_guard lock(adminMutex);
        for (int attempt = 0;; ++attempt) {
            // Replaces a connection that was lost earlier, so one failed statement does not stop
            // the later ones.
            if (!admin || !admin->Healthy()) admin = Open();
            try {
                return f(*admin);
            } catch (const EConnectionLost&) {
                admin.reset();
                // A write is not repeated, because the database may have carried it out before the
                // connection broke. A read gets one more attempt, then the error goes to the
                // caller.
                if (!reads || attempt > 0) throw;
                Trace("own statement: connection lost, tried again");
            }
        }
    }

    // One lock per user and client address: the failure count, the block and
    // the key check of one sign-on happen under it, so parallel guesses are
    // checked one after another.
    class LoginLock {
    public:
        // The count goes up under loginMutex_, which keeps the entry alive while this thread
        // waits. That mutex is released before the wait on the entry's own lock, so one slow
        // sign-on does not hold up other users.
        LoginLock(ServiceCore& core, std::string key) : core_(core), key_(std::move(key)) {
            std::unique_lock lock(core_.loginMutex_);
            auto& e = core_.logins_[key_];
            ++e.Users;
            if (!e.Lock) e.Lock = std::make_shared<std::mutex>();
            lock_ = e.Lock;
            lock.unlock();
            lock_->lock();
        }
        // The last holder or waiter removes the entry, so the map holds just the sign-ons in
        // progress. Each object still counted in Users keeps its entry there, which is why the
        // lookup finds it.
        ~LoginLock() {
            lock_->unlock();
            std::lock_guard lock(core_.loginMutex_);
            auto it = core_.logins_.find(key_);
            if (--it->second.Users == 0) core_.logins_.erase(it);
        }

    private:
        ServiceCore& core_;
        std::string key_;
        std::shared_ptr<std::mutex> lock_;
    };

    // The order of these members matters: limits is built from settings and stop, and pool refers
    // to settings and limits. Members are initialised in the order of declaration, whatever the
    // constructor's list says.
    ServiceSettings settings;
    std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
    QueryLimits limits;
    std::unique_ptr<DbConnection> admin;
    std::mutex adminMutex;
    ConnectionPool pool;

private:
    struct LoginEntry {
        std::shared_ptr<std::mutex> Lock;
        int Users = 0;
    };
    std::mutex loginMutex_;
    std::map<std::string, LoginEntry> logins_;
};

namespace {

const char* const kBadLogin = "Usuario o clave no válidos.";

// Replaces the value but keeps the argument's by-reference mark, which the assignment would
// otherwise overwrite. An index past the end is ignored, so a caller that passed fewer arguments
// simply gets less back.
void SetArg(std::vector<Variant>& args, size_t i, Variant value) {
    if (i >= args.size()) return;
    const bool byRef = args[i].ByRef();
    args[i] = std::move(value);
    args[i].SetByRef(byRef);
}

// A single value passed either alone or as the first element of an array.
Variant Scalar(const Variant& v) {
    if (!v.IsArray()) return v;
    if (v.Count() == 0) return Variant::Null();
    return v[v.LowBound()];
}

// A missing argument reads as empty text, so optional arguments need no check of their own.
std::string Text(const std::vector<Variant>& args, size_t i) {
    if (i >= args.size()) return "";
    return Scalar(args[i]).AsString();
}

void NeedArgs(const std::vector<Variant>& args, size_t n, const char* method) {
    if (args.size() < n)
        throw rtl::Exception(std::string("El método ") + method + " espera " + std::to_string(n) + " argumentos.");
}

// Strips double quotes along with white space at both ends, so a quoted name such as "VZafrel" is
// found without them.
std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r\n\"");
    if (b == std::string::npos) return "";
    size_t e = s.find_last_not_of(" \t\r\n\"");
    return s.substr(b, e - b + 1);
}

// The release date written in the server's short date format (d, dd, M, MM, yy, yyyy).
std::string FormatDate(const std::string& iso, const std::string& format) {
    const std::string y = iso.substr(0, 4), m = iso.substr(5, 2), d = iso.substr(8, 2);
    std::string out;
    for (size_t i = 0; i < format.size();) {
        auto run = [&](char c) {
            size_t n = 0;
            while (i + n < format.size() && format[i + n] == c) ++n;
            return n;
        };
        const char c = format[i];
        if (c == 'd' || c == 'M' || c == 'y') {
            size_t n = run(c);
            const std::string& part = c == 'd' ? d : c == 'M' ? m : y;
            if (c == 'y')
                out += n >= 3 ? y : y.substr(2);
            else
                out += n >= 2 ? part : std::to_string(std::stoi(part));
            i += n;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

// The names Call accepts. Its last branch runs NotasAgregar without a test, so a name added here
// needs a branch of its own above that one.
const std::vector<std::string> kMethods = {"ProgramLogin", "Set_Appserver", "AsignaEmpresa", "ActualizarSalidas",
                                           "BuscarPathProgramaArreglo", "NotasExisten", "NotasListar",
                                           "NotasAgregar", "CerrarSesion"};

}  // namespace

// ---------------------------------------------------------------- Service

Service::Service(ServiceSettings settings) : core_(std::make_shared<ServiceCore>(std::move(settings))) {}
Service::~Service() = default;

std::unique_ptr<remote::IAppServer> Service::OpenConnection() { return OpenConnectionObject(); }
// The connection shares ownership of the core, so it keeps working when the Service object goes
// first.
std::unique_ptr<Connection> Service::OpenConnectionObject() { return std::make_unique<Connection>(core_); }
const ServiceSettings& Service::Settings() const { return core_->settings; }
rtl::TDateTime Service::Now() const { return core_->Now(); }
// Sets the flag that LimitsOf placed in the limits of the pooled connections, the server's own and
// those from OpenDb.
void Service::StopQueries() { *core_->stop = true; }
// Opens a separate connection for the caller, outside the pool's count and limit. The seeding uses
// it for its long transaction.
std::unique_ptr<DbConnection> Service::OpenDb() const {
    auto db = core_->Open();
    RefreshProviderRole(*db);
    return db;
}
// Waits for a running own statement, because adminMutex guards the pointer that Own may reset or
// replace.
size_t Service::OpenDbConnections() const {
    std::lock_guard lock(core_->adminMutex);
    return (core_->admin ? 1 : 0) + core_->pool.Open();
}
const std::vector<std::string>& Service::MethodNames() { return kMethods; }

// Replaces the user outright: rights and failure counts go too, so companies have to be granted
// again afterwards. The code may have 1 to 30 bytes and the type must be A, C or D.
void Service::AddUser(const std::string& code, const std::string& name, const std::string& type,
                      const std::string& key, HashStrength strength) {
    if (code.empty() || code.size() > 30) throw rtl::EDatabaseError("Código de usuario no válido.");
    if (type != "A" && type != "C" && type != "D") throw rtl::EDatabaseError("Tipo de usuario no válido: " + type);
    // Hashing is slow on purpose, so it is done before Own takes the lock that the server's other
    // statements wait for.
    const std::string hash = HashKey(key, strength);
    core_->Own([&](DbConnection& db) {
        db.Begin();
        try {
            db.Execute("DELETE FROM sv_rights WHERE cod_usua = :u", {Param("u", code)});
            db.Execute("DELETE FROM sv_logins WHERE cod_usua = :u", {Param("u", code)});
            db.Execute("DELETE FROM sv_users WHERE cod_usua = :u", {Param("u", code)});
            db.Execute("INSERT INTO sv_users (cod_usua, nom_usua, key_hash, tip_usua, ind_bloq, num_fall) "
                       "VALUES (:u, :n, :h, :t, 'N', 0)",
                       {Param("u", code), Param("n", name), Param("h", hash), Param("t", type)});
            db.Commit();
        } catch (...) {
            db.Rollback();
            throw;
        }
        return 0;
    });
}

// Takes effect at the next sign-on, where ProgramLogin reads the flag; sessions already open go
// on. An unknown code updates no row and raises nothing here.
void Service::SetUserBlocked(const std::string& code, bool blocked, const std::string& message) {
    core_->Own([&](DbConnection& db) {
        return db.Execute("UPDATE sv_users SET ind_bloq = :b, msg_bloq = :m WHERE cod_usua = :u",
                          {Param("b", blocked ? "S" : "N"), Param("m", message), Param("u", code)});
    });
}

// The row itself gives access to the company; flags is passed on in the sign-on answer. Removing
// the old row first keeps one row per user and company.
void Service::GrantCompany(const std::string& code, int company, const std::string& flags) {
    core_->Own([&](DbConnection& db) {
        db.Execute("DELETE FROM sv_rights WHERE cod_usua = :u AND cod_empr = :e",
                   {Param("u", code), Param("e", company)});
        return db.Execute("INSERT INTO sv_rights (cod_usua, cod_empr, der_usua) VALUES (:u, :e, :f)",
                          {Param("u", code), Param("e", company), Param("f", flags)});
    });
}

void Service::SetProgramLocation(const std::string& program, const std::string& location) {
    core_->Own([&](DbConnection& db) {
        db.Execute("DELETE FROM sv_programs WHERE cod_prog = :p", {Param("p", program)});
        return db.Execute("INSERT INTO sv_programs (cod_prog, pat_prog) VALUES (:p, :l)",
                          {Param("p", program), Param("l", location)});
    });
}

// ---------------------------------------------------------------- Connection

Connection::Connection(std::shared_ptr<ServiceCore> core) : core_(std::move(core)) {}
Connection::~Connection() = default;

bool Connection::HasSession() const {
    std::lock_guard lock(mutex_);
    return session_.has_value();
}
std::optional<Session> Connection::CurrentSession() const {
    std::lock_guard lock(mutex_);
    return session_;
}
void Connection::EndSession() {
    std::lock_guard lock(mutex_);
    session_.reset();
}
// The address is cut to 64 bytes and then serves both as part of the login lock's key and as
// dir_ip in sv_logins. It has to be set before the sign-on for failures to be counted by address.
void Connection::SetPeer(const std::string& peer) {
    std::lock_guard lock(mutex_);
    peer_ = peer.substr(0, 64);
}

// Takes no lock itself: the caller must already hold mutex_, and the reference is good while it
// does.
const Session& Connection::Require() const {
    if (!session_) throw ENoSession("No hay una sesión abierta con el servidor de aplicaciones: inicie sesión primero.");
    return *session_;
}

// The lock is held for the whole call, so requests on one connection run one after another and the
// handlers use session_ without locking. Sign-on and Set_Appserver come before Require because
// they must work without a session.
Variant Connection::Call(const std::string& method, std::vector<Variant>& args) {
    std::lock_guard lock(mutex_);
    std::string name;
    for (const auto& m : kMethods)
        if (SameName(m, method)) name = m;
    if (name.empty()) throw EUnknownMethod("Método desconocido en el servidor de aplicaciones: " + method);
    // Traces the name without the arguments, since those of ProgramLogin include the key.
    if (core_->Tracing()) core_->Trace("call " + name);
    if (name == "ProgramLogin") return ProgramLogin(args);
    // The connection is already directed to this server: nothing to do.
    if (name == "Set_Appserver") return Variant();
    Require();
    // The client is done (the module unloads): the session ends now, not when it expires.
    if (name == "CerrarSesion") {
        session_.reset();
        return Variant();
    }
    if (name == "AsignaEmpresa") return AsignaEmpresa(args);
    if (name == "ActualizarSalidas") return ActualizarSalidas(args);
    if (name == "BuscarPathProgramaArreglo") return BuscarPathProgramaArreglo(args);
    if (name == "NotasExisten") return NotasExisten(args);
    if (name == "NotasListar") return NotasListar(args);
    return NotasAgregar(args);
}

namespace {

// Parameters that name the user: the session says who that is.
bool NamesTheUser(const std::string& name) { return SameName(name, "P_COD_USUA"); }

}  // namespace

data::ProviderAnswer Connection::RequestRows(const data::ProviderRequest& request) {
    std::lock_guard lock(mutex_);
    const Session& s = Require();
    const ProviderDef* def = FindProvider(request.ProviderName);
    if (!def) throw rtl::EDatabaseError("Proveedor desconocido en el servidor de aplicaciones: " + request.ProviderName);
    if (core_->Tracing()) core_->Trace(std::string("rows ") + def->Name);
    // A request without text runs the provider's own default; if the provider has none, the
    // request is refused.
    bool blank = request.CommandText.find_first_not_of(" \t\r\n") == std::string::npos;
    if (blank && !*def->DefaultText)
        throw rtl::EDatabaseError(std::string("El proveedor ") + def->Name + " necesita el texto de la consulta.");
    const std::string text = blank ? def->DefaultText : request.CommandText;
    // Whatever the client sent for it, the user is the session's. A text
    // naming the parameter in another case finds no value and is refused.
    bool user = text.find("P_COD_USUA") != std::string::npos || text.find("p_cod_usua") != std::string::npos;
    for (const auto& p : request.Params) user = user || NamesTheUser(p.Name);
    std::vector<data::ProviderParam> own;
    // Each copy the client sent is dropped, whatever its spelling, before the session's user is
    // added, so two values can't compete. A request that doesn't involve the parameter keeps its
    // list unchanged.
    if (user) {
        for (const auto& p : request.Params)
            if (!NamesTheUser(p.Name)) own.push_back(p);
        own.push_back(Param("P_COD_USUA", s.User, data::ftString));
    }
    const std::vector<data::ProviderParam>& params = user ? own : request.Params;
    // A text only reads: when the database dropped the connection under it, it
    // runs once more on a new one.
    for (int attempt = 0;; ++attempt) {
        // The scope covers the companies the session may read, not just the current one, so
        // AsignaEmpresa does not change it. The lease ends with each pass of the loop, so a broken
        // connection is back in the pool and dropped before the next Take.
        auto db = core_->pool.Take(s.Companies);
        try {
            // The provider's Trusted mark counts just for its own default text; a text from the
            // client is passed with false.
            return db->Select(text, params, blank && def->Trusted);
        } catch (const EConnectionLost&) {
            if (attempt > 0) throw;
            core_->Trace("rows: connection lost, tried again");
        } catch (const rtl::EDatabaseError&) {
            throw;
        } catch (const std::exception& e) {
            throw rtl::EDatabaseError(e.what());
        }
    }
}

// Returns 1 with a text in argument 2 for a refusal, otherwise 0 or 2 with the answer array in
// argument 1. The path is: read the request, take the login lock, check account and key, collect
// the companies, build the answer, open the session. An administrative block returns 0 with the
// block marked in the answer and no session.
Variant Connection::ProgramLogin(std::vector<Variant>& args) {
    NeedArgs(args, 3, "ProgramLogin");
    // A new login replaces whatever session this connection had.
    session_.reset();
    auto refuse = [&](const std::string& text) {
        SetArg(args, 2, Variant(text));
        return Variant(int32_t(1));
    };
    // Taken before the key is blanked in the argument, because the key is still read from it
    // below.
    const Variant request = args[0];
    // The key travels in the request; it does not travel back.
    if (args[0].IsArray() && args[0].Count() > 2) {
        Variant cleaned = args[0];
        cleaned[cleaned.LowBound() + 2] = Variant(std::string());
        SetArg(args, 0, cleaned);
    }
    // Eight elements are needed because the highest one read is lo + 7. Elements lo and lo + 3 are
    // not used.
    if (!request.IsArray() || request.Count() < 8) return refuse("Solicitud de inicio de sesión no válida.");
    const int lo = request.LowBound();
    std::string user, key, program, address, protocol;
    int company = 0;
    try {
        user = request[lo + 1].AsString();
        key = request[lo + 2].AsString();
        company = request[lo + 4].AsInteger();
        program = request[lo + 5].AsString();
        address = request[lo + 6].AsString();
        protocol = request[lo + 7].AsString();
    } catch (const std::exception&) {
        return refuse("Solicitud de inicio de sesión no válida.");
    }

    // Unknown user, wrong key and a block for failures answer the same text
    // after the same work (one key check); only the right key of a user not
    // blocked from this address gets further.
    const rtl::TDateTime now = core_->Now();
    // Held from reading the failure count until the new count is stored. Without it two parallel
    // wrong keys could both read 2 and both store 3.
    std::optional<ServiceCore::LoginLock> guard(std::in_place, *core_, user + '\n' + peer_);
    struct Account {
        bool Known = false;
        std::string Hash, Type, BlockMessage;
        bool AdminBlocked = false;
        bool Locked = false;
        int Failures = 0;
    };
    const Account acc = core_->Own(
        [&](DbConnection& db) {
            Account a;
            auto rows = db.Query("SELECT key_hash, tip_usua, ind_bloq, msg_bloq FROM sv_users WHERE cod_usua = :u",
                                 {Param("u", user)});
            if (rows.Rows.empty()) return a;
            const auto& row = rows.Rows[0];
            a.Known = true;
            a.Hash = row[0].AsString();
            a.Type = row[1].AsString();
            a.AdminBlocked = row[2].AsString() == "S";
            a.BlockMessage = row[3].AsString();
            auto fails = db.Query("SELECT num_fall, blq_hast FROM sv_logins WHERE cod_usua = :u AND dir_ip = :i",
                                  {Param("u", user), Param("i", peer_)});
            if (!fails.Rows.empty()) {
                a.Failures = fails.Rows[0][0].AsInteger();
                // A block whose time has passed no longer counts, so it needs no clean-up before
                // the next attempt.
                a.Locked = !fails.Rows[0][1].IsNull() && fails.Rows[0][1].AsDateTime().Val > now.Val;
            }
            return a;
        },
        true);
    if (!acc.Known || acc.Locked) {
        guard.reset();  // no count changes: parallel guesses need not wait for each other here
        VerifyKey(core_->DummyHash(), key);
        return refuse(kBadLogin);
    }
    core_->Trace("login: key checked");
    if (!VerifyKey(acc.Hash, key)) {
        // With a limit of 5 and 4 failures stored, this one makes 5 and sets the block. The count
        // is then stored as 0, so counting starts afresh once the block ends. LockMinutes / 1440
        // turns minutes into days: 15 minutes is about 0.0104.
        const int fails = acc.Failures + 1;
        const bool lock = fails >= core_->settings.MaxFailedLogins;
        const Variant until = lock ? Variant(rtl::TDateTime(now.Val + core_->settings.LockMinutes / 1440.0)) : Variant::Null();
        core_->Own([&](DbConnection& db) {
            return db.Execute(
                "INSERT INTO sv_logins (cod_usua, dir_ip, num_fall, blq_hast) VALUES (:u, :i, :n, :t) "
                "ON CONFLICT (cod_usua, dir_ip) DO UPDATE SET num_fall = excluded.num_fall, blq_hast = excluded.blq_hast",
                {Param("u", user), Param("i", peer_), Param("n", lock ? 0 : fails),
                 Param("t", until, data::ftDateTime)});
        });
        return refuse(kBadLogin);
    }
    // A right key clears the count for this user and address; failures from other addresses stay.
    if (acc.Failures)
        core_->Own([&](DbConnection& db) {
            return db.Execute("DELETE FROM sv_logins WHERE cod_usua = :u AND dir_ip = :i",
                              {Param("u", user), Param("i", peer_)});
        });
    const std::string type = acc.Type;
    bool blocked = false;
    std::string message;
    if (acc.AdminBlocked) {
        blocked = true;
        message = acc.BlockMessage.empty() ? "El usuario " + user + " tiene el acceso bloqueado." : acc.BlockMessage;
    }

    std::vector<std::string> codes, names;
    std::vector<int> companies;
    std::string flags;
    std::string engine, database, server;
    core_->Own(
        [&](DbConnection& db) {
            // The read may run a second time after a lost connection, so the lists are emptied
            // first; otherwise companies would appear twice.
            codes.clear();
            names.clear();
            companies.clear();
            engine = db.EngineName();
            database = db.DatabaseName();
            server = db.ServerName();
            if (blocked) return 0;
            auto rights = db.Query("SELECT r.cod_empr, e.nom_empr, r.der_usua FROM sv_rights r, gn_empre e "
                                   "WHERE r.cod_empr = e.cod_empr AND r.cod_usua = :u ORDER BY r.cod_empr",
                                   {Param("u", user)});
            for (const auto& r : rights.Rows) {
                const int code = r[0].AsInteger();
                companies.push_back(code);
                codes.push_back(std::to_string(code));
                names.push_back(r[1].AsString());
                // The flags belong to the company named in the request. If the user has no right
                // to it they stay empty and become NNNNN below.
                if (code == company) flags = r[2].AsString();
            }
            return 0;
        },
        true);
    if (flags.empty()) flags = "NNNNN";

    const auto& s = core_->settings;
    // The elements have no names, so their order is the contract with the client. The text of
    // company, type and flags runs together: company 2, type C and SSSSS give 2CSSSSS.
    std::vector<Variant> answer = {
        Variant(engine),
        Variant(database),
        Variant(server),
        Variant(message),
        Variant(blocked),
        Variant(type == "A"),  // the user administers the suite
        Variant(!companies.empty()),
        Variant(ToCommaText(codes)),
        Variant(ToCommaText(names)),
        Variant(std::string(kServerVersion)),
        Variant(FormatDate(kServerDate, s.ShortDateFormat)),
        Variant(std::to_string(company) + type + flags),
        Variant(int32_t(s.SessionMinutes)),
        Variant(s.ShortDateFormat),
        Variant(int16_t(s.ThreadCount)),
        Variant(s.TraceMode),
    };
    SetArg(args, 1, rtl::VarArrayOf(answer));
    SetArg(args, 2, Variant(std::string()));
    // A blocked user gets the answer, with the message in it, but no session, so later calls fail
    // in Require.
    if (blocked) return Variant(int32_t(0));

    Session session;
    session.User = user;
    session.UserType = type;
    session.Companies = companies;
    session.Company = 0;
    for (int c : companies)
        if (c == company) session.Company = c;
    // Falls back to the first company when the requested one isn't among the user's. The query
    // sorts by code, so that is the lowest. With no companies at all it stays 0.
    if (!session.Company && !companies.empty()) session.Company = companies.front();
    session.Program = program;
    session.Address = address;
    session.Protocol = protocol;
    session.Started = now;
    session_ = std::move(session);
    return Variant(int32_t(s.RequireLaunchFromMenu ? 2 : 0));
}

// Changes the company just within the list fixed at sign-on, so rights granted later need a new
// session. On a refusal the current company stays as it was.
Variant Connection::AsignaEmpresa(std::vector<Variant>& args) {
    NeedArgs(args, 1, "AsignaEmpresa");
    int company = 0;
    try {
        company = Scalar(args[0]).AsInteger();
    } catch (const std::exception&) {
        throw rtl::Exception("AsignaEmpresa: el código de empresa no es un número.");
    }
    Session& s = *session_;
    for (int c : s.Companies)
        if (c == company) {
            s.Company = company;
            return Variant();
        }
    throw rtl::Exception("El usuario " + s.User + " no tiene derechos sobre la empresa " + std::to_string(company) +
                         ".");
}

// Records that a program was left. The argument may be missing or blank, in which case the program
// named at sign-on is used; longer names are cut to 30 bytes.
Variant Connection::ActualizarSalidas(std::vector<Variant>& args) {
    const Session& s = *session_;
    std::string program = Trim(Text(args, 0));
    if (program.empty()) program = s.Program;
    if (program.size() > 30) program.resize(30);
    const rtl::TDateTime now = core_->Now();
    core_->Own([&](DbConnection& db) {
        return db.Execute(
            "INSERT INTO sv_exits (cod_usua, cod_prog, cod_empr, dir_ip, fec_sali) VALUES (:u, :p, :e, :i, :t)",
            {Param("u", s.User), Param("p", program), Param("e", s.Company), Param("i", s.Address.substr(0, 64)),
             Param("t", Variant(now), data::ftDateTime)});
    });
    return Variant();
}

// Argument 0 is one program name or an array of them; the type, the user and the locations go back
// in arguments 2 to 4.
Variant Connection::BuscarPathProgramaArreglo(std::vector<Variant>& args) {
    NeedArgs(args, 5, "BuscarPathProgramaArreglo");
    const Session& s = *session_;
    std::vector<std::string> programs;
    if (args[0].IsArray()) {
        for (int i = args[0].LowBound(); i <= args[0].HighBound(); ++i) programs.push_back(Trim(args[0][i].AsString()));
    } else {
        programs.push_back(Trim(args[0].AsString()));
    }
    // Argument 2 repeats the sign-on values, the key among them; the session
    // already says who is asking, so it is not read.
    std::vector<std::string> locations;
    for (const auto& p : programs) {
        if (p.empty()) continue;
        auto r = core_->Own(
            [&](DbConnection& db) {
                return db.Query("SELECT pat_prog FROM sv_programs WHERE cod_prog = :p", {Param("p", p)});
            },
            true);
        // Blank and unknown names add nothing, so the result can be shorter than the request and
        // its positions need not match.
        for (const auto& row : r.Rows) locations.push_back(row[0].AsString());
    }
    SetArg(args, 2, Variant(s.UserType));
    SetArg(args, 3, Variant(s.User));
    // The locations travel as one comma text inside an array of a single element.
    SetArg(args, 4, rtl::VarArrayOf({Variant(ToCommaText(locations))}));
    return Variant();
}

Variant Connection::NotasExisten(std::vector<Variant>& args) {
    NeedArgs(args, 1, "NotasExisten");
    const std::string form = Text(args, 0);
    auto r = core_->Own(
        [&](DbConnection& db) {
            return db.Query("SELECT COUNT(*) FROM sv_notes WHERE nom_form = :f", {Param("f", form)});
        },
        true);
    return Variant(!r.Rows.empty() && r.Rows[0][0].AsInt64() > 0);
}

// Puts the notes in argument 1, oldest first, each as an array of id, user, date and text, and
// returns how many there are. Equal dates are ordered by id, which keeps the sequence stable.
Variant Connection::NotasListar(std::vector<Variant>& args) {
    NeedArgs(args, 2, "NotasListar");
    const std::string form = Text(args, 0);
    auto r = core_->Own(
        [&](DbConnection& db) {
            return db.Query("SELECT id_nota, cod_usua, fec_nota, txt_nota FROM sv_notes WHERE nom_form = :f "
                            "ORDER BY fec_nota, id_nota",
                            {Param("f", form)});
        },
        true);
    std::vector<Variant> notes;
    for (const auto& row : r.Rows)
        notes.push_back(rtl::VarArrayOf({Variant(row[0].AsInteger()), Variant(row[1].AsString()),
                                         Variant(row[2].AsDateTime()), Variant(row[3].AsString())}));
    // A form without notes still gets an array, an empty one with bounds 0 and -1, so the caller
    // can loop over it without a special case.
    SetArg(args, 1, notes.empty() ? rtl::VarArrayCreate(0, -1) : rtl::VarArrayOf(notes));
    return Variant(static_cast<int32_t>(notes.size()));
}

// Stores the note under the session's user and current company and returns its new id. The form
// name is limited to 60 bytes, whereas the text is measured with Utf8Length, so accented letters
// don't shorten what fits.
Variant Connection::NotasAgregar(std::vector<Variant>& args) {
    NeedArgs(args, 2, "NotasAgregar");
    const Session& s = *session_;
    const std::string form = Trim(Text(args, 0));
    const std::string text = Text(args, 1);
    if (form.empty() || form.size() > 60) throw rtl::Exception("NotasAgregar: el nombre de la forma no es válido.");
    if (text.find_first_not_of(" \t\r\n") == std::string::npos) throw rtl::Exception("La nota está vacía.");
    if (Utf8Length(text) > 4000) throw rtl::Exception("La nota supera los 4000 caracteres.");
    const rtl::TDateTime now = core_->Now();
    // Runs through Query because RETURNING hands back a row. It is not marked as a read, so a lost
    // connection raises an error instead of risking the same note twice.
    auto r = core_->Own([&](DbConnection& db) {
        return db.Query("INSERT INTO sv_notes (nom_form, cod_usua, cod_empr, fec_nota, txt_nota) "
                        "VALUES (:f, :u, :e, :t, :x) RETURNING id_nota",
                        {Param("f", form), Param("u", s.User), Param("e", s.Company),
                         Param("t", Variant(now), data::ftDateTime), Param("x", text)});
    });
    return Variant(r.Rows.empty() ? int32_t(0) : r.Rows[0][0].AsInteger());
}

}  // namespace appserver
