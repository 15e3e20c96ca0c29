/*
 * Builds the SQL of a query from a base SELECT, a company code and either the user's criteria
 * (BuildSelection) or a piece of SQL text (BuildAppended). The base statement is cut into clauses
 * by a scanner that ignores keywords in quotes, comments and parentheses, and Compose joins the
 * clauses again with the new conditions. Field names are traced back to the expressions of the
 * SELECT list, and typed values become literals according to the field's type. Input that doesn't
 * fit throws EConvertError, which the criteria dialog catches to show the message.
 */
#include "platform/suite/QbeSql.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <regex>

#include "platform/rtl/DateTime.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"

namespace suite {
namespace {

// Bytes with the high bit set count as letters, so a keyword next to an accented UTF-8 letter
// isn't taken for a word of its own.
bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || (c & 0x80); }

// Positions of top-level keywords: outside quotes, brackets and comments.
struct Scanner {
    // Held by reference: the text must outlive the scanner and stay unchanged, or top no longer
    // matches it.
    const std::string& s;
    std::vector<bool> top;  // top[i]: character i is at the top level of the statement
    // One pass marks each byte. Quoted text, comments, the parentheses and what they enclose keep
    // the initial false, so in "a IN (SELECT b FROM c)" the inner FROM is not found. An unclosed
    // quote or block comment runs to the end of the text.
    explicit Scanner(const std::string& text) : s(text), top(text.size(), false) {
        int depth = 0;
        size_t i = 0;
        while (i < s.size()) {
            char c = s[i];
            if (c == '\'' || c == '"') {
                char q = c;
                ++i;
                while (i < s.size()) {
                    if (s[i] == q) {
                        // A doubled quote is part of the text, not its end: 'it''s' is one string.
                        if (i + 1 < s.size() && s[i + 1] == q) { i += 2; continue; }
                        break;
                    }
                    ++i;
                }
                ++i;
                continue;
            }
            if (c == '-' && i + 1 < s.size() && s[i + 1] == '-') {
                while (i < s.size() && s[i] != '\n') ++i;
                continue;
            }
            if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
                size_t end = s.find("*/", i + 2);
                i = end == std::string::npos ? s.size() : end + 2;
                continue;
            }
            if (c == '(') { ++depth; ++i; continue; }
            // A closing parenthesis without its opening one leaves the depth at 0, so the text
            // after it still counts as top level.
            if (c == ')') { if (depth > 0) --depth; ++i; continue; }
            top[i] = depth == 0;
            ++i;
        }
    }

    // The word must be given in capitals, since only the text is converted. It has to stand alone:
    // ORDER is not found in ORDERS or in REORDER. Running past the end gives false, so Find may
    // ask at the very end of the text.
    bool WordAt(size_t i, const char* word) const {
        size_t n = std::char_traits<char>::length(word);
        if (i + n > s.size()) return false;
        for (size_t k = 0; k < n; ++k)
            if (!top[i + k] || std::toupper(static_cast<unsigned char>(s[i + k])) != word[k]) return false;
        if (i > 0 && IsWordChar(s[i - 1])) return false;
        if (i + n < s.size() && IsWordChar(s[i + n])) return false;
        return true;
    }

    // First top-level keyword at or after from; "GROUP BY" and "ORDER BY"
    // allow any blanks between their words. Returns npos when absent.
    size_t Find(const char* word, size_t from = 0, const char* second = nullptr) const {
        for (size_t i = from; i < s.size(); ++i) {
            if (!WordAt(i, word)) continue;
            if (!second) return i;
            size_t j = i + std::char_traits<char>::length(word);
            while (j < s.size() && std::isspace(static_cast<unsigned char>(s[j]))) ++j;
            if (WordAt(j, second)) return i;
        }
        return std::string::npos;
    }
};

std::string Trimmed(const std::string& s) { return rtl::Trim(s); }

