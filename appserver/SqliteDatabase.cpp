// SQLite backend: one sqlite3 handle per connection, statements cached by
// text, client texts vetted by an authorizer while they are prepared and run.
#include <sqlite3.h>
#include <unistd.h>

#include <cstring>

#include "appserver/Database.h"
#include "appserver/DbValues.h"
#include "appserver/ResultBuilder.h"
#include "appserver/SqlText.h"
#include "appserver/StatementCache.h"
#include "platform/rtl/Exceptions.h"

namespace appserver {

std::unique_ptr<DbConnection> OpenSqlite(const std::string& path, size_t cacheSize);

namespace {

enum class Mode { Own, Client, ClientTrusted };

struct Prepared {
    sqlite3_stmt* Stmt = nullptr;
    std::vector<std::string> Names;
    std::vector<ColumnDecl> Columns;
};

bool StartsWithNoCase(const char* s, const char* prefix) {
    if (!s) return false;
    return strncasecmp(s, prefix, std::strlen(prefix)) == 0;
}

std::string HostName() {
    char buf[256] = {};
    if (gethostname(buf, sizeof buf - 1) != 0) return "localhost";
    return buf;
}

class SqliteConnection final : public DbConnection {
public:
    SqliteConnection(const std::string& path, size_t cacheSize)
        : path_(path), cache_(cacheSize, [](Prepared& p) { sqlite3_finalize(p.Stmt); }) {
        int rc = sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                 nullptr);
        if (rc != SQLITE_OK) {
            std::string msg = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
            sqlite3_close(db_);
            db_ = nullptr;
            throw rtl::EDatabaseError("No se pudo abrir la base de datos SQLite \"" + path + "\": " + msg);
        }
        sqlite3_extended_result_codes(db_, 1);
        sqlite3_busy_timeout(db_, 10000);
        sqlite3_set_authorizer(db_, &SqliteConnection::Authorize, this);
        // Readers and the one writer do not block each other.
        sqlite3_exec(db_, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;", nullptr,
                     nullptr, nullptr);
        size_t slash = path.find_last_of('/');
        name_ = slash == std::string::npos ? path : path.substr(slash + 1);
    }
    ~SqliteConnection() override {
        cache_.Clear();
        sqlite3_close_v2(db_);
    }

    Engine Kind() const override { return Engine::Sqlite; }
    std::string DatabaseName() const override { return name_; }
    std::string ServerName() const override { return HostName(); }
    size_t CachedStatements() const override { return cache_.Size(); }

    data::ProviderAnswer Select(const std::string& sql, const std::vector<data::ProviderParam>& params,
                                bool trusted) override {
        if (!IsSingleSelect(sql))
            throw rtl::EDatabaseError("Consulta rechazada: solo se admite una única sentencia SELECT.");
        ModeScope scope(*this, trusted ? Mode::ClientTrusted : Mode::Client);
        Prepared& p = Prepare(sql, mode_);
        return RunQuery(p, params);
    }

    data::ProviderAnswer Query(const std::string& sql, const std::vector<data::ProviderParam>& params) override {
        ModeScope scope(*this, Mode::Own);
        return RunQuery(Prepare(sql, Mode::Own), params);
    }

    long long Execute(const std::string& sql, const std::vector<data::ProviderParam>& params) override {
        ModeScope scope(*this, Mode::Own);
        Prepared& p = Prepare(sql, Mode::Own);
        Bind(p, params);
        int rc;
        while ((rc = sqlite3_step(p.Stmt)) == SQLITE_ROW) {
        }
        if (rc != SQLITE_DONE) Fail(p, "");
        sqlite3_reset(p.Stmt);
        sqlite3_clear_bindings(p.Stmt);
        return sqlite3_changes64(db_);
    }

    void ExecuteScript(const std::string& sql) override {
        ModeScope scope(*this, Mode::Own);
        char* err = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
            std::string msg = err ? err : "error";
            sqlite3_free(err);
            throw rtl::EDatabaseError(msg);
        }
        // The schema may have changed under cached statements.
        cache_.Clear();
    }

