// PostgreSQL backend over libpq. A client's command text runs prepared (one
// statement only), inside a read-only transaction and, where the database
// allows it, under a role that may only read the payroll tables. The
// transaction, the role switch, the statement and the commit go out in one
// pipeline, so a provider request costs one round trip.
#include <libpq-fe.h>

#include <cctype>
#include <cstring>

#include "appserver/Database.h"
#include "appserver/DbValues.h"
#include "appserver/ResultBuilder.h"
#include "appserver/SqlText.h"
#include "appserver/StatementCache.h"
#include "platform/rtl/Exceptions.h"

namespace appserver {

std::unique_ptr<DbConnection> OpenPostgres(const std::string& url, size_t cacheSize);

namespace {

struct PgPrepared {
    std::string Name;
    std::vector<std::string> Names;
};

// Type OIDs of the built-in types (pg_type.h).
constexpr Oid kBool = 16, kBytea = 17, kInt8 = 20, kInt2 = 21, kInt4 = 23, kText = 25, kOid = 26, kFloat4 = 700,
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

class PgConnection final : public DbConnection {
public:
    PgConnection(const std::string& url, size_t cacheSize)
        : cache_(cacheSize, [this](PgPrepared& p) { Deallocate(p); }) {
        conn_ = PQconnectdb(url.c_str());
        if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
            std::string msg = conn_ ? PQerrorMessage(conn_) : "sin memoria";
            while (!msg.empty() && (msg.back() == '\n' || msg.back() == ' ')) msg.pop_back();
            PQfinish(conn_);
            conn_ = nullptr;
            throw rtl::EDatabaseError("No se pudo conectar a la base de datos PostgreSQL: " + msg);
        }
        Simple("SET client_encoding = 'UTF8'; SET datestyle = 'ISO, YMD'; SET client_min_messages = warning;");
        RefreshProviderRole();
    }
    ~PgConnection() override {
        closing_ = true;
        cache_.Clear();
        PQfinish(conn_);
    }

    Engine Kind() const override { return Engine::Postgres; }
    std::string DatabaseName() const override { return PQdb(conn_); }
    std::string ServerName() const override {
        std::string host = PQhost(conn_) ? PQhost(conn_) : "";
        if (!host.empty() && host[0] == '/') host = "localhost";
        return host + ":" + (PQport(conn_) ? PQport(conn_) : "");
    }
    size_t CachedStatements() const override { return cache_.Size(); }

    // The schema set-up creates the reading role; connections opened before it learn of it here.
    void RefreshProviderRole() {
        PGresult* r = PQexec(conn_,
                             "SELECT 1 FROM pg_roles WHERE rolname = 'zafrel_provider' AND "
                             "pg_has_role(current_user, oid, 'USAGE')");
        useRole_ = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1;
        PQclear(r);
    }

    data::ProviderAnswer Select(const std::string& sql, const std::vector<data::ProviderParam>& params,
                                bool trusted) override {
        if (!IsSingleSelect(sql))
            throw rtl::EDatabaseError("Consulta rechazada: solo se admite una única sentencia SELECT.");
        // Without the reading role, the server's own tables are kept out by name.
        if (trusted && sql.find("key_hash") != std::string::npos)
            throw rtl::EDatabaseError("Consulta rechazada: las claves no se leen.");
        if (!trusted && !useRole_ && NamesServerTable(sql))
            throw rtl::EDatabaseError("Consulta rechazada: la consulta solo puede leer datos de la nómina.");
        PgPrepared& p = Prepare(sql);
        Values v = MakeValues(p, params);
        const bool role = useRole_ && !trusted;
        if (PQenterPipelineMode(conn_) != 1) throw Error("No se pudo iniciar la consulta");
        const int queryIndex = role ? 2 : 1;
        int sent = 0;
        auto sendText = [&](const char* text) {
            PQsendQueryParams(conn_, text, 0, nullptr, nullptr, nullptr, nullptr, 0);
            ++sent;
        };
        sendText("BEGIN TRANSACTION READ ONLY");
        if (role) sendText("SET LOCAL ROLE zafrel_provider");
        PQsendQueryPrepared(conn_, p.Name.c_str(), static_cast<int>(v.Ptrs.size()), v.Ptrs.data(), v.Lengths.data(),
                            v.Formats.data(), 0);
        ++sent;
        sendText("COMMIT");
        PQpipelineSync(conn_);

        PGresult* rows = nullptr;
        std::string error;
        int index = 0;
        int nulls = 0;
        while (true) {
            PGresult* r = PQgetResult(conn_);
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
            if (st == PGRES_FATAL_ERROR && error.empty()) error = Trim(PQresultErrorMessage(r));
            if (index == queryIndex && st == PGRES_TUPLES_OK && !rows) {
                rows = r;
                continue;
            }
            PQclear(r);
        }
        PQexitPipelineMode(conn_);
        if (PQtransactionStatus(conn_) != PQTRANS_IDLE) {
            PGresult* rb = PQexec(conn_, "ROLLBACK");
            PQclear(rb);
        }
        if (!error.empty() || !rows) {
            if (rows) PQclear(rows);
            if (PQstatus(conn_) != CONNECTION_OK) PQreset(conn_);
            if (error.find("read-only transaction") != std::string::npos ||
                error.find("permission denied") != std::string::npos)
                throw rtl::EDatabaseError("Consulta rechazada: la consulta solo puede leer datos de la nómina (" +
                                          error + ").");
            throw rtl::EDatabaseError(error.empty() ? "La consulta no devolvió filas." : error);
        }
        return TakeAnswer(rows);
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
        Simple(sql.c_str());
        cache_.Clear();
    }

