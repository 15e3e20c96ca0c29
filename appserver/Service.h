#pragma once
// The application server in one process: it owns the database, the server's
// settings and the administration of users, and opens one connection object
// per client. A connection object carries that client's session and no
// database connection: its requests borrow one from the server's pool, scoped
// to the session's companies for as long as the request runs.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "appserver/Database.h"
#include "appserver/KeyHash.h"
#include "platform/remote/AppServerInterface.h"
#include "platform/rtl/Exceptions.h"

namespace appserver {

inline constexpr const char* kServerVersion = "1.0.0";
inline constexpr const char* kServerDate = "2025-01-15";  // release date of this version

struct ServiceSettings {
    std::string DatabaseUrl;          // SQLite file path or postgresql:// URI
    bool RequireLaunchFromMenu = false;  // login result 2: valid only with the menu's launch marker
    std::string ShortDateFormat = "dd/MM/yyyy";
    int16_t ThreadCount = 1;
    bool TraceMode = false;
    int MaxFailedLogins = 5;     // wrong keys in a row, from one address, that block the user there
    int LockMinutes = 15;        // how long such a block lasts
    int SessionMinutes = 480;    // idle time after which the daemon forgets a session
    size_t StatementCacheSize = 256;
    // Database connections lent to requests; a request that finds them all
    // busy waits up to PoolWaitMilliseconds, then is told the server is full.
    size_t PoolSize = 20;
    int PoolWaitMilliseconds = 3000;
    int QuerySeconds = 30;                // a client text's run time, then it ends with an error; 0: none
    size_t MaxAnswerBytes = 64u << 20;    // a client text's rows, past which it ends with an error
    // The clock (local time); empty: the system clock. Tests pass a fixed one.
    std::function<rtl::TDateTime()> Clock;
    // Where trace lines go when TraceMode is on (never keys or values); empty: standard error.
    std::function<void(const std::string&)> Log;
};

struct Session {
    std::string User;
    std::string UserType;
    std::vector<int> Companies;  // companies the user has rights on, ascending
    int Company = 0;             // current company (AsignaEmpresa)
    std::string Program;
    std::string Address;
    std::string Protocol;
    rtl::TDateTime Started;
};

class ServiceCore;

// One client's view of the server. Calls on one object are serialised.
class Connection final : public remote::IAppServer {
public:
    explicit Connection(std::shared_ptr<ServiceCore> core);
    ~Connection() override;

    rtl::Variant Call(const std::string& method, std::vector<rtl::Variant>& args) override;
    data::ProviderAnswer RequestRows(const data::ProviderRequest& request) override;

    bool HasSession() const;
    std::optional<Session> CurrentSession() const;
    void EndSession();
    // The transport's own word for where the client is ("127.0.0.1"): failed
    // sign-ons are counted per user and this address. In-process: "local".
    void SetPeer(const std::string& peer);

private:
    rtl::Variant ProgramLogin(std::vector<rtl::Variant>& args);
    rtl::Variant AsignaEmpresa(std::vector<rtl::Variant>& args);
    rtl::Variant ActualizarSalidas(std::vector<rtl::Variant>& args);
    rtl::Variant BuscarPathProgramaArreglo(std::vector<rtl::Variant>& args);
    rtl::Variant NotasExisten(std::vector<rtl::Variant>& args);
    rtl::Variant NotasListar(std::vector<rtl::Variant>& args);
    rtl::Variant NotasAgregar(std::vector<rtl::Variant>& args);
    const Session& Require() const;

    std::shared_ptr<ServiceCore> core_;
    std::optional<Session> session_;
    std::string peer_ = "local";
    mutable std::recursive_mutex mutex_;
};

class Service {
public:
    // Opens the database and creates what is missing of the schema. Raises
    // rtl::EDatabaseError when the database cannot be opened.
    explicit Service(ServiceSettings settings);
    ~Service();
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    std::unique_ptr<remote::IAppServer> OpenConnection();
    std::unique_ptr<Connection> OpenConnectionObject();

    const ServiceSettings& Settings() const;
    // Ends the client texts running now, and any started later, with an error
    // (the server's stop). Safe from any thread.
    void StopQueries();
    rtl::TDateTime Now() const;
    // A new database connection of its own (the data generator, the benchmarks).
    std::unique_ptr<DbConnection> OpenDb() const;
    // Database connections open now: the server's own and the pool's.
    size_t OpenDbConnections() const;

    // Administration. Keys are hashed here and never kept otherwise.
    void AddUser(const std::string& code, const std::string& name, const std::string& type, const std::string& key,
                 HashStrength strength = HashStrength::Interactive);
    void SetUserBlocked(const std::string& code, bool blocked, const std::string& message);
    // The flags of the user's rights text on a company (the fifth: program access, "S").
    void GrantCompany(const std::string& code, int company, const std::string& flags);
    void SetProgramLocation(const std::string& program, const std::string& location);

    // Names of the methods the server answers.
    static const std::vector<std::string>& MethodNames();

private:
    std::shared_ptr<ServiceCore> core_;
};

// Thrown for a call or provider request that needs a session and has none.
class ENoSession : public rtl::EDatabaseError {
public:
    using rtl::EDatabaseError::EDatabaseError;
};
// Thrown for a method the server does not have.
class EUnknownMethod : public rtl::Exception {
public:
    using rtl::Exception::Exception;
};

}  // namespace appserver