std::string TrimRightBlank(const std::string& s) {
    size_t e = s.size();
    while (e > 0 && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return s.substr(0, e);
}

bool IsPlainIdent(const std::string& s) {
    static const std::regex re(R"(^[A-Za-z_][A-Za-z0-9_$]*$)");
    return std::regex_match(s, re);
}

// A plain name stays unquoted and so follows the server's normal treatment of case. Others are
// quoted with inner quotes doubled: a"b becomes "a""b".
std::string QuoteIdent(const std::string& name) {
    if (IsPlainIdent(name)) return name;
    std::string out = "\"";
    for (char c : name) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

// Words that can follow a table name without being its alias; FirstTableAlias compares in
// capitals.
const char* const kNotAlias[] = {"WHERE", "GROUP", "ORDER", "JOIN", "INNER", "LEFT", "RIGHT", "FULL", "CROSS",
                                 "ON", "UNION", "LIMIT", "HAVING", "NATURAL", "OUTER", "USING", "EXCEPT"};

// Commas inside parentheses or quotes don't separate: "a, f(b, c), d" gives three items. An empty
// list gives one empty item.
std::vector<std::string> SplitTopLevel(const std::string& list) {
    Scanner sc(list);
    std::vector<std::string> items;
    size_t start = 0;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == ',' && sc.top[i]) {
            items.push_back(Trimmed(list.substr(start, i - start)));
            start = i + 1;
        }
    items.push_back(Trimmed(list.substr(start)));
    return items;
}

std::string Two(int v) {
    char b[8];
    std::snprintf(b, sizeof b, "%02d", v);
    return b;
}

// Writes the date year first, whatever format it was typed in, and includes the quotes. Fractions
// of a second are dropped.
std::string DateText(rtl::TDateTime dt, bool withDate, bool withTime) {
    uint16_t y, m, d, h, n, s, ms;
    rtl::DecodeDate(dt, y, m, d);
    rtl::DecodeTime(dt, h, n, s, ms);
    std::string out;
    if (withDate) {
        char b[32];
        std::snprintf(b, sizeof b, "%04u-%02u-%02u", unsigned(y), unsigned(m), unsigned(d));
        out = b;
    }
    if (withTime) {
        if (!out.empty()) out += ' ';
        out += Two(h) + ":" + Two(n) + ":" + Two(s);
    }
    return "'" + out + "'";
}

[[noreturn]] void Bad(const std::string& message) { throw rtl::EConvertError(message); }

}  // namespace

std::string QbeOperatorText(QbeOperator op) {
    switch (op) {
        case QbeOperator::Equal: return "=";
        case QbeOperator::NotEqual: return "<>";
        case QbeOperator::Less: return "<";
        case QbeOperator::LessEqual: return "<=";
        case QbeOperator::Greater: return ">";
        case QbeOperator::GreaterEqual: return ">=";
        case QbeOperator::Between: return "entre";
        case QbeOperator::InList: return "en la lista";
        case QbeOperator::BeginsWith: return "comienza con";
    }
    return "=";
}

std::vector<QbeOperator> QbeOperators() {
    return {QbeOperator::Equal,   QbeOperator::NotEqual,     QbeOperator::Less,
            QbeOperator::LessEqual, QbeOperator::Greater,    QbeOperator::GreaterEqual,
            QbeOperator::Between, QbeOperator::InList,       QbeOperator::BeginsWith};
}

// "SELECT a FROM t WHERE b = 1 ORDER BY a" gives the head "SELECT a FROM t", the condition "b = 1"
// and the order "ORDER BY a". The condition loses its keyword because Compose writes a new WHERE,
// while the other two keep theirs. GroupBy runs up to ORDER BY, so a HAVING stays with it.
SqlParts SplitSql(const std::string& sql) {
    Scanner sc(sql);
    size_t w = sc.Find("WHERE");
    size_t g = sc.Find("GROUP", 0, "BY");
    size_t o = sc.Find("ORDER", 0, "BY");
    size_t npos = std::string::npos;
    size_t headEnd = std::min({w, g, o, sql.size()});
    SqlParts p;
    p.Head = TrimRightBlank(sql.substr(0, headEnd));
    if (w != npos && w == headEnd) {
        size_t end = std::min({g == npos || g < w ? sql.size() : g, o == npos || o < w ? sql.size() : o});
        p.Where = Trimmed(sql.substr(w + 5, end - (w + 5)));
    }
    if (g != npos) p.GroupBy = Trimmed(sql.substr(g, (o != npos && o > g ? o : sql.size()) - g));
    if (o != npos) p.OrderBy = Trimmed(sql.substr(o, (g != npos && g > o ? g : sql.size()) - o));
    return p;
}