    void Begin() override { Simple("BEGIN"); }
    void Commit() override { Simple("COMMIT"); }
    void Rollback() override {
        if (PQtransactionStatus(conn_) != PQTRANS_IDLE) Simple("ROLLBACK");
    }

private:
    struct Values {
        std::vector<std::string> Texts;
        std::vector<const char*> Ptrs;
        std::vector<int> Lengths;
        std::vector<int> Formats;
    };

    static bool NamesServerTable(const std::string& sql) {
        for (size_t i = sql.find_first_of("sS"); i != std::string::npos; i = sql.find_first_of("sS", i + 1)) {
            const bool boundary = i == 0 || !(std::isalnum(static_cast<unsigned char>(sql[i - 1])) || sql[i - 1] == '_');
            if (boundary && i + 3 <= sql.size() && SameName(sql.substr(i, 3), kServerTablePrefix)) return true;
        }
        return false;
    }

    static std::string Trim(std::string s) {
        while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
        if (s.rfind("ERROR:  ", 0) == 0) s.erase(0, 8);
        return s;
    }

    rtl::EDatabaseError Error(const std::string& what) { return rtl::EDatabaseError(what + ": " + Trim(PQerrorMessage(conn_))); }

    void Simple(const char* sql) {
        PGresult* r = PQexec(conn_, sql);
        const ExecStatusType st = PQresultStatus(r);
        if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
            std::string msg = Trim(PQresultErrorMessage(r));
            PQclear(r);
            throw rtl::EDatabaseError(msg);
        }
        PQclear(r);
    }

    void Deallocate(PgPrepared& p) {
        if (closing_ || !conn_) return;
        PGresult* r = PQexec(conn_, ("DEALLOCATE " + p.Name).c_str());
        PQclear(r);
    }

    PgPrepared& Prepare(const std::string& sql) {
        if (PgPrepared* hit = cache_.Find(sql)) return *hit;
        ParsedSql parsed = ParseParameters(sql, PlaceholderStyle::Postgres);
        PgPrepared p;
        p.Name = "zs" + std::to_string(++counter_);
        PGresult* r = PQprepare(conn_, p.Name.c_str(), parsed.Text.c_str(), 0, nullptr);
        if (PQresultStatus(r) != PGRES_COMMAND_OK) {
            std::string msg = Trim(PQresultErrorMessage(r));
            PQclear(r);
            if (PQtransactionStatus(conn_) == PQTRANS_INERROR) Simple("ROLLBACK");
            throw rtl::EDatabaseError(msg);
        }
        PQclear(r);
        p.Names = std::move(parsed.Names);
        return cache_.Insert(sql, std::move(p));
    }

    Values MakeValues(const PgPrepared& p, const std::vector<data::ProviderParam>& params) {
        Values v;
        v.Texts.resize(p.Names.size());
        v.Ptrs.resize(p.Names.size(), nullptr);
        v.Lengths.resize(p.Names.size(), 0);
        v.Formats.resize(p.Names.size(), 0);
        for (size_t i = 0; i < p.Names.size(); ++i) {
            const data::ProviderParam* found = nullptr;
            for (const auto& param : params)
                if (SameName(param.Name, p.Names[i])) {
                    found = &param;
                    break;
                }
            if (!found) throw rtl::EDatabaseError("Falta el valor del parámetro :" + p.Names[i] + ".");
            BoundValue b = BindByType(*found);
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
        PgPrepared& p = Prepare(sql);
        Values v = MakeValues(p, params);
        PGresult* r = PQexecPrepared(conn_, p.Name.c_str(), static_cast<int>(v.Ptrs.size()), v.Ptrs.data(),
                                     v.Lengths.data(), v.Formats.data(), 0);
        const ExecStatusType st = PQresultStatus(r);
        if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
            std::string msg = Trim(PQresultErrorMessage(r));
            PQclear(r);
            throw rtl::EDatabaseError(msg);
        }
        return r;
    }

    data::ProviderAnswer TakeAnswer(PGresult* r) {
        const int nc = PQnfields(r), nr = PQntuples(r);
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
        return BuildAnswer(std::move(cols), rows);
    }

    PGconn* conn_ = nullptr;
    bool useRole_ = false;
    bool closing_ = false;
    long long counter_ = 0;
    StatementCache<PgPrepared> cache_;
};

}  // namespace

std::unique_ptr<DbConnection> OpenPostgres(const std::string& url, size_t cacheSize) {
    return std::make_unique<PgConnection>(url, cacheSize);
}

void RefreshProviderRole(DbConnection& c) {
    if (auto* pg = dynamic_cast<PgConnection*>(&c)) pg->RefreshProviderRole();
}

}  // namespace appserver
