/*
 * Opens the database connection that a URL calls for, words the errors for queries that hit a
 * limit or are stopped, and creates the tables, indexes and PostgreSQL reading role. SchemaDdl
 * joins the shared table scripts with the index script of one engine and fills in the column types
 * that differ. CreateSchema runs the result and, on PostgreSQL, follows it with the role script,
 * which needs the tables in place. The scripts pass over what already exists, so they can run
 * again on a filled database, but a column added to a CREATE TABLE here does not reach a table
 * that is already there.
 */
#include "appserver/Schema.h"

#include <chrono>
#include <thread>

#include "platform/rtl/Exceptions.h"

namespace appserver {

// The two declarations must match the definitions exactly: other parameter types would name a
// different overload, and the mismatch would show only when linking.
std::unique_ptr<DbConnection> OpenSqlite(const std::string& path, size_t cacheSize, const QueryLimits& limits);
std::unique_ptr<DbConnection> OpenPostgres(const std::string& url, size_t cacheSize, const QueryLimits& limits);

// Searching backwards from position 0 can match only at the very start, so this is a prefix test
// that does not scan the rest of the text. It is case-sensitive, and a URL that fails it is taken
// by OpenDatabase as an SQLite path.
bool IsPostgresUrl(const std::string& url) {
    return url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0;
}

// Anything that is not a PostgreSQL URL is a file path, with or without the sqlite: prefix: both
// "sqlite:data/pay.db" and "data/pay.db" open data/pay.db. The cache size and the limits go
// unchanged to the chosen backend.
std::unique_ptr<DbConnection> OpenDatabase(const std::string& url, size_t statementCacheSize, const QueryLimits& limits) {
    // Checked first, because an empty text would otherwise fall through to the SQLite branch, and
    // SQLite itself takes an empty file name as a temporary database that vanishes on closing.
    if (url.empty()) throw rtl::EDatabaseError("No se indicó la base de datos.");
    if (IsPostgresUrl(url)) return OpenPostgres(url, statementCacheSize, limits);
    // The 7 is the length of "sqlite:", so the two must change together.
    std::string path = url.rfind("sqlite:", 0) == 0 ? url.substr(7) : url;
    return OpenSqlite(path, statementCacheSize, limits);
}

// This and the next two functions build the error and return it; nothing is thrown until the
// caller does so. With Seconds at 30 the message names a maximum of 30 s.
rtl::EDatabaseError QueryTimedOut(const QueryLimits& limits) {
    return rtl::EDatabaseError("La consulta superó el tiempo máximo de " + std::to_string(limits.Seconds) +
                               " s y se canceló. Acote la selección o el periodo y vuelva a intentarlo.");
}

// Worded apart from the time limit because narrowing the selection would not help here: the same
// query can simply be sent again once the server is back.
rtl::EDatabaseError QueryStopped() {
    return rtl::EDatabaseError(
        "La consulta se canceló porque el servidor de aplicaciones se está deteniendo. Vuelva a intentarlo cuando "
        "el servidor esté de nuevo en marcha.");
}

rtl::EDatabaseError AnswerTooLarge(const QueryLimits& limits) {
    // The shift divides by 1048576 and rounds down, so 67108864 reads as 64 MB and 1572864 as 1
    // MB. A limit below one megabyte gives 0 here, and the message then states the bytes instead,
    // as in "500000 bytes".
    const size_t mb = limits.MaxAnswerBytes >> 20;
    return rtl::EDatabaseError("La respuesta de la consulta supera el tamaño máximo de " +
                               (mb > 0 ? std::to_string(mb) + " MB" : std::to_string(limits.MaxAnswerBytes) + " bytes") +
                               ". Acote la selección o pida menos columnas y vuelva a intentarlo.");
}

namespace {

// Payroll tables. Texts are VARCHAR in both engines so that a value comes back
// as it was stored (a CHAR column would come back blank-padded from
// PostgreSQL only). Date-times are TIMESTAMP: PostgreSQL's timestamp, and in
// SQLite a column whose 'YYYY-MM-DD HH:MM:SS' texts sort as dates.
const char* const kPayrollDdl = R"SQL(
CREATE TABLE IF NOT EXISTS gn_empre (
  cod_empr SMALLINT NOT NULL PRIMARY KEY,
  ini_empr VARCHAR(10) NOT NULL,
  nom_empr VARCHAR(80) NOT NULL,
  bmp_repo {BLOB},
  nit_empr DOUBLE PRECISION NOT NULL,
  pai_empr SMALLINT
);
CREATE TABLE IF NOT EXISTS nm_entid (
  cod_empr SMALLINT NOT NULL,
  tip_enti VARCHAR(3) NOT NULL,
  cod_enti SMALLINT NOT NULL,
  cod_sucu SMALLINT NOT NULL,
  nit_enti DOUBLE PRECISION,
  nom_enti VARCHAR(40),
  obs_erva VARCHAR(250),
  PRIMARY KEY (cod_empr, tip_enti, cod_enti, cod_sucu)
);
CREATE TABLE IF NOT EXISTS nm_tnomi (
  cod_empr SMALLINT NOT NULL,
  cod_tnom SMALLINT NOT NULL,
  nom_tnom VARCHAR(40),
  PRIMARY KEY (cod_empr, cod_tnom)
);
CREATE TABLE IF NOT EXISTS nm_contr (
  cod_empr SMALLINT NOT NULL,
  cod_empl DOUBLE PRECISION NOT NULL,
  nro_cont VARCHAR(12) NOT NULL,
  nom_empl VARCHAR(80),
  ind_acti VARCHAR(1) NOT NULL,
  cod_tnom SMALLINT NOT NULL,
  fec_ingr TIMESTAMP,
  PRIMARY KEY (cod_empr, cod_empl, nro_cont)
);
CREATE INDEX IF NOT EXISTS nm_contr_acti ON nm_contr (cod_empr, ind_acti, cod_tnom);
CREATE TABLE IF NOT EXISTS nm_cuent (
  cod_empr SMALLINT NOT NULL,
  cod_empl DOUBLE PRECISION NOT NULL,
  nro_cont VARCHAR(12) NOT NULL,
  tip_enti VARCHAR(3) NOT NULL,
  cod_enti SMALLINT NOT NULL,
  ant_enti VARCHAR(5),
  fec_inic TIMESTAMP,
  ind_camb VARCHAR(1),
  cod_ccos SMALLINT,
  PRIMARY KEY (cod_empr, cod_empl, nro_cont, tip_enti)
);
CREATE INDEX IF NOT EXISTS nm_cuent_enti ON nm_cuent (cod_empr, tip_enti, cod_enti);
CREATE TABLE IF NOT EXISTS nm_autol (
  cod_empr SMALLINT NOT NULL,
  cod_empl DOUBLE PRECISION NOT NULL,
  nro_cont VARCHAR(12) NOT NULL,
  fec_proc TIMESTAMP NOT NULL,
  ent_pens INTEGER,
  ent_salu INTEGER,
  cop_patr DOUBLE PRECISION,
  cop_paar DOUBLE PRECISION,
  cop_empl DOUBLE PRECISION,
  var_fsps DOUBLE PRECISION,
  csa_empl DOUBLE PRECISION,
  csa_patr DOUBLE PRECISION,
  sin_nove VARCHAR(1),
  cod_ccos SMALLINT,
  PRIMARY KEY (cod_empr, cod_empl, nro_cont, fec_proc)
);
CREATE INDEX IF NOT EXISTS nm_autol_proc ON nm_autol (cod_empr, fec_proc);
CREATE TABLE IF NOT EXISTS nm_conce (
  cod_empr SMALLINT NOT NULL,
  cod_conc SMALLINT NOT NULL,
  nom_conc VARCHAR(40),
  tip_conc VARCHAR(1) NOT NULL,
  con_reaj SMALLINT,
  dia_cont SMALLINT,
  PRIMARY KEY (cod_empr, cod_conc)
);
CREATE INDEX IF NOT EXISTS nm_conce_conc ON nm_conce (cod_conc);
CREATE TABLE IF NOT EXISTS nm_parco (
  cod_empr SMALLINT NOT NULL PRIMARY KEY,
  cod_salu SMALLINT,
  cod_pens SMALLINT,
  cod_volu SMALLINT,
  cod_fons SMALLINT,
  cod_cscg SMALLINT
);
CREATE TABLE IF NOT EXISTS nm_parss (
  cod_empr SMALLINT NOT NULL PRIMARY KEY,
  cod_upce SMALLINT
);
CREATE TABLE IF NOT EXISTS nm_eparc (
  cod_empr SMALLINT NOT NULL PRIMARY KEY,
  cod_subp SMALLINT
);
CREATE TABLE IF NOT EXISTS nm_preno (
  cod_empr SMALLINT NOT NULL,
  cod_empl DOUBLE PRECISION NOT NULL,
  nro_cont VARCHAR(12) NOT NULL,
  cod_conc SMALLINT NOT NULL,
  fec_acum TIMESTAMP NOT NULL,
  val_acum DOUBLE PRECISION,
  cod_ccos SMALLINT,
  PRIMARY KEY (cod_empr, cod_empl, nro_cont, cod_conc, fec_acum)
);
CREATE TABLE IF NOT EXISTS nm_acumu (
  cod_empr SMALLINT NOT NULL,
  cod_empl DOUBLE PRECISION NOT NULL,
  nro_cont VARCHAR(12) NOT NULL,
  cod_conc SMALLINT NOT NULL,
  fec_acum TIMESTAMP NOT NULL,
  val_acum DOUBLE PRECISION,
  cod_ccos SMALLINT,
  PRIMARY KEY (cod_empr, cod_empl, nro_cont, cod_conc, fec_acum)
);
)SQL";

// The sum queries read one employee's contract and concept over a
// span of dates and add up the amounts (the selection may also name the cost
// centre); with both columns in the index they are answered from it alone,
// without visiting the rows scattered over the table month by month.
const char* const kPgSumIndexDdl = R"SQL(
CREATE INDEX IF NOT EXISTS nm_preno_sum ON nm_preno (cod_empr, cod_empl, nro_cont, cod_conc, fec_acum)
  INCLUDE (val_acum, cod_ccos);
CREATE INDEX IF NOT EXISTS nm_acumu_sum ON nm_acumu (cod_empr, cod_empl, nro_cont, cod_conc, fec_acum)
  INCLUDE (val_acum, cod_ccos);
)SQL";