    void Begin() override { Simple("BEGIN IMMEDIATE"); }
    void Commit() override { Simple("COMMIT"); }
    void Rollback() override {
        if (!sqlite3_get_autocommit(db_)) Simple("ROLLBACK");
    }

private:
    struct ModeScope {
        ModeScope(SqliteConnection& c, Mode m) : c_(c), old_(c.mode_) { c.mode_ = m; }
        ~ModeScope() { c_.mode_ = old_; }
        SqliteConnection& c_;
        Mode old_;
    };

    static int Authorize(void* self, int action, const char* a3, const char* a4, const char*, const char*) {
        auto* c = static_cast<SqliteConnection*>(self);
        if (c->mode_ == Mode::Own) return SQLITE_OK;
        switch (action) {
            case SQLITE_SELECT:
            case SQLITE_RECURSIVE:
                return SQLITE_OK;
            case SQLITE_READ:
                if (a4 && strcasecmp(a4, "key_hash") == 0) return SQLITE_DENY;
                if (c->mode_ == Mode::Client &&
                    (StartsWithNoCase(a3, kServerTablePrefix) || StartsWithNoCase(a3, "sqlite_")))
                    return SQLITE_DENY;
                return SQLITE_OK;
            case SQLITE_FUNCTION:
                if (a4 && (strcasecmp(a4, "load_extension") == 0 || strcasecmp(a4, "readfile") == 0 ||
                           strcasecmp(a4, "writefile") == 0))
                    return SQLITE_DENY;
                return SQLITE_OK;
            default:
                return SQLITE_DENY;
        }
    }