// Gives the name that columns of the first table are qualified with: "FROM ventas v" and "FROM
// ventas AS v" give v, while "FROM ventas WHERE" gives ventas. A subquery in parentheses yields an
// empty string, and callers then leave the column unqualified.
std::string FirstTableAlias(const std::string& sql) {
    Scanner sc(sql);
    size_t f = sc.Find("FROM");
    if (f == std::string::npos) return {};
    size_t i = f + 4;
    auto skip = [&] { while (i < sql.size() && std::isspace(static_cast<unsigned char>(sql[i]))) ++i; };
    auto word = [&] {
        size_t st = i;
        while (i < sql.size() && (IsWordChar(sql[i]) || sql[i] == '.' || sql[i] == '"')) ++i;
        return sql.substr(st, i - st);
    };
    skip();
    std::string table = word();
    skip();
    std::string next = word();
    if (rtl::SameText(next, "AS")) {
        skip();
        next = word();
    }
    if (!next.empty()) {
        std::string up = rtl::UpperCase(next);
        bool keyword = false;
        for (const char* k : kNotAlias) keyword = keyword || up == k;
        if (!keyword) return next;
    }
    return table;
}

// Finds what a result column stands for, since a WHERE clause can't refer to names given in the
// SELECT list. With "v.total AS imp, v.a * v.b AS prod", imp gives v.total and prod gives (v.a *
// v.b). A column not listed by name, as under *, gives an empty string.
std::string SelectExpression(const std::string& sql, const std::string& fieldName) {
    Scanner sc(sql);
    size_t s = sc.Find("SELECT");
    size_t f = sc.Find("FROM");
    if (s == std::string::npos || f == std::string::npos || f < s) return {};
    std::string list = sql.substr(s + 6, f - (s + 6));
    std::string t = Trimmed(list);
    if (rtl::UpperCase(t.substr(0, 9)) == "DISTINCT ") list = t.substr(9);
    static const std::regex plain(R"(^\s*(([A-Za-z_][A-Za-z0-9_$]*\.)?([A-Za-z_][A-Za-z0-9_$]*))\s*$)");
    // The shortest expression followed by a blank and a last word, with or without AS. It is tried
    // after plain, which takes the items that have no new name.
    static const std::regex renamed(R"(^\s*([\s\S]+?)\s+(?:[Aa][Ss]\s+)?([A-Za-z_][A-Za-z0-9_$]*)\s*$)");
    for (const std::string& item : SplitTopLevel(list)) {
        std::smatch m;
        if (std::regex_match(item, m, plain)) {
            if (rtl::SameText(m[3].str(), fieldName)) return m[1].str();
        } else if (std::regex_match(item, m, renamed)) {
            if (rtl::SameText(m[2].str(), fieldName)) {
                std::string expr = Trimmed(m[1].str());
                // An expression with operators gets parentheses, so the comparison added later
                // applies to all of it.
                return IsPlainIdent(expr) || std::regex_match(expr, plain) ? expr : "(" + expr + ")";
            }
        }
    }
    return {};
}

// Works on a copy of the application's settings, so a format set here affects this builder alone.
// An empty format keeps the application's own.
rtl::TFormatSettings QbeSqlBuilder::DateSettings() const {
    rtl::TFormatSettings fs = rtl::FormatSettings();
    std::string f = Trimmed(FormatoFecha);
    if (!f.empty()) {
        fs.ShortDateFormat = f;
        // The separator is the format's own ("dd-mm-yyyy" reads "31-01-2024").
        for (char c : f)
            if (!std::isalpha(static_cast<unsigned char>(c))) {
                fs.DateSeparator = std::string(1, c);
                break;
            }
    }
    return fs;
}

// Returns a reference into Fields, valid as long as that list isn't changed. Bad never returns, so
// no value is needed after it.
const QbeField& QbeSqlBuilder::FieldOf(const std::string& name) const {
    for (const auto& f : Fields)
        if (rtl::SameText(f.FieldName, name)) return f;
    Bad("El campo '" + name + "' no pertenece a la consulta.");
}

// The SELECT list comes first. For a field it doesn't name, the first table is assumed: with
// "SELECT * FROM ventas v", fecha becomes v.fecha.
std::string QbeSqlBuilder::Qualified(const std::string& fieldName) const {
    std::string expr = SelectExpression(BaseSql, fieldName);
    if (!expr.empty()) return expr;
    std::string alias = FirstTableAlias(BaseSql);
    return alias.empty() ? QuoteIdent(fieldName) : alias + "." + QuoteIdent(fieldName);
}

