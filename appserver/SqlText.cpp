/*
 * Scans SQL text one character at a time without building a syntax tree. ParseParameters and
 * IsSingleSelect both rely on SkipInert to jump over quoted runs and comments, so a colon or
 * semicolon inside one is never taken for syntax. The first copies such runs unchanged while
 * numbering parameters; the second steps past them looking for a statement end. Nothing is kept
 * between calls.
 */
#include "appserver/SqlText.h"

#include <cctype>
#include <unordered_map>

namespace appserver {

namespace {

// The cast matters: the cctype functions are undefined for negative values, which a plain char can
// hold for non-ASCII bytes.
bool IsNameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Length of the quoted run or comment starting at i, or 0 when none starts there.
size_t SkipInert(const std::string& s, size_t i) {
    const char c = s[i];
    if (c == '\'' || c == '"') {
        size_t j = i + 1;
        while (j < s.size()) {
            if (s[j] == c) {
                // For 'a''b' the scan jumps from index 2 to 4 and returns 6, the whole literal.
                if (j + 1 < s.size() && s[j + 1] == c) {  // doubled quote stays inside
                    j += 2;
                    continue;
                }
                return j + 1 - i;
            }
            ++j;
        }
        return s.size() - i;  // unterminated: the rest of the text is inert
    }
    if (c == '-' && i + 1 < s.size() && s[i + 1] == '-') {
        size_t j = s.find('\n', i);
        return (j == std::string::npos ? s.size() : j + 1) - i;
    }
    if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
        size_t j = s.find("*/", i + 2);
        return (j == std::string::npos ? s.size() : j + 2) - i;
    }
    return 0;
}

}  // namespace

bool SameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    // ASCII only, whatever the process locale.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

ParsedSql ParseParameters(const std::string& sql, PlaceholderStyle style) {
    ParsedSql out;
    out.Text.reserve(sql.size());
    // Placeholder number by lower-case name: a text may hold many thousands.
    std::unordered_map<std::string, size_t> numbers;
    std::string key;
    size_t i = 0;
    while (i < sql.size()) {
        if (size_t n = SkipInert(sql, i)) {
            out.Text.append(sql, i, n);
            i += n;
            continue;
        }
        const char c = sql[i];
        // Both colons are consumed together; otherwise the second one in "x::date" would start a
        // parameter named date.
        if (c == ':' && i + 1 < sql.size() && sql[i + 1] == ':') {
            out.Text.append("::");
            i += 2;
            continue;
        }
        if (c == ':' && i + 1 < sql.size() && IsNameStart(sql[i + 1])) {
            size_t j = i + 1;
            while (j < sql.size() && IsNameChar(sql[j])) ++j;
            key.assign(sql, i + 1, j - i - 1);
            for (char& k : key)
                if (k >= 'A' && k <= 'Z') k = static_cast<char>(k - 'A' + 'a');
            // A repeated name keeps its first number: ":Id, :other, :ID" becomes "?1, ?2, ?1" for
            // SQLite, with Names holding Id and other as first spelled.
            auto [it, added] = numbers.try_emplace(key, out.Names.size() + 1);
            if (added) out.Names.push_back(sql.substr(i + 1, j - i - 1));
            out.Text += style == PlaceholderStyle::Sqlite ? '?' : '$';
            out.Text += std::to_string(it->second);
            i = j;
            continue;
        }
        out.Text += c;
        ++i;
    }
    return out;
}

bool IsSingleSelect(const std::string& sql) {
    // First word, past blanks and comments.
    size_t i = 0;
    // Quoted text is content here, so SkipInert is asked only at a dash or slash.
    auto skipBlank = [&](size_t k) {
        while (k < sql.size()) {
            if (std::isspace(static_cast<unsigned char>(sql[k]))) {
                ++k;
            } else if ((sql[k] == '-' || sql[k] == '/') && SkipInert(sql, k)) {
                k += SkipInert(sql, k);
            } else {
                break;
            }
        }
        return k;
    };
    i = skipBlank(0);
    static const std::string kSelect = "select";
    // skipBlank never passes the end, so the subtraction cannot wrap; empty or comment-only text
    // fails here.
    if (sql.size() - i < kSelect.size() || !SameName(sql.substr(i, kSelect.size()), kSelect)) return false;
    // Rejects a longer word such as "selection", while "select*" passes.
    if (i + kSelect.size() < sql.size() && IsNameChar(sql[i + kSelect.size()])) return false;
    // No second statement: after a ";" outside quotes only blanks and comments.
    for (size_t k = i; k < sql.size();) {
        if (size_t n = SkipInert(sql, k)) {
            k += n;
            continue;
        }
        if (sql[k] == ';') {
            size_t rest = k + 1;
            // Repeated semicolons count as trailing: "select 1;; -- end" passes, "select 1; select
            // 2" does not.
            while (true) {
                rest = skipBlank(rest);
                if (rest < sql.size() && sql[rest] == ';') {
                    ++rest;
                    continue;
                }
                break;
            }
            return rest >= sql.size();
        }
        ++k;
    }
    return true;
}

}  // namespace appserver
