// PostgreSQL backend over libpq. The server's own statements run on the
// connection the URL opens. A client's command text (one SELECT only) runs
// prepared on a second connection, logged in as the reading role
// `zafrel_provider`: that role may only read the payroll tables, belongs to no
// other role (so nothing a text does can switch it to a stronger one) and its
// session is read-only, so each request is one prepared statement in
// autocommit: one round trip. The reading connection goes over the server's
// Unix socket when the URL names this host.
//
// Where that login cannot be had (no role, or the cluster refuses it), the
// text runs on the server's own connection in a read-only transaction, under
// the role when this login may take it, else kept from the server's tables by
// name.
//
// On every path, a text may call only the functions of an allow-list (the
// built-in scalar, aggregate, date and window functions a reading query
// needs), read from the text by a scanner that knows PostgreSQL's quoting;
// anything else (settings, other sessions, locks, sleeps, large objects,
// queries given as text) is refused before anything is sent.
//
// Rows of the tables keyed by company are filtered by row-level security on
// the reading role: the policy reads the setting zafrel.empresas, which the
// server sets on the reading connection (or in the transaction) and which a
// text cannot change, since set_config is not on the allow-list and SET is a
// statement of its own. The policy's functions are folded into each plan, so
// setting other companies also discards the connection's plans. Without the reading role nothing scopes the rows, so
// client texts are then refused.
#include <libpq-fe.h>

#include <poll.h>
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <set>

#include "appserver/Database.h"
#include "appserver/DbValues.h"
#include "appserver/ResultBuilder.h"
#include "appserver/SqlText.h"
#include "appserver/StatementCache.h"
#include "platform/rtl/Exceptions.h"

