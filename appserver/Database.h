#pragma once
// One database connection behind one interface, whatever the engine. The
// application server keeps a pool of them and lends one to a session for each
// request; nothing here is shared between threads at once.
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "platform/data/Provider.h"
#include "platform/rtl/Exceptions.h"

namespace appserver {

enum class Engine { Sqlite, Postgres };

// What a client's command text may take: its run time, the size of its rows,
// and a flag that ends it at once (the server's stop).
struct QueryLimits {
    int Seconds = 30;                   // 0: no limit
    size_t MaxAnswerBytes = 64u << 20;  // the rows' data as it leaves the database
    std::shared_ptr<const std::atomic<bool>> Stop;
};

// The link to the database died under a statement (a restart, a dropped
// connection): the connection is of no further use, and a statement that only
// reads may be run again on a new one.
class EConnectionLost : public rtl::EDatabaseError {
public:
    using rtl::EDatabaseError::EDatabaseError;
};

class DbConnection {
public:
    virtual ~DbConnection() = default;

    virtual Engine Kind() const = 0;
    // "SQLITE" or "PG", as the login answer names the engine.
    std::string EngineName() const { return Kind() == Engine::Sqlite ? "SQLITE" : "PG"; }
    virtual std::string DatabaseName() const = 0;
    virtual std::string ServerName() const = 0;

    // A client's command text: exactly one SELECT, run so that it cannot
    // change anything nor read the server's own tables. Anything else raises
    // rtl::EDatabaseError and changes nothing. `trusted` marks the server's
    // own stored texts, which may read its tables (never the key hashes).
    virtual data::ProviderAnswer Select(const std::string& sql, const std::vector<data::ProviderParam>& params,
                                        bool trusted = false) = 0;

    // The server's own statements (fixed texts of this program).
    virtual data::ProviderAnswer Query(const std::string& sql, const std::vector<data::ProviderParam>& params) = 0;
    virtual long long Execute(const std::string& sql, const std::vector<data::ProviderParam>& params) = 0;
    // Several statements without parameters (the schema).
    virtual void ExecuteScript(const std::string& sql) = 0;

    virtual void Begin() = 0;
    virtual void Commit() = 0;
    virtual void Rollback() = 0;

    // Prepared statements kept for reuse, by command text.
    virtual size_t CachedStatements() const = 0;

    // The companies whose rows client texts see from now on in every table
    // keyed by company (a column cod_empr); rows of other companies are simply
    // not there. Until this is called a client text sees no such rows. The
    // database enforces it, not the text: PostgreSQL by row-level security on
    // the reading role, SQLite by temporary views that stand in for the tables
    // (on SQLite the server's own statements of this connection see them too,
    // so those run on a connection without a scope).
    virtual void SetReadScope(const std::vector<int>& companies) = 0;

    // False once the link to the database is lost; such a connection is
    // thrown away rather than lent again.
    virtual bool Healthy() const = 0;
};

// "postgresql://..." or "postgres://..." opens PostgreSQL; anything else is a
// SQLite file path (an optional "sqlite:" prefix is dropped). Raises
// rtl::EDatabaseError naming the database when it cannot be opened.
// `limits` bounds the client texts (Select) run on the connection.
std::unique_ptr<DbConnection> OpenDatabase(const std::string& url, size_t statementCacheSize = 256,
                                           const QueryLimits& limits = {});
bool IsPostgresUrl(const std::string& url);

// The errors of a client text stopped by its limits.
rtl::EDatabaseError QueryTimedOut(const QueryLimits& limits);
rtl::EDatabaseError QueryStopped();
rtl::EDatabaseError AnswerTooLarge(const QueryLimits& limits);

// A parameter for the server's own statements, typed by its value.
data::ProviderParam Param(std::string name, rtl::Variant value, data::TFieldType type = data::ftUnknown);

// Prefix of the server's own tables; client command texts may not read them.
inline constexpr const char* kServerTablePrefix = "sv_";

}  // namespace appserver