// SQLite has no INCLUDE: the same covering indexes, the amounts and the cost
// centre as their last columns.
const char* const kSqliteSumIndexDdl = R"SQL(
CREATE INDEX IF NOT EXISTS nm_preno_sum ON nm_preno (cod_empr, cod_empl, nro_cont, cod_conc, fec_acum, val_acum,
  cod_ccos);
CREATE INDEX IF NOT EXISTS nm_acumu_sum ON nm_acumu (cod_empr, cod_empl, nro_cont, cod_conc, fec_acum, val_acum,
  cod_ccos);
)SQL";

// The server's own tables.
const char* const kServerDdl = R"SQL(
CREATE TABLE IF NOT EXISTS sv_users (
  cod_usua VARCHAR(30) NOT NULL PRIMARY KEY,
  nom_usua VARCHAR(80),
  key_hash VARCHAR(255) NOT NULL,
  tip_usua VARCHAR(1) NOT NULL,
  ind_bloq VARCHAR(1) NOT NULL DEFAULT 'N',
  msg_bloq VARCHAR(250),
  num_fall INTEGER NOT NULL DEFAULT 0,
  blq_hast TIMESTAMP
);
CREATE TABLE IF NOT EXISTS sv_rights (
  cod_usua VARCHAR(30) NOT NULL REFERENCES sv_users (cod_usua) ON DELETE CASCADE,
  cod_empr SMALLINT NOT NULL,
  der_usua VARCHAR(30) NOT NULL,
  PRIMARY KEY (cod_usua, cod_empr)
);
CREATE TABLE IF NOT EXISTS sv_logins (
  cod_usua VARCHAR(30) NOT NULL,
  dir_ip VARCHAR(64) NOT NULL,
  num_fall INTEGER NOT NULL DEFAULT 0,
  blq_hast TIMESTAMP,
  PRIMARY KEY (cod_usua, dir_ip)
);
CREATE TABLE IF NOT EXISTS sv_programs (
  cod_prog VARCHAR(30) NOT NULL PRIMARY KEY,
  pat_prog VARCHAR(250) NOT NULL
);
CREATE TABLE IF NOT EXISTS sv_notes (
  id_nota {AUTOID},
  nom_form VARCHAR(60) NOT NULL,
  cod_usua VARCHAR(30) NOT NULL,
  cod_empr SMALLINT,
  fec_nota TIMESTAMP NOT NULL,
  txt_nota VARCHAR(4000) NOT NULL
);
CREATE INDEX IF NOT EXISTS sv_notes_form ON sv_notes (nom_form);
CREATE TABLE IF NOT EXISTS sv_exits (
  id_sali {AUTOID},
  cod_usua VARCHAR(30) NOT NULL,
  cod_prog VARCHAR(30) NOT NULL,
  cod_empr SMALLINT,
  dir_ip VARCHAR(64),
  fec_sali TIMESTAMP NOT NULL
);
)SQL";