std::string QbeSqlBuilder::CompanyCondition() const {
    std::string code = Trimmed(Empresa);
    if (code.empty()) return {};
    // At most nine digits, so the number fits a 32-bit long and stol can't overflow. Converting it
    // also normalises it: "007" gives cod_empr = 7.
    static const std::regex digits(R"(^[+-]?[0-9]{1,9}$)");
    if (!std::regex_match(code, digits)) Bad("El código de empresa '" + Empresa + "' no es válido.");
    std::string alias = FirstTableAlias(BaseSql);
    return (alias.empty() ? std::string() : alias + ".") + "cod_empr = " + std::to_string(std::stol(code));
}

// Turns typed text into an SQL literal of the field's type, or throws with a message that names
// the field. Surrounding blanks are removed first, for text too, and an empty value is refused for
// every type.
std::string QbeSqlBuilder::Literal(const QbeField& field, const std::string& raw) const {
    std::string v = Trimmed(raw);
    const std::string& label = field.Label.empty() ? field.FieldName : field.Label;
    if (v.empty()) Bad("El campo " + label + " necesita un valor.");
    if (data::IsIntegerType(field.DataType)) {
        // Eighteen digits fit in 64 bits, so stoll can't overflow; "+0042" becomes 42.
        static const std::regex integer(R"(^[+-]?[0-9]{1,18}$)");
        if (!std::regex_match(v, integer)) Bad("'" + v + "' no es un número entero válido para " + label + ".");
        return std::to_string(std::stoll(v));
    }
    if (data::IsFloatType(field.DataType)) {
        std::string n = v;
        const std::string& dec = rtl::FormatSettings().DecimalSeparator;
        // Only the first decimal separator is replaced. With a comma as separator "2,50" becomes
        // 2.50, while "1,2,3" becomes "1.2,3" and fails the pattern below.
        if (!dec.empty() && dec != ".") {
            size_t p = n.find(dec);
            if (p != std::string::npos) n.replace(p, dec.size(), ".");
        }
        static const std::regex number(R"(^[+-]?([0-9]+(\.[0-9]*)?|\.[0-9]+)$)");
        if (!std::regex_match(n, number)) Bad("'" + v + "' no es un número válido para " + label + ".");
        double d = 0;
        // from_chars doesn't accept a leading plus. It also ignores the locale, which is why the
        // separator was changed to a point before.
        const char* b = n.c_str() + (n[0] == '+' ? 1 : 0);
        auto res = std::from_chars(b, n.c_str() + n.size(), d);
        if (res.ec != std::errc() || !std::isfinite(d)) Bad("'" + v + "' no es un número válido para " + label + ".");
        char out[64];
        // Fifteen significant digits leave out the noise of binary fractions: 2.50 is written as
        // 2.5.
        auto w = std::to_chars(out, out + sizeof out, d, std::chars_format::general, 15);
        return std::string(out, w.ptr);
    }
    if (data::IsDateTimeType(field.DataType)) {
        rtl::TDateTime dt;
        rtl::TFormatSettings fs = DateSettings();
        if (!rtl::TryStrToDateTime(v, dt, fs))
            Bad("'" + v + "' no es una fecha válida para " + label + " (formato " + fs.ShortDateFormat + ").");
        if (field.DataType == data::ftDate) return DateText(dt, true, false);
        if (field.DataType == data::ftTime) return DateText(dt, false, true);
        return DateText(dt, true, true);
    }
    if (field.DataType == data::ftBoolean) {
        std::string u = rtl::AnsiUpperCase(v);
        if (u == "S" || u == "SI" || u == "SÍ" || u == "TRUE" || u == "1" || u == "VERDADERO") return "TRUE";
        if (u == "N" || u == "NO" || u == "FALSE" || u == "0" || u == "FALSO") return "FALSE";
        Bad("'" + v + "' no es un valor lógico válido para " + label + " (S o N).");
    }
    if (v.find('\0') != std::string::npos) Bad("El valor de " + label + " contiene caracteres no válidos.");
    // QuotedStr doubles the quotes inside, so d'or becomes 'd''or' and can't end the literal
    // early.
    return rtl::QuotedStr(v);
}