namespace appserver {

std::unique_ptr<DbConnection> OpenPostgres(const std::string& url, size_t cacheSize, const QueryLimits& limits);

namespace {

struct PgPrepared {
    std::string Name;
    std::vector<std::string> Names;
};

// Type OIDs of the built-in types (pg_type.h).
constexpr Oid kBool = 16, kBytea = 17, kInt8 = 20, kInt2 = 21, kInt4 = 23, kOid = 26, kFloat4 = 700,
              kFloat8 = 701, kBpchar = 1042, kVarchar = 1043, kDate = 1082, kTimestamp = 1114, kTimestamptz = 1184,
              kNumeric = 1700;

ColumnDecl DeclFromOid(const PGresult* r, int c) {
    ColumnDecl d;
    d.Name = PQfname(r, c);
    d.Known = true;
    const int mod = PQfmod(r, c);
    switch (PQftype(r, c)) {
        case kBool: d.Type = data::ftBoolean; break;
        case kBytea: d.Type = data::ftBlob; break;
        case kInt2: d.Type = data::ftSmallint; break;
        case kInt4: case kOid: d.Type = data::ftInteger; break;
        case kInt8: d.Type = data::ftLargeint; break;
        case kFloat4: case kFloat8: case kNumeric: d.Type = data::ftFloat; break;
        case kDate: case kTimestamp: case kTimestamptz: d.Type = data::ftDateTime; break;
        case kBpchar: case kVarchar:
            d.Type = data::ftString;
            d.Size = mod > 4 ? mod - 4 : 0;
            break;
        default: d.Type = data::ftString; break;
    }
    return d;
}

int HexVal(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
}

constexpr const char* kReaderRole = "zafrel_provider";

std::string Trim(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    if (s.rfind("ERROR:  ", 0) == 0) s.erase(0, 8);
    return s;
}

std::string Lower(const std::string& s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Functions that change settings, run a query handed to them as text, or
// write large objects, and the escaped spelling of names that would hide them
// from this look-up. Quoted or schema-qualified names still hold the word.
bool CallsForbiddenFunction(const std::string& low) {
    static const char* const kWords[] = {"set_config", "_to_xml",   "ts_stat", "ts_rewrite",  "u&",       "lo_creat",
                                         "lo_from_bytea", "lo_import", "lo_put", "lowrite", "lo_truncate", "lo_unlink"};
    for (const char* w : kWords)
        if (low.find(w) != std::string::npos) return true;
    return false;
}

// The functions a client text may call.
bool AllowedFunction(const std::string& name) {
    static const std::set<std::string> kAllowed = {
        "abs", "age", "array_agg", "avg", "bool_and", "bool_or", "btrim", "ceil", "ceiling", "char_length",
        "character_length", "coalesce", "concat", "concat_ws", "count", "cume_dist", "current_setting", "date",
        "date_part", "date_trunc", "dense_rank", "every", "exp", "extract", "first_value", "floor", "greatest",
        "initcap", "lag", "last_value", "lead", "least", "left", "length", "ln", "log", "lower", "lpad", "ltrim",
        "make_date", "make_timestamp", "max", "min", "mod", "now", "nth_value", "ntile", "nullif", "overlay",
        "percent_rank", "position", "power", "rank", "replace", "right", "round", "row_number", "rpad", "rtrim",
        "sign", "split_part", "sqrt", "stddev", "string_agg", "strpos", "substr", "substring", "sum", "to_char",
        "to_date", "to_number", "to_timestamp", "trim", "trunc", "upper", "variance"};
    return kAllowed.count(name) != 0;
}

// Words of the grammar that a parenthesis may follow without a call.
bool GrammarWord(const std::string& w) {
    static const std::set<std::string> kWords = {
        "all", "and", "any", "array", "as", "between", "bigint", "by", "case", "cast", "char", "character", "cube",
        "decimal", "distinct", "double", "else", "except", "exists", "filter", "float", "from", "group", "grouping",
        "having", "ilike", "in", "int", "integer", "intersect", "interval", "is", "join", "lateral", "like", "limit",
        "materialized", "not", "numeric", "offset", "on", "or", "over", "precision", "real", "recursive", "rollup",
        "row", "rows", "select", "sets", "similar", "smallint", "some", "then", "time", "timestamp", "union", "using",
        "values", "varchar", "varying", "when", "where", "window", "with", "within", "zone"};
    return kWords.count(w) != 0;
}

struct PgToken {
    enum Kind { Word, Punct, Other } K;
    std::string Text;  // a word lower-cased unless quoted; punctuation as written
    bool Quoted = false;
};

// Splits a text into words and punctuation the way PostgreSQL's scanner does
// (nested comments, E'' strings with backslashes, dollar quoting). False when
// the text holds what this reading cannot follow (U& escapes, an unterminated
// quote or comment): such a text is refused.
bool ScanPg(const std::string& s, std::vector<PgToken>& out) {
    const size_t n = s.size();
    auto identStart = [](unsigned char c) { return std::isalpha(c) || c == '_' || c >= 0x80; };
    auto identChar = [](unsigned char c) { return std::isalnum(c) || c == '_' || c == '$' || c >= 0x80; };
    size_t i = 0;
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (std::isspace(c)) {
            ++i;
        } else if (c == '-' && i + 1 < n && s[i + 1] == '-') {
            while (i < n && s[i] != '\n') ++i;
        } else if (c == '/' && i + 1 < n && s[i + 1] == '*') {
            int depth = 0;
            do {
                if (i + 1 < n && s[i] == '/' && s[i + 1] == '*') {
                    ++depth;
                    i += 2;
                } else if (i + 1 < n && s[i] == '*' && s[i + 1] == '/') {
                    --depth;
                    i += 2;
                } else {
                    ++i;
                }
            } while (depth > 0 && i < n);
            if (depth > 0) return false;
        } else if (c == '\'') {
            // An E prefix (the word just before, adjacent) lets backslashes escape.
            const bool escapes = !out.empty() && i > 0 && (s[i - 1] == 'e' || s[i - 1] == 'E') &&
                                 out.back().K == PgToken::Word && !out.back().Quoted && out.back().Text == "e";
            if (escapes) out.pop_back();
            ++i;
            bool closed = false;
            while (i < n) {
                if (escapes && s[i] == '\\') {
                    i += 2;
                } else if (s[i] == '\'') {
                    if (i + 1 < n && s[i + 1] == '\'') {
                        i += 2;
                    } else {
                        ++i;
                        closed = true;
                        break;
                    }
                } else {
                    ++i;
                }
            }
            if (!closed) return false;
            out.push_back({PgToken::Other, "'", false});
        } else if (c == '"') {
            std::string name;
            ++i;
            bool closed = false;
            while (i < n) {
                if (s[i] == '"') {
                    if (i + 1 < n && s[i + 1] == '"') {
                        name += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                name += s[i++];
            }
            if (!closed) return false;
            out.push_back({PgToken::Word, name, true});
        } else if (c == '$') {
            size_t j = i + 1;
            if (j < n && std::isdigit(static_cast<unsigned char>(s[j]))) {  // $1
                while (j < n && std::isdigit(static_cast<unsigned char>(s[j]))) ++j;
                out.push_back({PgToken::Other, "$", false});
                i = j;
                continue;
            }
            while (j < n && identChar(static_cast<unsigned char>(s[j])) && s[j] != '$') ++j;
            if (j >= n || s[j] != '$') return false;
            const std::string tag = s.substr(i, j + 1 - i);
            const size_t end = s.find(tag, j + 1);
            if (end == std::string::npos) return false;
            i = end + tag.size();
            out.push_back({PgToken::Other, "'", false});
        } else if ((c == 'u' || c == 'U') && i + 1 < n && s[i + 1] == '&') {
            return false;
        } else if (identStart(c)) {
            size_t j = i;
            while (j < n && identChar(static_cast<unsigned char>(s[j]))) ++j;
            std::string w = s.substr(i, j - i);
            for (char& ch : w)
                if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
            out.push_back({PgToken::Word, w, false});
            i = j;
        } else if (std::isdigit(c)) {
            while (i < n && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '.')) ++i;
            out.push_back({PgToken::Other, "0", false});
        } else if (c == ':' && i + 1 < n && s[i + 1] == ':') {
            out.push_back({PgToken::Punct, "::", false});
            i += 2;
        } else {
            out.push_back({PgToken::Punct, std::string(1, static_cast<char>(c)), false});
            ++i;
        }
    }
    return true;
}

// Empty when every call in the text is allowed; else the first name refused.
std::string RefusedCall(const std::string& sql) {
    std::vector<PgToken> t;
    if (!ScanPg(sql, t)) return "U&";
    for (size_t k = 0; k + 1 < t.size(); ++k) {
        if (t[k].K != PgToken::Word || t[k + 1].Text != "(" || t[k + 1].K != PgToken::Punct) continue;
        const std::string& w = t[k].Text;
        const std::string prev = k > 0 ? t[k - 1].Text : "";
        const bool qualified = prev == "." && t[k - 1].K == PgToken::Punct;
        if (qualified) {
            // Only the system's own schema qualifies a call.
            if (k < 2 || t[k - 2].Text != "pg_catalog" || !AllowedFunction(w)) return w;
            continue;
        }
        if (!t[k].Quoted && GrammarWord(w)) continue;
        if (AllowedFunction(w)) continue;
        // A type's modifiers ("::numeric(10,2)", "as varchar(10)") or an
        // alias's column list ("as v(a, b)").
        if ((prev == "::" || prev == "as") && !t[k].Quoted) continue;
        if (prev == "as" && t[k].Quoted) continue;
        // A named query's column list: name (a, b) AS (...).
        size_t depth = 0, m = k + 1;
        for (; m < t.size(); ++m) {
            if (t[m].K != PgToken::Punct) continue;
            if (t[m].Text == "(") ++depth;
            if (t[m].Text == ")" && --depth == 0) break;
        }
        if (m + 1 < t.size() && t[m + 1].Text == "as" && !t[m + 1].Quoted &&
            (prev == "with" || prev == "recursive" || prev == ","))
            continue;
        return w;
    }
    return "";
}

bool IsLocalHost(const std::string& host) {
    return host == "127.0.0.1" || host == "localhost" || host == "::1";
}

bool IsSocket(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// Waits in the kernel on the connection's socket until an answer can be read
// without blocking. At the server's stop the statement running is cancelled
// (its error then follows) and `stopped` is set.
void AwaitAnswer(PGconn* c, const QueryLimits& limits, bool& stopped) {
    while (PQisBusy(c)) {
        pollfd p{PQsocket(c), POLLIN, 0};
        const int r = ::poll(&p, 1, limits.Stop ? 250 : -1);
        if (r < 0 && errno != EINTR) return;  // PQgetResult reports the broken connection
        if (r > 0 && !PQconsumeInput(c)) return;
        if (r == 0 && limits.Stop && *limits.Stop && !stopped) {
            stopped = true;
            if (PGcancel* cancel = PQgetCancel(c)) {
                char err[256];
                PQcancel(cancel, err, sizeof err);
                PQfreeCancel(cancel);
            }
        }
    }
}

class PgConnection final : public DbConnection {
public:
    PgConnection(const std::string& url, size_t cacheSize, const QueryLimits& limits)
        : cache_(cacheSize, [this](PgPrepared& p) { Deallocate(conn_, p); }),
          readerCache_(cacheSize, [this](PgPrepared& p) { Deallocate(reader_, p); }),
          limits_(limits) {
        conn_ = PQconnectdb(url.c_str());
        if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
            std::string msg = conn_ ? PQerrorMessage(conn_) : "sin memoria";
            while (!msg.empty() && (msg.back() == '\n' || msg.back() == ' ')) msg.pop_back();
            PQfinish(conn_);
            conn_ = nullptr;
            throw rtl::EDatabaseError(
                "No se pudo conectar a la base de datos PostgreSQL: compruebe que el servidor PostgreSQL esté en marcha "
                "y que el equipo, el puerto, el usuario y la base de la URL sean correctos. Detalle: " + msg);
        }
        Simple(conn_, "SET client_encoding = 'UTF8'; SET datestyle = 'ISO, YMD'; SET client_min_messages = warning;");
        RefreshProviderRole();
    }
    ~PgConnection() override {
        closing_ = true;
        cache_.Clear();
        readerCache_.Clear();
        if (reader_) PQfinish(reader_);
        PQfinish(conn_);
    }

    Engine Kind() const override { return Engine::Postgres; }
    std::string DatabaseName() const override { return PQdb(conn_); }
    std::string ServerName() const override {
        std::string host = PQhost(conn_) ? PQhost(conn_) : "";
        if (!host.empty() && host[0] == '/') host = "localhost";
        return host + ":" + (PQport(conn_) ? PQport(conn_) : "");
    }
    size_t CachedStatements() const override { return cache_.Size() + readerCache_.Size(); }
    bool Healthy() const override {
        return PQstatus(conn_) == CONNECTION_OK && (!reader_ || PQstatus(reader_) == CONNECTION_OK);
    }

    void SetReadScope(const std::vector<int>& companies) override {
        if (scopeSet_ && companies == scopeCompanies_) return;
        scopeCompanies_ = companies;
        scopeSet_ = true;
        std::string text;
        for (int c : companies) text += (text.empty() ? "" : ",") + std::to_string(c);
        scope_ = "{" + text + "}";  // an int[] literal, as the policy reads it
    }

    // The schema set-up creates the reading role; connections opened before it learn of it here.
    void RefreshProviderRole() {
        PGresult* r = PQexec(conn_,
                             "SELECT rolcanlogin, pg_has_role(current_user, oid, 'USAGE') FROM pg_roles "
                             "WHERE rolname = 'zafrel_provider'");
        const bool found = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1;
        roleLogin_ = found && std::strcmp(PQgetvalue(r, 0, 0), "t") == 0;
        useRole_ = found && std::strcmp(PQgetvalue(r, 0, 1), "t") == 0;
        PQclear(r);
        if (path_ != ReadPath::Reader) path_ = ReadPath::Unknown;
    }

    data::ProviderAnswer Select(const std::string& sql, const std::vector<data::ProviderParam>& params,
                                bool trusted) override {
        // The reading connection keeps only texts that passed every check below.
        if (!trusted && path_ == ReadPath::Reader)
            if (PgPrepared* known = readerCache_.Find(sql)) return SelectOnReader(*known, params);
        if (!IsSingleSelect(sql))
            throw rtl::EDatabaseError("Consulta rechazada: solo se admite una única sentencia SELECT.");
        if (trusted) {
            // The server's own stored texts: its connection, a read-only transaction, never the keys.
            if (sql.find("key_hash") != std::string::npos)
                throw rtl::EDatabaseError("Consulta rechazada: las claves no se leen.");
            return SelectInTransaction(sql, params, false);
        }
        if (CallsForbiddenFunction(Lower(sql)))
            throw rtl::EDatabaseError(
                "Consulta rechazada: la consulta no puede cambiar la configuración de la sesión, ejecutar otras "
                "consultas ni escribir objetos grandes.");
        if (const std::string refused = RefusedCall(sql); !refused.empty())
            throw rtl::EDatabaseError("Consulta rechazada: la función " + refused +
                                      " no está permitida en una consulta.");
        if (path_ == ReadPath::Unknown) ChooseReadPath();
        if (path_ == ReadPath::Reader) return SelectOnReader(Prepare(reader_, readerCache_, sql), params);
        if (path_ == ReadPath::ByName)
            throw rtl::EDatabaseError(
                "Consulta rechazada: la base de datos no tiene el rol de lectura zafrel_provider, sin el cual el "
                "servidor no puede limitar las filas a las empresas del usuario.");
        return SelectInTransaction(sql, params, true);
    }

    data::ProviderAnswer Query(const std::string& sql, const std::vector<data::ProviderParam>& params) override {
        PGresult* r = ExecOwn(sql, params);
        if (PQresultStatus(r) != PGRES_TUPLES_OK) {
            PQclear(r);
            throw rtl::EDatabaseError("La sentencia no devolvió filas.");
        }
        return TakeAnswer(r);
    }

    long long Execute(const std::string& sql, const std::vector<data::ProviderParam>& params) override {
        PGresult* r = ExecOwn(sql, params);
        long long n = std::atoll(PQcmdTuples(r));
        PQclear(r);
        return n;
    }

    void ExecuteScript(const std::string& sql) override {
        Simple(conn_, sql.c_str());
        cache_.Clear();
    }

    void Begin() override { Simple(conn_, "BEGIN"); }
    void Commit() override { Simple(conn_, "COMMIT"); }
    void Rollback() override {
        if (PQtransactionStatus(conn_) != PQTRANS_IDLE) Simple(conn_, "ROLLBACK");
    }

private:
    enum class ReadPath { Unknown, Reader, LocalRole, ByName };

    struct Values {
        std::vector<std::string> Texts;
        std::vector<const char*> Ptrs;
        std::vector<int> Lengths;
        std::vector<int> Formats;
    };

    static rtl::EDatabaseError Error(PGconn* c, const std::string& what) {
        return rtl::EDatabaseError(what + ": " + Trim(PQerrorMessage(c)));
    }

    // Raises the failure of a statement: never an empty text, and a lost
    // connection as such, whatever libpq had left to say about it.
    [[noreturn]] static void Fail(PGconn* c, PGresult* r) {
        std::string msg = r ? Trim(PQresultErrorMessage(r)) : "";
        PQclear(r);
        if (msg.empty()) msg = Trim(PQerrorMessage(c));
        if (PQstatus(c) != CONNECTION_OK) Lost(c, msg);
        throw rtl::EDatabaseError(msg.empty() ? "La base de datos PostgreSQL no respondió a la sentencia." : msg);
    }

    [[noreturn]] static void Lost(PGconn* c, std::string detail) {
        if (detail.empty() && c) detail = Trim(PQerrorMessage(c));
        throw EConnectionLost("Se perdió la conexión con la base de datos PostgreSQL; vuelva a intentarlo en unos "
                              "momentos" + (detail.empty() ? std::string(".") : " (" + detail + ")."));
    }

    static void Simple(PGconn* c, const char* sql) {
        PGresult* r = PQexec(c, sql);
        const ExecStatusType st = PQresultStatus(r);
        if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) Fail(c, r);
        PQclear(r);
    }

    static rtl::EDatabaseError Refusal(const std::string& error) {
        if (error.find("read-only transaction") != std::string::npos ||
            error.find("permission denied") != std::string::npos)
            return rtl::EDatabaseError("Consulta rechazada: la consulta solo puede leer datos de la nómina (" + error +
                                       ").");
        return rtl::EDatabaseError(error.empty() ? "La consulta no devolvió filas." : error);
    }

    // A client text's time limit, also when it waits for a lock.
    std::string TimeoutOptions() const {
        if (limits_.Seconds <= 0) return "";
        const std::string ms = std::to_string(1000LL * limits_.Seconds);
        return " -c statement_timeout=" + ms + " -c lock_timeout=" + ms;
    }

    // ------------------------------------------------ the reading connection

    void ChooseReadPath() {
        path_ = useRole_ ? ReadPath::LocalRole : ReadPath::ByName;
        if (!roleLogin_) return;
        if (PGconn* c = OpenReader()) {
            reader_ = c;
            path_ = ReadPath::Reader;
        }
    }

    // The owner's connection parameters with the reading role's login, its
    // session options, and the server's Unix socket when the URL names this host.
    PGconn* ConnectReader(const std::string& socketDir) {
        std::vector<std::string> keys, values;
        std::string options;
        PQconninfoOption* info = PQconninfo(conn_);
        for (PQconninfoOption* o = info; o && o->keyword; ++o) {
            if (!o->val || !*o->val) continue;
            const std::string k = o->keyword;
            if (k == "user" || k == "password" || k == "client_encoding") continue;
            if (!socketDir.empty() && (k == "host" || k == "hostaddr")) continue;
            if (k == "options") {
                options = o->val;
                continue;
            }
            keys.push_back(k);
            values.push_back(o->val);
        }
        PQconninfoFree(info);
        keys.push_back("user");
        values.push_back(kReaderRole);
        // The reading role's key, when the cluster asks for one, comes from the
        // environment or the user's password file, never from the owner's URL.
        if (const char* key = std::getenv("ZAFREL_PG_PROVIDER_PASSWORD"); key && *key) {
            keys.push_back("password");
            values.push_back(key);
        }
        if (!socketDir.empty()) {
            keys.push_back("host");
            values.push_back(socketDir);
        }
        keys.push_back("client_encoding");
        values.push_back("UTF8");
        keys.push_back("options");
        values.push_back((options.empty() ? "" : options + " ") +
                         "-c default_transaction_read_only=on -c datestyle=ISO,YMD -c client_min_messages=warning" +
                         TimeoutOptions());
        std::vector<const char*> k, v;
        for (size_t i = 0; i < keys.size(); ++i) {
            k.push_back(keys[i].c_str());
            v.push_back(values[i].c_str());
        }
        k.push_back(nullptr);
        v.push_back(nullptr);
        PGconn* c = PQconnectdbParams(k.data(), v.data(), 0);
        if (c && PQstatus(c) == CONNECTION_OK) return c;
        PQfinish(c);
        return nullptr;
    }

    std::string LocalSocketDir() {
        const char* host = PQhost(conn_);
        if (!host || !IsLocalHost(host)) return "";
        PGresult* r = PQexec(conn_, "SELECT current_setting('unix_socket_directories')");
        std::string dirs = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1 ? PQgetvalue(r, 0, 0) : "";
        PQclear(r);
        const std::string port = PQport(conn_) ? PQport(conn_) : "5432";
        size_t at = 0;
        while (at <= dirs.size()) {
            size_t end = dirs.find(',', at);
            if (end == std::string::npos) end = dirs.size();
            std::string dir = dirs.substr(at, end - at);
            dir.erase(0, dir.find_first_not_of(' '));
            while (!dir.empty() && dir.back() == ' ') dir.pop_back();
            if (!dir.empty() && dir[0] == '/' && IsSocket(dir + "/.s.PGSQL." + port)) return dir;
            at = end + 1;
        }
        return "";
    }

    PGconn* OpenReader() {
        PGconn* c = nullptr;
        if (const std::string dir = LocalSocketDir(); !dir.empty()) c = ConnectReader(dir);
        if (!c) c = ConnectReader("");
        if (!c) return nullptr;
        // The session must be what this path counts on: the reading role itself,
        // no stronger role within reach, read-only.
        PGresult* r = PQexec(c,
                             "SELECT NOT r.rolsuper AND NOT r.rolbypassrls AND session_user = current_user AND "
                             "NOT EXISTS (SELECT 1 FROM pg_auth_members m WHERE m.member = r.oid) AND "
                             "current_setting('default_transaction_read_only') = 'on' "
                             "FROM pg_roles r WHERE r.rolname = current_user");
        const bool sound = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1 &&
                           std::strcmp(PQgetvalue(r, 0, 0), "t") == 0;
        PQclear(r);
        if (sound) return c;
        PQfinish(c);
        return nullptr;
    }

    void DropReader() {
        closingReader_ = true;
        readerCache_.Clear();
        closingReader_ = false;
        PQfinish(reader_);
        reader_ = nullptr;
        readerScope_ = "?";
        path_ = ReadPath::Unknown;
    }

    // One round trip: the prepared statement in its own implicit transaction.
    // The companies go along in the same round trip when they changed.
    data::ProviderAnswer SelectOnReader(const PgPrepared& p, const std::vector<data::ProviderParam>& params) {
        Values v = MakeValues(p, params);
        if (PQenterPipelineMode(reader_) != 1) throw Error(reader_, "No se pudo iniciar la consulta");
        const bool setScope = readerScope_ != scope_;
        if (setScope) {
            // The plans hold the companies as constants: new companies, new plans.
            const char* value = scope_.c_str();
            PQsendQueryParams(reader_, "SELECT set_config('zafrel.empresas', $1, false)", 1, nullptr, &value,
                              nullptr, nullptr, 0);
            PQsendQueryParams(reader_, "DISCARD PLANS", 0, nullptr, nullptr, nullptr, nullptr, 0);
            readerScope_ = "?";  // known again only once the pipeline went through
        }
        PQsendQueryPrepared(reader_, p.Name.c_str(), static_cast<int>(v.Ptrs.size()), v.Ptrs.data(),
                            v.Lengths.data(), v.Formats.data(), 0);
        PQpipelineSync(reader_);
        data::ProviderAnswer answer = Collect(reader_, setScope ? 3 : 1, setScope ? 2 : 0);
        readerScope_ = scope_;
        return answer;
    }

    // ------------------------------------------------ the owner's connection

    data::ProviderAnswer SelectInTransaction(const std::string& sql, const std::vector<data::ProviderParam>& params,
                                             bool role) {
        PgPrepared& p = Prepare(conn_, cache_, sql);
        Values v = MakeValues(p, params);
        if (PQenterPipelineMode(conn_) != 1) throw Error(conn_, "No se pudo iniciar la consulta");
        int sent = 0;
        auto sendText = [&](const char* text) {
            PQsendQueryParams(conn_, text, 0, nullptr, nullptr, nullptr, nullptr, 0);
            ++sent;
        };
        sendText("BEGIN TRANSACTION READ ONLY");
        if (role) {
            sendText("SET LOCAL ROLE zafrel_provider");
            const char* value = scope_.c_str();
            PQsendQueryParams(conn_, "SELECT set_config('zafrel.empresas', $1, true)", 1, nullptr, &value, nullptr,
                              nullptr, 0);
            ++sent;
            // This connection's plans made under the role hold the companies they were made for.
            if (ownerScope_ != scope_) sendText("DISCARD PLANS");
            ownerScope_ = "?";
        }
        if (limits_.Seconds > 0) {
            const std::string ms = std::to_string(1000LL * limits_.Seconds);
            sendText(("SET LOCAL statement_timeout = " + ms).c_str());
            sendText(("SET LOCAL lock_timeout = " + ms).c_str());
        }
        const int queryIndex = sent;
        PQsendQueryPrepared(conn_, p.Name.c_str(), static_cast<int>(v.Ptrs.size()), v.Ptrs.data(), v.Lengths.data(),
                            v.Formats.data(), 0);
        ++sent;
        sendText("COMMIT");
        PQpipelineSync(conn_);
        data::ProviderAnswer answer = Collect(conn_, sent, queryIndex);
        if (role) ownerScope_ = scope_;
        return answer;
    }

    // Reads a pipeline's results up to its sync: the rows of statement
    // `queryIndex` (counted from 0) or the first error, whichever comes.
    data::ProviderAnswer Collect(PGconn* c, int sent, int queryIndex) {
        PGresult* rows = nullptr;
        std::string error, state;
        bool stopped = false;
        int index = 0;
        int nulls = 0;
        while (true) {
            AwaitAnswer(c, limits_, stopped);
            PGresult* r = PQgetResult(c);
            if (!r) {
                ++index;
                if (++nulls > sent + 2) break;  // a broken connection returns nothing more
                continue;
            }
            const ExecStatusType st = PQresultStatus(r);
            if (st == PGRES_PIPELINE_SYNC) {
                PQclear(r);
                break;
            }
            if (st == PGRES_FATAL_ERROR && error.empty()) {
                error = Trim(PQresultErrorMessage(r));
                if (const char* code = PQresultErrorField(r, PG_DIAG_SQLSTATE)) state = code;
            }
            if (index == queryIndex && st == PGRES_TUPLES_OK && !rows) {
                rows = r;
                continue;
            }
            PQclear(r);
        }
        PQexitPipelineMode(c);
        if (PQtransactionStatus(c) != PQTRANS_IDLE && PQstatus(c) == CONNECTION_OK) {
            PGresult* rb = PQexec(c, "ROLLBACK");
            PQclear(rb);
        }
        if (!error.empty() || !rows) {
            if (rows) PQclear(rows);
            if (PQstatus(c) != CONNECTION_OK) {
                // A new reading connection is opened, with its checks, on the
                // next request; a lost own connection leaves this one unhealthy.
                std::string detail = error.empty() ? Trim(PQerrorMessage(c)) : error;
                if (c == reader_) DropReader();
                Lost(nullptr, detail);
            }
            // Cancelled (57014) at the stop or past the time limit, or a lock not had in time (55P03).
            if (stopped && state == "57014") throw QueryStopped();
            if (state == "57014" || state == "55P03") throw QueryTimedOut(limits_);
            throw Refusal(error);
        }
        return TakeAnswer(rows, true);
    }

    void Deallocate(PGconn* c, PgPrepared& p) {
        if (closing_ || closingReader_ || !c) return;
        PGresult* r = PQexec(c, ("DEALLOCATE " + p.Name).c_str());
        PQclear(r);
    }

    PgPrepared& Prepare(PGconn* c, StatementCache<PgPrepared>& cache, const std::string& sql) {
        if (PgPrepared* hit = cache.Find(sql)) return *hit;
        ParsedSql parsed = ParseParameters(sql, PlaceholderStyle::Postgres);
        PgPrepared p;
        p.Name = "zs" + std::to_string(++counter_);
        PGresult* r = PQprepare(c, p.Name.c_str(), parsed.Text.c_str(), 0, nullptr);
        if (PQresultStatus(r) != PGRES_COMMAND_OK) {
            if (PQtransactionStatus(c) == PQTRANS_INERROR) {
                PGresult* rb = PQexec(c, "ROLLBACK");
                PQclear(rb);
            }
            // Preparing takes the tables' locks: the reading role's time limit may end it.
            const char* code = PQresultErrorField(r, PG_DIAG_SQLSTATE);
            if (code && (std::strcmp(code, "57014") == 0 || std::strcmp(code, "55P03") == 0)) {
                PQclear(r);
                throw QueryTimedOut(limits_);
            }
            Fail(c, r);
        }
        PQclear(r);
        p.Names = std::move(parsed.Names);
        return cache.Insert(sql, std::move(p));
    }

    Values MakeValues(const PgPrepared& p, const std::vector<data::ProviderParam>& params) {
        Values v;
        v.Texts.resize(p.Names.size());
        v.Ptrs.resize(p.Names.size(), nullptr);
        v.Lengths.resize(p.Names.size(), 0);
        v.Formats.resize(p.Names.size(), 0);
        for (size_t i = 0; i < p.Names.size(); ++i) {
            BoundValue b = BindParameter(params, p.Names[i]);
            switch (b.Kind) {
                case BindKind::Null: continue;
                case BindKind::Integer: v.Texts[i] = std::to_string(b.Int); break;
                case BindKind::Boolean: v.Texts[i] = b.Int ? "t" : "f"; break;
                case BindKind::Float: v.Texts[i] = FormatDouble(b.Float); break;
                case BindKind::Blob: v.Texts[i] = b.Text; v.Formats[i] = 1; break;
                case BindKind::Text:
                case BindKind::DateTime: v.Texts[i] = b.Text; break;
            }
            v.Ptrs[i] = v.Texts[i].data();
            v.Lengths[i] = static_cast<int>(v.Texts[i].size());
        }
        return v;
    }

    PGresult* ExecOwn(const std::string& sql, const std::vector<data::ProviderParam>& params) {
        PgPrepared& p = Prepare(conn_, cache_, sql);
        Values v = MakeValues(p, params);
        PGresult* r = PQexecPrepared(conn_, p.Name.c_str(), static_cast<int>(v.Ptrs.size()), v.Ptrs.data(),
                                     v.Lengths.data(), v.Formats.data(), 0);
        const ExecStatusType st = PQresultStatus(r);
        if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) Fail(conn_, r);
        return r;
    }

