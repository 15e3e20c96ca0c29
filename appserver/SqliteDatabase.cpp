// SQLite backend: one sqlite3 handle per connection, statements cached by
// text, client texts vetted by an authorizer while they are prepared and run.
//
// A client text sees the tables keyed by company only through temporary views
// of the same names (temporary objects come first for unqualified names),
// each filtered by the function zafrel_in_scope over the connection's
// companies; the authorizer refuses reading those tables in the main schema
// directly, and that function anywhere but in those views. The scope lives in
// the connection, not in the views' texts, so changing it costs nothing and
// leaves the prepared statements valid; the filter is one call per row read.
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <set>

#include "appserver/Database.h"
#include "appserver/DbValues.h"
#include "appserver/ResultBuilder.h"
#include "appserver/SqlText.h"
#include "appserver/StatementCache.h"
#include "platform/rtl/Exceptions.h"

namespace appserver {

std::unique_ptr<DbConnection> OpenSqlite(const std::string& path, size_t cacheSize, const QueryLimits& limits);

namespace {

using Clock = std::chrono::steady_clock;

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

// The functions a reading query may call: the built-in scalar, aggregate,
// date, mathematical and window functions. Anything else (extension loaders,
// tokenizer pointers, file access, connection state) is refused by name.
bool AllowedFunction(const char* name) {
    static const std::set<std::string> kAllowed = {
        "abs", "avg", "ceil", "ceiling", "char", "coalesce", "concat", "concat_ws", "count", "cume_dist", "date",
        "datetime", "dense_rank", "exp", "first_value", "floor", "format", "glob", "group_concat", "hex", "ifnull",
        "iif", "instr", "julianday", "lag", "last_value", "lead", "length", "like", "likelihood", "likely", "ln",
        "log", "log10", "log2", "lower", "ltrim", "max", "min", "mod", "nth_value", "ntile", "nullif", "octet_length",
        "percent_rank", "pi", "pow", "power", "printf", "quote", "rank", "replace", "round", "row_number", "rtrim",
        "sign", "sqrt", "strftime", "string_agg", "substr", "substring", "sum", "time", "total", "trim", "trunc",
        "typeof", "unicode", "unixepoch", "unlikely", "upper"};
    if (!name) return false;
    std::string low(name);
    for (char& ch : low)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    return kAllowed.count(low) != 0;
}

constexpr const char* kScopeFunction = "zafrel_in_scope";

std::string HostName() {
    char buf[256] = {};
    if (gethostname(buf, sizeof buf - 1) != 0) return "localhost";
    return buf;
}

// What an engine error about the file or the machine means for the people who
// run the server; empty for errors of the statement itself.
std::string EnvironmentCause(int code) {
    switch (code & 0xff) {
        case SQLITE_FULL: return "el disco del servidor está lleno: libere espacio y vuelva a intentarlo";
        case SQLITE_READONLY:
            return "el archivo o su carpeta es de solo lectura: dé al servidor permiso de escritura en ambos";
        case SQLITE_CANTOPEN:
            return "no se puede abrir o crear el archivo ni sus archivos de diario (-wal, -shm): compruebe que la "
                   "carpeta exista y que el servidor pueda escribir en ella";
        case SQLITE_NOTADB: return "el archivo no es una base de datos SQLite: compruebe la ruta indicada";
        case SQLITE_CORRUPT: return "el archivo está dañado: restáurelo desde una copia de seguridad";
        case SQLITE_IOERR: return "falló la lectura o escritura del disco: revise el disco del servidor";
        case SQLITE_NOMEM: return "el servidor se quedó sin memoria: vuelva a intentarlo en un momento";
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return "otro proceso tiene la base de datos bloqueada: vuelva a intentarlo en un momento";
        default: return "";
    }
}

rtl::EDatabaseError OpenFailure(const std::string& path, int code, const std::string& detail) {
    std::string cause = EnvironmentCause(code);
    if (cause.empty()) cause = "compruebe la ruta y los permisos del archivo";
    return rtl::EDatabaseError("No se pudo abrir la base de datos SQLite \"" + path + "\": " + cause +
                               ". Detalle: " + detail + ".");
}

class SqliteConnection final : public DbConnection {
public:
    SqliteConnection(const std::string& path, size_t cacheSize, const QueryLimits& limits)
        : path_(path), limits_(limits), cache_(cacheSize, [](Prepared& p) { sqlite3_finalize(p.Stmt); }) {
        int rc = sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                 nullptr);
        if (rc != SQLITE_OK) {
            std::string msg = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
            sqlite3_close(db_);
            db_ = nullptr;
            throw OpenFailure(path, rc, msg);
        }
        sqlite3_extended_result_codes(db_, 1);
        sqlite3_busy_timeout(db_, 10000);
        sqlite3_set_authorizer(db_, &SqliteConnection::Authorize, this);
        // No schema object of the file may call functions on a reader's behalf,
        // and nothing may hand out the tokenizer pointers.
        sqlite3_db_config(db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
        sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0, nullptr);
        sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
        // No single value may outgrow an answer; the engine refuses to build it.
        if (limits_.MaxAnswerBytes > 0 && limits_.MaxAnswerBytes < 0x7fffffff)
            sqlite3_limit(db_, SQLITE_LIMIT_LENGTH, static_cast<int>(limits_.MaxAnswerBytes));
        sqlite3_create_function_v2(db_, kScopeFunction, 1, SQLITE_UTF8 | SQLITE_INNOCUOUS, this, &InScope, nullptr,
                                   nullptr, nullptr);
        // Readers and the one writer do not block each other. This reads the
        // file, so a file that is no database, or a folder the server cannot
        // write its journal in, is told here, with the file's name.
        rc = sqlite3_exec(db_, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON; "
                               "SELECT count(*) FROM sqlite_master;",
                          nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) {
            const int code = sqlite3_extended_errcode(db_);
            const std::string msg = sqlite3_errmsg(db_);
            sqlite3_close(db_);
            db_ = nullptr;
            throw OpenFailure(path, code, msg);
        }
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
    bool Healthy() const override { return db_ != nullptr; }

