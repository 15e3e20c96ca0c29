#pragma once
// The tables of the payroll data the report reads and the server's own
// tables, for both engines from one text.
#include <string>

#include "appserver/Database.h"

namespace appserver {

// The DDL for an engine: one text, with the few words the dialects spell
// differently filled in.
std::string SchemaDdl(Engine engine);
// Creates what is missing (safe to run on every start).
void CreateSchema(DbConnection& db);
// PostgreSQL: whether this connection may take the reading role (after the
// schema set-up created it). No effect on SQLite.
void RefreshProviderRole(DbConnection& db);

}  // namespace appserver