    // `limited`: a client text's rows, held to the answer's bound.
    data::ProviderAnswer TakeAnswer(PGresult* r, bool limited = false) {
        const int nc = PQnfields(r), nr = PQntuples(r);
        if (limited && limits_.MaxAnswerBytes > 0) {
            size_t bytes = 0;
            for (int i = 0; i < nr; ++i)
                for (int c = 0; c < nc; ++c) bytes += 8 + static_cast<size_t>(PQgetlength(r, i, c));
            if (bytes > limits_.MaxAnswerBytes) {
                PQclear(r);
                throw AnswerTooLarge(limits_);
            }
        }
        std::vector<ColumnDecl> cols;
        for (int c = 0; c < nc; ++c) cols.push_back(DeclFromOid(r, c));
        std::vector<std::vector<RawValue>> rows(static_cast<size_t>(nr), std::vector<RawValue>(nc));
        for (int i = 0; i < nr; ++i)
            for (int c = 0; c < nc; ++c) {
                if (PQgetisnull(r, i, c)) continue;
                RawValue& v = rows[i][c];
                const char* text = PQgetvalue(r, i, c);
                const int len = PQgetlength(r, i, c);
                if (cols[c].Type == data::ftBlob) {
                    v.Kind = RawKind::Blob;
                    if (len >= 2 && text[0] == '\\' && text[1] == 'x') {
                        v.Text.reserve(static_cast<size_t>(len / 2));
                        for (int k = 2; k + 1 < len; k += 2)
                            v.Text += static_cast<char>(HexVal(text[k]) * 16 + HexVal(text[k + 1]));
                    } else {
                        v.Text.assign(text, static_cast<size_t>(len));
                    }
                } else {
                    v.Kind = RawKind::Text;
                    v.Text.assign(text, static_cast<size_t>(len));
                    // Timestamps with time zone carry an offset the date-time value cannot hold.
                    if (PQftype(r, c) == kTimestamptz) {
                        size_t plus = v.Text.find_last_of("+-");
                        if (plus != std::string::npos && plus > 10) v.Text.erase(plus);
                    }
                }
            }
        PQclear(r);
        return BuildAnswer(cols, rows);
    }

    PGconn* conn_ = nullptr;    // the server's own statements
    PGconn* reader_ = nullptr;  // client texts, as the reading role
    std::string scope_ = "{}";         // the session's companies, "{1,2}"
    std::vector<int> scopeCompanies_;
    bool scopeSet_ = false;
    std::string readerScope_ = "?";    // what zafrel.empresas holds on the reading connection
    std::string ownerScope_ = "?";     // the companies the owner's role plans were made for
    ReadPath path_ = ReadPath::Unknown;
    bool roleLogin_ = false;  // the reading role exists and may log in
    bool useRole_ = false;    // the owner's login may take the reading role
    bool closing_ = false;
    bool closingReader_ = false;
    long long counter_ = 0;
    StatementCache<PgPrepared> cache_;
    StatementCache<PgPrepared> readerCache_;
    QueryLimits limits_;
};

}  // namespace

std::unique_ptr<DbConnection> OpenPostgres(const std::string& url, size_t cacheSize, const QueryLimits& limits) {
    return std::make_unique<PgConnection>(url, cacheSize, limits);
}

void RefreshProviderRole(DbConnection& c) {
    if (auto* pg = dynamic_cast<PgConnection*>(&c)) pg->RefreshProviderRole();
}

}  // namespace appserver