std::string QbeSqlBuilder::ConditionOf(const QbeCondition& c) const {
    const QbeField& f = FieldOf(c.FieldName);
    const std::string q = Qualified(f.FieldName);
    const bool text = data::IsTextType(f.DataType);
    // Both sides go through UPPER, so text compares without regard to case; doing it on one side
    // only would miss matches.
    const bool upper = SQLUpperCase && text;
    auto lhs = upper ? "UPPER(" + q + ")" : q;
    auto lit = [&](const std::string& v) {
        std::string l = Literal(f, v);
        return upper ? "UPPER(" + l + ")" : l;
    };
    // A date without a time on a date-time field means that whole day.
    const bool dayRange = f.DataType == data::ftDateTime || f.DataType == data::ftTimeStamp;
    auto isDateOnly = [&](const std::string& v) {
        rtl::TDateTime dt;
        return dayRange && rtl::TryStrToDate(Trimmed(v), dt, DateSettings());
    };
    // Midnight of the following day, as dates count in whole days. It serves as an excluded upper
    // bound, so no time of the day falls outside the range.
    auto nextDay = [&](const std::string& v) {
        rtl::TDateTime dt = rtl::StrToDate(Trimmed(v), DateSettings());
        return DateText(rtl::TDateTime(dt.Val + 1.0), true, true);
    };
    switch (c.Operator) {
        case QbeOperator::Equal:
            // With dd-mm-yyyy, 31-01-2024 becomes >= '2024-01-31 00:00:00' AND < '2024-02-01
            // 00:00:00'. A plain equality would match midnight only.
            if (isDateOnly(c.Value)) return "(" + q + " >= " + lit(c.Value) + " AND " + q + " < " + nextDay(c.Value) + ")";
            return lhs + " = " + lit(c.Value);
        case QbeOperator::NotEqual:
            if (isDateOnly(c.Value)) return "(" + q + " < " + lit(c.Value) + " OR " + q + " >= " + nextDay(c.Value) + ")";
            return lhs + " <> " + lit(c.Value);
        // Less, like GreaterEqual below, needs no day range: a date without a time reads as the
        // start of its day, which is already the right limit.
        case QbeOperator::Less: return lhs + " < " + lit(c.Value);
        case QbeOperator::LessEqual:
            if (isDateOnly(c.Value)) return q + " < " + nextDay(c.Value);
            return lhs + " <= " + lit(c.Value);
        case QbeOperator::Greater:
            if (isDateOnly(c.Value)) return q + " >= " + nextDay(c.Value);
            return lhs + " > " + lit(c.Value);
        case QbeOperator::GreaterEqual: return lhs + " >= " + lit(c.Value);
        case QbeOperator::Between: {
            // An upper bound given as a date includes that whole day; one with a time is compared
            // as it stands.
            std::string hi = isDateOnly(c.Value2) ? q + " < " + nextDay(c.Value2) : lhs + " <= " + lit(c.Value2);
            return "(" + lhs + " >= " + lit(c.Value) + " AND " + hi + ")";
        }
        case QbeOperator::InList: {
            std::vector<std::string> items;
            std::string cur;
            // The added semicolon closes the last item, so it needs no step after the loop. Blank
            // items are skipped: "A; ;B" gives two literals. A list with nothing but blanks and
            // semicolons is refused below.
            for (char ch : c.Value + ";") {
                if (ch == ';') {
                    if (!Trimmed(cur).empty()) items.push_back(lit(cur));
                    cur.clear();
                } else {
                    cur += ch;
                }
            }
            if (items.empty()) Bad("El campo " + (f.Label.empty() ? f.FieldName : f.Label) + " necesita un valor.");
            std::string out = lhs + " IN (";
            for (size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + items[i];
            return out + ")";
        }
        case QbeOperator::BeginsWith: {
            if (!text) Bad("El operador 'comienza con' solo aplica a campos de texto (" + f.Label + ").");
            std::string v = Trimmed(c.Value);
            if (v.empty()) Bad("El campo " + (f.Label.empty() ? f.FieldName : f.Label) + " necesita un valor.");
            std::string esc;
            for (char ch : v) {
                // Characters with a meaning in LIKE are escaped, so they match themselves: 50% is
                // searched as 50\%%, where only the last % is a wildcard. The backslash is escaped
                // too, as it is the escape character named in the ESCAPE clause.
                if (ch == '\\' || ch == '%' || ch == '_') esc += '\\';
                esc += ch;
            }
            std::string l = rtl::QuotedStr(esc + "%");
            if (upper) l = "UPPER(" + l + ")";
            return lhs + " LIKE " + l + " ESCAPE '\\'";
        }
    }
    // Reached only with an operator value outside the cases above, since each case returns or
    // throws; the condition then restricts nothing.
    return "1=1";
}

// AllRows drops the user's conditions but not the company's. With neither, the result is 1=1, so
// the caller always has a condition to place.
std::string QbeSqlBuilder::ConditionText(const QbeRequest& request) const {
    std::string company = CompanyCondition();
    std::string user;
    if (!request.AllRows) {
        for (size_t i = 0; i < request.Conditions.size(); ++i) {
            const auto& c = request.Conditions[i];
            std::string one = ConditionOf(c);
            if (i > 0) user += c.OrWithPrevious ? " OR " : " AND ";
            user += one;
        }
    }
    // Without these parentheses "company AND a OR b" would also return rows of other companies
    // that meet b. Inside them AND still binds before OR: "a OR b AND c" reads as a OR (b AND c).
    if (!user.empty() && request.Conditions.size() > 1) user = "(" + user + ")";
    if (company.empty()) return user.empty() ? "1=1" : user;
    return user.empty() ? company : company + " AND " + user;
}

// Puts the statement together again with the conditions joined by AND. Empty conditions are
// skipped, so callers can pass the company's without testing it. A given orderBy, without its
// keywords, replaces the base ordering; an empty one keeps it.
std::string QbeSqlBuilder::Compose(const std::vector<std::string>& conditions, const std::string& orderBy) const {
    SqlParts p = SplitSql(BaseSql);
    std::string where;
    // The base condition may contain an OR, which must not reach past the conditions added after
    // it.
    if (!p.Where.empty()) where = "(" + p.Where + ")";
    for (const auto& c : conditions) {
        if (c.empty()) continue;
        where += (where.empty() ? "" : " AND ") + c;
    }
    std::string out = p.Head + " ";
    if (!where.empty()) out += "WHERE " + where + " ";
    if (!p.GroupBy.empty()) out += p.GroupBy + " ";
    std::string order = orderBy.empty() ? p.OrderBy : "ORDER BY " + orderBy;
    if (!order.empty()) out += order + " ";
    return out;
}

std::string QbeSqlBuilder::BuildSelection(const QbeRequest& request) const {
    std::string conditions = ConditionText(request);
    std::string order;
    for (const auto& o : request.Order) {
        const QbeField& f = FieldOf(o.FieldName);
        // The entries keep the order of the request, the first being the main key: "v.fecha DESC,
        // v.total".
        order += (order.empty() ? "" : ", ") + Qualified(f.FieldName) + (o.Descending ? " DESC" : "");
    }
    return Compose({conditions}, order);
}

// Accepts a bare condition, one that starts with AND or WHERE, or an ORDER BY clause. Empty text
// returns the base statement, with the company condition if there is one.
std::string QbeSqlBuilder::BuildAppended(const std::string& text) const {
    std::string t = Trimmed(text);
    std::string company = CompanyCondition();
    if (t.empty()) return company.empty() ? BaseSql : Compose({company}, "");
    std::string upper = rtl::UpperCase(t);
    auto startsWithWord = [&](const char* w) {
        size_t n = std::char_traits<char>::length(w);
        // The word has to end here, so a column such as ANDEN isn't cut down to EN.
        return upper.compare(0, n, w) == 0 && (upper.size() == n || !IsWordChar(upper[n]));
    };
    if (startsWithWord("ORDER")) {
        Scanner sc(t);
        size_t o = sc.Find("ORDER", 0, "BY");
        // Only an ORDER followed by BY at the very start is an ordering; otherwise the text is
        // handled as a condition below.
        if (o == 0) {
            // Just blanks lie between the two words and ORDER has no BY in it, so the first match
            // is the keyword. Compose writes ORDER BY itself, hence only the rest is passed.
            size_t by = rtl::UpperCase(t).find("BY");
            return Compose({company}, Trimmed(t.substr(by + 2)));
        }
    }
    std::string condition = t;
    if (startsWithWord("AND")) condition = Trimmed(t.substr(3));
    else if (startsWithWord("WHERE")) condition = Trimmed(t.substr(5));
    // Beside other conditions the program's text keeps its own precedence.
    if (!company.empty() || !SplitSql(BaseSql).Where.empty()) condition = "(" + condition + ")";
    return Compose({company, condition}, "");
}

}  // namespace suite