// PostgreSQL: a role that may only read the payroll tables. Client command
// texts run logged in as it, in a read-only session; it is made a member of
// nothing, so a text cannot take a stronger role. The server's own login may
// also take it, for clusters where the role cannot log in. Rows of the tables
// keyed by company reach it only for the companies of the session.
const char* const kPgRoleDdl = R"SQL(
DO $$ BEGIN
  IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'zafrel_provider') THEN
    CREATE ROLE zafrel_provider LOGIN NOINHERIT;
  ELSIF NOT (SELECT rolcanlogin FROM pg_roles WHERE rolname = 'zafrel_provider') THEN
    ALTER ROLE zafrel_provider LOGIN;
  END IF;
  IF NOT EXISTS (SELECT 1 FROM pg_db_role_setting s JOIN pg_roles r ON r.oid = s.setrole
                 WHERE r.rolname = 'zafrel_provider' AND s.setdatabase = 0
                   AND 'default_transaction_read_only=on' = ANY (s.setconfig)) THEN
    ALTER ROLE zafrel_provider SET default_transaction_read_only = on;
  END IF;
END $$;
GRANT USAGE ON SCHEMA public TO zafrel_provider;
GRANT SELECT ON gn_empre, nm_entid, nm_tnomi, nm_contr, nm_cuent, nm_autol, nm_conce, nm_parco, nm_parss,
  nm_eparc, nm_preno, nm_acumu TO zafrel_provider;