    void Simple(const char* sql) {
        ModeScope scope(*this, Mode::Own);
        char* err = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
            std::string msg = err ? err : "error";
            sqlite3_free(err);
            throw rtl::EDatabaseError(msg);
        }
    }

    Prepared& Prepare(const std::string& sql, Mode mode) {
        const std::string key = std::string(1, static_cast<char>('0' + static_cast<int>(mode))) + sql;
        if (Prepared* hit = cache_.Find(key)) return *hit;
        ParsedSql parsed = ParseParameters(sql, PlaceholderStyle::Sqlite);
        Prepared p;
        const char* tail = nullptr;
        int rc = sqlite3_prepare_v3(db_, parsed.Text.c_str(), static_cast<int>(parsed.Text.size()),
                                    SQLITE_PREPARE_PERSISTENT, &p.Stmt, &tail);
        if (rc != SQLITE_OK) {
            std::string msg = sqlite3_errmsg(db_);
            sqlite3_finalize(p.Stmt);
            if (mode != Mode::Own && (rc & 0xff) == SQLITE_AUTH)
                throw rtl::EDatabaseError("Consulta rechazada: la consulta solo puede leer datos de la nómina (" +
                                          msg + ").");
            throw rtl::EDatabaseError(msg);
        }
        if (!p.Stmt) throw rtl::EDatabaseError("La consulta está vacía.");
        if (mode != Mode::Own) {
            bool restBlank = true;
            for (const char* t = tail; t && *t; ++t)
                if (*t != ' ' && *t != '\t' && *t != '\r' && *t != '\n' && *t != ';') restBlank = false;
            if (!restBlank || !sqlite3_stmt_readonly(p.Stmt)) {
                sqlite3_finalize(p.Stmt);
                throw rtl::EDatabaseError("Consulta rechazada: solo se admite una única sentencia SELECT.");
            }
        }
        p.Names = std::move(parsed.Names);
        int n = sqlite3_column_count(p.Stmt);
        for (int i = 0; i < n; ++i) {
            ColumnDecl d;
            const char* name = sqlite3_column_name(p.Stmt, i);
            for (const char* q = name ? name : ""; *q; ++q)
                d.Name += (*q >= 'A' && *q <= 'Z') ? static_cast<char>(*q + 32) : *q;
            if (const char* decl = sqlite3_column_decltype(p.Stmt, i)) d.Known = FieldTypeFromDecl(decl, d.Type, d.Size);
            p.Columns.push_back(d);
        }
        return cache_.Insert(key, std::move(p));
    }

    void Bind(Prepared& p, const std::vector<data::ProviderParam>& params) {
        sqlite3_reset(p.Stmt);
        sqlite3_clear_bindings(p.Stmt);
        for (size_t i = 0; i < p.Names.size(); ++i) {
            BoundValue v = BindParameter(params, p.Names[i]);
            const int idx = static_cast<int>(i + 1);
            switch (v.Kind) {
                case BindKind::Null: sqlite3_bind_null(p.Stmt, idx); break;
                case BindKind::Integer:
                case BindKind::Boolean: sqlite3_bind_int64(p.Stmt, idx, v.Int); break;
                case BindKind::Float: sqlite3_bind_double(p.Stmt, idx, v.Float); break;
                case BindKind::Blob:
                    sqlite3_bind_blob64(p.Stmt, idx, v.Text.data(), v.Text.size(), SQLITE_TRANSIENT);
                    break;
                case BindKind::Text:
                case BindKind::DateTime:
                    sqlite3_bind_text64(p.Stmt, idx, v.Text.data(), v.Text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
                    break;
            }
        }
    }

    [[noreturn]] void Fail(Prepared& p, const std::string& prefix) {
        std::string msg = sqlite3_errmsg(db_);
        sqlite3_reset(p.Stmt);
        sqlite3_clear_bindings(p.Stmt);
        throw rtl::EDatabaseError(prefix + msg);
    }

    data::ProviderAnswer RunQuery(Prepared& p, const std::vector<data::ProviderParam>& params) {
        Bind(p, params);
        std::vector<std::vector<RawValue>> rows;
        const size_t n = p.Columns.size();
        int rc;
        while ((rc = sqlite3_step(p.Stmt)) == SQLITE_ROW) {
            std::vector<RawValue> row(n);
            for (size_t c = 0; c < n; ++c) {
                RawValue& v = row[c];
                const int ci = static_cast<int>(c);
                switch (sqlite3_column_type(p.Stmt, ci)) {
                    case SQLITE_INTEGER: v.Kind = RawKind::Integer; v.Int = sqlite3_column_int64(p.Stmt, ci); break;
                    case SQLITE_FLOAT: v.Kind = RawKind::Float; v.Float = sqlite3_column_double(p.Stmt, ci); break;
                    case SQLITE_TEXT:
                        v.Kind = RawKind::Text;
                        v.Text.assign(reinterpret_cast<const char*>(sqlite3_column_text(p.Stmt, ci)),
                                      static_cast<size_t>(sqlite3_column_bytes(p.Stmt, ci)));
                        break;
                    case SQLITE_BLOB: {
                        v.Kind = RawKind::Blob;
                        const void* b = sqlite3_column_blob(p.Stmt, ci);
                        v.Text.assign(static_cast<const char*>(b), static_cast<size_t>(sqlite3_column_bytes(p.Stmt, ci)));
                        break;
                    }
                    default: break;
                }
            }
            rows.push_back(std::move(row));
        }
        if (rc != SQLITE_DONE) Fail(p, "");
        sqlite3_reset(p.Stmt);
        sqlite3_clear_bindings(p.Stmt);
        return BuildAnswer(p.Columns, rows);
    }

    sqlite3* db_ = nullptr;
    std::string path_;
    std::string name_;
    Mode mode_ = Mode::Own;
    StatementCache<Prepared> cache_;
};

}  // namespace

std::unique_ptr<DbConnection> OpenSqlite(const std::string& path, size_t cacheSize) {
    return std::make_unique<SqliteConnection>(path, cacheSize);
}

}  // namespace appserver
