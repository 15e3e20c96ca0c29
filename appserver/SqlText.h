#pragma once
// Reading a command text the way the server needs it: where its `:name`
// parameters stand (outside quotes and comments), and whether it is one
// SELECT statement and nothing else.
#include <string>
#include <vector>

namespace appserver {

struct ParsedSql {
    // The text with every parameter replaced by a numbered placeholder
    // ("?1" for SQLite, "$1" for PostgreSQL); one number per distinct name.
    std::string Text;
    // Distinct parameter names (without the colon) in order of first use;
    // placeholder n stands for Names[n-1].
    std::vector<std::string> Names;
};

enum class PlaceholderStyle { Sqlite, Postgres };

// "::" (a PostgreSQL cast) and a colon not followed by a name are left as they
// are. Names are compared without regard to case.
ParsedSql ParseParameters(const std::string& sql, PlaceholderStyle style);

// True when the text holds exactly one statement (a trailing ";" and blanks or
// comments allowed) and that statement starts with the keyword SELECT.
bool IsSingleSelect(const std::string& sql);

// Case-insensitive ASCII comparison, for parameter and provider names.
bool SameName(const std::string& a, const std::string& b);

}  // namespace appserver