-- The session's companies, as the server set them on the reading
-- connection. Declared immutable on purpose: the planner folds them into each
-- plan as constants (one company, or a range of them, which costs nothing per
-- row), and the server discards the connection's plans whenever it sets
-- other companies. Unset or empty: null, and no row passes.
DO $$ DECLARE f text[]; BEGIN
  FOREACH f SLICE 1 IN ARRAY ARRAY[
    ['zafrel_empresas', 'int[]', 'SELECT current_setting(''zafrel.empresas'', true)::int[]'],
    ['zafrel_empresa_unica', 'int',
     'SELECT CASE WHEN count(DISTINCT x) = 1 THEN min(x) END FROM unnest(zafrel_empresas()) x'],
    ['zafrel_empresa_min', 'int', 'SELECT min(x) FROM unnest(zafrel_empresas()) x'],
    ['zafrel_empresa_max', 'int', 'SELECT max(x) FROM unnest(zafrel_empresas()) x'],
    ['zafrel_empresas_seguidas', 'boolean',
     'SELECT max(x) - min(x) + 1 = count(DISTINCT x) FROM unnest(zafrel_empresas()) x']] LOOP
    IF NOT EXISTS (SELECT 1 FROM pg_proc WHERE proname = f[1] AND pronamespace = 'public'::regnamespace) THEN
      EXECUTE format('CREATE FUNCTION %I() RETURNS %s LANGUAGE sql IMMUTABLE AS %L', f[1], f[2], f[3]);
    END IF;
  END LOOP;
END $$;
DO $$ DECLARE t regclass;
  scope CONSTANT text :=
    '(zafrel_empresa_unica() IS NOT NULL AND cod_empr = zafrel_empresa_unica()) OR '
    '(zafrel_empresa_unica() IS NULL AND cod_empr >= zafrel_empresa_min() AND cod_empr <= zafrel_empresa_max() '
    'AND (zafrel_empresas_seguidas() OR cod_empr = ANY (zafrel_empresas())))';
BEGIN
  -- Every table keyed by company shows the reading role only the companies
  -- the server set for the session.
  FOR t IN SELECT c.oid::regclass FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace
           WHERE n.nspname = 'public' AND c.relkind = 'r' AND c.relname NOT LIKE 'sv\_%'
             AND EXISTS (SELECT 1 FROM pg_attribute a WHERE a.attrelid = c.oid AND a.attname = 'cod_empr'
                         AND NOT a.attisdropped) LOOP
    IF NOT (SELECT relrowsecurity FROM pg_class WHERE oid = t) THEN
      EXECUTE format('ALTER TABLE %s ENABLE ROW LEVEL SECURITY', t);
    END IF;
    IF NOT EXISTS (SELECT 1 FROM pg_policy WHERE polrelid = t AND polname = 'zafrel_scope') THEN
      EXECUTE format('CREATE POLICY zafrel_scope ON %s FOR SELECT TO zafrel_provider USING (%s)', t, scope);
    ELSIF (SELECT pg_get_expr(polqual, polrelid) NOT LIKE '%zafrel_empresa_unica%' FROM pg_policy
           WHERE polrelid = t AND polname = 'zafrel_scope') THEN
      EXECUTE format('ALTER POLICY zafrel_scope ON %s USING (%s)', t, scope);  -- an earlier form
    END IF;
    IF EXISTS (SELECT 1 FROM pg_policy WHERE polrelid = t AND polname = 'zafrel_empresas') THEN
      EXECUTE format('DROP POLICY zafrel_empresas ON %s', t);  -- the earliest form
    END IF;
  END LOOP;
  IF NOT pg_has_role(current_user, 'zafrel_provider', 'USAGE') THEN
    EXECUTE format('GRANT zafrel_provider TO %I', current_user);
  END IF;