    void SetReadScope(const std::vector<int>& companies) override {
        MakeScopeViews();
        scope_ = companies;
    }

    data::ProviderAnswer Select(const std::string& sql, const std::vector<data::ProviderParam>& params,
                                bool trusted) override {
        // The text is vetted as it is prepared; a cached statement passed.
        MakeScopeViews();
        ModeScope scope(*this, trusted ? Mode::ClientTrusted : Mode::Client);
        Prepared& p = Prepare(sql, mode_);
        LimitScope limit(*this);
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
            throw Wrapped(msg);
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

    // A client text runs with a progress check that ends it past its time or
    // at the server's stop; the engine then answers SQLITE_INTERRUPT.
    struct LimitScope {
        explicit LimitScope(SqliteConnection& c) : c_(c) {
            c.deadline_ = c.limits_.Seconds > 0 ? Clock::now() + std::chrono::seconds(c.limits_.Seconds)
                                                : Clock::time_point::max();
            c.stopped_ = c.timedOut_ = false;
            c.answerBytes_ = 0;
            c.limited_ = true;
            sqlite3_progress_handler(c.db_, 2000, &SqliteConnection::Progress, &c);
        }
        ~LimitScope() {
            sqlite3_progress_handler(c_.db_, 0, nullptr, nullptr);
            c_.limited_ = false;
        }
        SqliteConnection& c_;
    };

    static int Progress(void* self) {
        auto* c = static_cast<SqliteConnection*>(self);
        if (c->limits_.Stop && c->limits_.Stop->load(std::memory_order_relaxed)) return c->stopped_ = true;
        if (Clock::now() > c->deadline_) return c->timedOut_ = true;
        return 0;
    }

    static bool Is(const char* s, const char* what) { return s && strcasecmp(s, what) == 0; }

    // a3, a4: table and column, or the function's name; a5: the schema; a6:
    // the innermost view that reads on the text's behalf (null at the top).
    static int Authorize(void* self, int action, const char* a3, const char* a4, const char* a5, const char* a6) {
        auto* c = static_cast<SqliteConnection*>(self);
        if (c->mode_ == Mode::Own) return SQLITE_OK;
        switch (action) {
            case SQLITE_SELECT:
            case SQLITE_RECURSIVE:
                return SQLITE_OK;
            case SQLITE_READ:
                if (Is(a4, "key_hash")) return SQLITE_DENY;
                if (c->mode_ == Mode::Client &&
                    (StartsWithNoCase(a3, kServerTablePrefix) || StartsWithNoCase(a3, "sqlite_")))
                    return SQLITE_DENY;
                // A company-keyed table is read only by the view standing in for it.
                if (Is(a5, "main") && a3 && c->companyTables_.count(Lower(a3)) && !Is(a6, a3)) {
                    c->refusal_ = std::string("la tabla ") + a3 +
                                  " se lee por su nombre, sin esquema, y muestra solo las empresas del usuario";
                    return SQLITE_DENY;
                }
                return SQLITE_OK;
            case SQLITE_FUNCTION:
                if (AllowedFunction(a4)) return SQLITE_OK;
                if (Is(a4, kScopeFunction) && a6 && c->companyTables_.count(Lower(a6))) return SQLITE_OK;
                c->refusal_ = std::string("la función ") + (a4 ? a4 : "?") + " no está permitida en una consulta";
                return SQLITE_DENY;
            default:
                return SQLITE_DENY;
        }
    }

    // Whether a company is in the scope: the views' filter, one call per row.
    static void InScope(sqlite3_context* ctx, int, sqlite3_value** argv) {
        auto* c = static_cast<SqliteConnection*>(sqlite3_user_data(ctx));
        const sqlite3_int64 company = sqlite3_value_int64(argv[0]);
        bool in = false;
        for (int s : c->scope_) in = in || s == company;
        sqlite3_result_int(ctx, in);
    }

    static std::string Lower(const char* s) {
        std::string out(s);
        for (char& ch : out)
            if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
        return out;
    }

    // The views over every table with a company column (the server's own
    // tables aside), made once per connection, over an empty scope.
    void MakeScopeViews() {
        if (viewsMade_) return;
        ModeScope scope(*this, Mode::Own);
        sqlite3_stmt* st = nullptr;
        const char* list =
            "SELECT m.name FROM main.sqlite_master m WHERE m.type = 'table' AND EXISTS "
            "(SELECT 1 FROM pragma_table_info(m.name, 'main') p WHERE lower(p.name) = 'cod_empr')";
        if (sqlite3_prepare_v2(db_, list, -1, &st, nullptr) != SQLITE_OK) {
            std::string msg = sqlite3_errmsg(db_);
            sqlite3_finalize(st);
            throw Wrapped(msg);
        }
        std::set<std::string> tables;
        while (sqlite3_step(st) == SQLITE_ROW) {
            const std::string name = Lower(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
            if (name.rfind(kServerTablePrefix, 0) == 0 || name.rfind("sqlite_", 0) == 0) continue;
            tables.insert(name);
        }
        sqlite3_finalize(st);
        std::string ddl;
        for (const auto& t : tables) {
            std::string quoted = "\"";
            for (char ch : t) quoted += ch == '"' ? std::string("\"\"") : std::string(1, ch);
            quoted += "\"";
            ddl += "CREATE TEMP VIEW IF NOT EXISTS " + quoted + " AS SELECT * FROM main." + quoted + " WHERE " +
                   kScopeFunction + "(cod_empr);";
        }
        Simple(ddl.c_str());
        companyTables_ = std::move(tables);
        viewsMade_ = true;
    }

    void Simple(const char* sql) {
        ModeScope scope(*this, Mode::Own);
        char* err = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
            std::string msg = err ? err : "error";
            sqlite3_free(err);
            throw Wrapped(msg);
        }
    }

    Prepared& Prepare(const std::string& sql, Mode mode) {
        const std::string key = std::string(1, static_cast<char>('0' + static_cast<int>(mode))) + sql;
        if (Prepared* hit = cache_.Find(key)) return *hit;
        if (mode != Mode::Own && !IsSingleSelect(sql))
            throw rtl::EDatabaseError("Consulta rechazada: solo se admite una única sentencia SELECT.");
        ParsedSql parsed = ParseParameters(sql, PlaceholderStyle::Sqlite);
        Prepared p;
        const char* tail = nullptr;
        int rc = sqlite3_prepare_v3(db_, parsed.Text.c_str(), static_cast<int>(parsed.Text.size()),
                                    SQLITE_PREPARE_PERSISTENT, &p.Stmt, &tail);
        if (rc != SQLITE_OK) {
            std::string msg = sqlite3_errmsg(db_);
            sqlite3_finalize(p.Stmt);
            // A refused function reports a plain error, a refused read SQLITE_AUTH.
            if (mode != Mode::Own && ((rc & 0xff) == SQLITE_AUTH || !refusal_.empty())) {
                std::string why = refusal_.empty() ? "la consulta solo puede leer datos de la nómina" : refusal_;
                refusal_.clear();
                throw rtl::EDatabaseError("Consulta rechazada: " + why + " (" + msg + ").");
            }
            refusal_.clear();
            throw Wrapped(msg);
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

    // Every parameter of the text is bound each run, so the old values need no
    // clearing first.
    void Bind(Prepared& p, const std::vector<data::ProviderParam>& params) {
        sqlite3_reset(p.Stmt);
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
        const int code = sqlite3_extended_errcode(db_) & 0xff;
        sqlite3_reset(p.Stmt);
        sqlite3_clear_bindings(p.Stmt);
        if (limited_ && code == SQLITE_INTERRUPT && stopped_) throw QueryStopped();
        if (limited_ && code == SQLITE_INTERRUPT && timedOut_) throw QueryTimedOut(limits_);
        if (code == SQLITE_TOOBIG) throw AnswerTooLarge(limits_);
        if (!EnvironmentCause(code).empty()) throw Wrapped(msg, code);
        throw rtl::EDatabaseError(prefix + msg);
    }

    // An engine error as the user reads it: for a fault of the file or the
    // machine, what happened and what to do, with the engine's text after.
    rtl::EDatabaseError Wrapped(const std::string& msg, int code = -1) const {
        const std::string cause = EnvironmentCause(code < 0 ? sqlite3_extended_errcode(db_) : code);
        if (cause.empty()) return rtl::EDatabaseError(msg);
        return rtl::EDatabaseError("La base de datos SQLite \"" + name_ + "\" no pudo atender la solicitud: " + cause +
                                   ". Detalle: " + msg + ".");
    }

    // Counts a row's data against the answer's bound (client texts only).
    void CountAnswer(Prepared& p, size_t bytes) {
        if (!limited_ || limits_.MaxAnswerBytes == 0) return;
        answerBytes_ += bytes;
        if (answerBytes_ > limits_.MaxAnswerBytes) {
            sqlite3_reset(p.Stmt);
            sqlite3_clear_bindings(p.Stmt);
            throw AnswerTooLarge(limits_);
        }
    }

    data::ProviderAnswer RunQuery(Prepared& p, const std::vector<data::ProviderParam>& params) {
        Bind(p, params);
        std::vector<std::vector<RawValue>> rows;
        const size_t n = p.Columns.size();
        int rc;
        while ((rc = sqlite3_step(p.Stmt)) == SQLITE_ROW) {
            std::vector<RawValue> row(n);
            size_t rowBytes = 8 * n;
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
                rowBytes += v.Text.size();
            }
            CountAnswer(p, rowBytes);
            rows.push_back(std::move(row));
        }
        if (rc != SQLITE_DONE) Fail(p, "");
        sqlite3_reset(p.Stmt);
        sqlite3_clear_bindings(p.Stmt);
        return BuildAnswer(p.Columns, rows);
    }

    sqlite3* db_ = nullptr;
    std::string path_;
    QueryLimits limits_;
    Clock::time_point deadline_;
    size_t answerBytes_ = 0;
    bool limited_ = false, stopped_ = false, timedOut_ = false;
    std::string name_;
    Mode mode_ = Mode::Own;
    bool viewsMade_ = false;
    std::set<std::string> companyTables_;  // lower-case names
    std::vector<int> scope_;               // the companies the views let through
    std::string refusal_;                  // why the authorizer last said no
    StatementCache<Prepared> cache_;
};

}  // namespace

std::unique_ptr<DbConnection> OpenSqlite(const std::string& path, size_t cacheSize, const QueryLimits& limits) {
    return std::make_unique<SqliteConnection>(path, cacheSize, limits);
}

}  // namespace appserver