END $$;
)SQL";

// Works on its own copy of the text and returns it, unchanged if the word does not occur. The word
// must not be empty, since an empty one matches everywhere and the loop would never end.
std::string Fill(std::string text, const std::string& word, const std::string& with) {
    // The search resumes behind the inserted text: a {BLOB} found at 100 and replaced by BYTEA
    // continues at 105. A replacement that contained the word itself would therefore not be
    // expanded again.
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + with.size()))
        text.replace(at, word.size(), with);
    return text;
}

}  // namespace

// The order of the parts matters: the sum indexes need nm_preno and nm_acumu from the payroll
// script. {BLOB} and {AUTOID} are the only placeholders, and a new one has to be filled here for
// both engines or it would reach the database as it stands. The role script is left out because
// CreateSchema lets it fail without giving up.
std::string SchemaDdl(Engine engine) {
    const bool pg = engine == Engine::Postgres;
    std::string ddl = std::string(kPayrollDdl) + (pg ? kPgSumIndexDdl : kSqliteSumIndexDdl) + kServerDdl;
    ddl = Fill(ddl, "{BLOB}", pg ? "BYTEA" : "BLOB");
    // The placeholder brings the primary key along because SQLite accepts AUTOINCREMENT only
    // directly after INTEGER PRIMARY KEY. Tables that use it, sv_notes and sv_exits, must
    // therefore declare no key of their own.
    ddl = Fill(ddl, "{AUTOID}", pg ? "BIGSERIAL PRIMARY KEY" : "INTEGER PRIMARY KEY AUTOINCREMENT");
    return ddl;
}

// Table creation has to succeed, or the last error goes to the caller; the role script may fail
// and the set-up still goes on. A new payroll table needs its name added to the GRANT list of the
// role script, whereas the row policy finds by itself each table in public that has a cod_empr
// column and no sv_ prefix.
void CreateSchema(DbConnection& db) {
    // SQLite has no roles or row policies, so the one script is all it needs, and a failure goes
    // to the caller without a retry.
    if (db.Kind() == Engine::Sqlite) {
        db.ExecuteScript(SchemaDdl(Engine::Sqlite));
        return;
    }
    // Several servers (or tests) may set up one database at once; PostgreSQL
    // then reports a duplicate for the loser of the race, and a retry finds
    // everything in place.
    for (int attempt = 0;; ++attempt) {
        // Up to five tries, with waits of 50, 100, 150 and 200 ms between them. The growing pause
        // gives a competing server time to finish. Only database errors are retried; other
        // exceptions leave at once.
        try {
            db.ExecuteScript(SchemaDdl(Engine::Postgres));
            break;
        } catch (const rtl::EDatabaseError&) {
            // The fifth failure is rethrown as it came, so a lasting problem such as a missing
            // right to create tables reaches the caller with the database's own message.
            if (attempt >= 4) throw;
            std::this_thread::sleep_for(std::chrono::milliseconds(50 * (attempt + 1)));
        }
    }
    // Without the right to create roles the server still runs: client texts
    // are then kept away from the server's tables by name.
    for (int attempt = 0; attempt < 5; ++attempt) {
        // A lack of rights is not told apart from a lost race, so a login that may not create
        // roles goes through all five tries, 750 ms of waiting in all, and then carries on with
        // the last error dropped.
        try {
            // The policy has three cases. Companies {7} compare cod_empr with 7 alone. For
            // {3,4,5}, 5 - 3 + 1 equals the count of 3, so the range 3 to 5 is enough. For {3,5}
            // the same sum gives 3 against a count of 2, so each row in the range is also looked
            // up in the list. The table owner is not filtered, because the script enables row
            // security without forcing it.
            db.ExecuteScript(kPgRoleDdl);
            // Success here does not mean that everything matches the script: functions are created
            // only when their name is missing, and an existing policy is rewritten only when its
            // text lacks zafrel_empresa_unica. Changing a function body or the scope while keeping
            // these names leaves databases that are already set up as they were.
            break;
        } catch (const rtl::EDatabaseError&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50 * (attempt + 1)));
        }
    }
    // Runs whether the role script succeeded or not, so it must cope with a database where the
    // role was never made. It stands outside the try block, so an exception from it ends
    // CreateSchema. The SQLite path has returned long before.
    RefreshProviderRole(db);
}

}  // namespace appserver
