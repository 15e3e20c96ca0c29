#include "platform/rtl/IniFiles.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FileText.h"
#include "platform/rtl/SysUtils.h"

namespace rtl {

namespace {

// The file as lines, with what the profile rules need to find things.
struct IniText {
    std::vector<std::string> lines;
    std::string lineBreak = "\n";
    bool bom = false;

    static bool IsSection(const std::string& line, std::string* name) {
        std::string t = Trim(line);
        if (t.size() < 2 || t.front() != '[') return false;
        size_t close = t.find(']');
        if (close == std::string::npos) return false;
        if (name) *name = Trim(t.substr(1, close - 1));
        return true;
    }

    // Key and value of a "key=value" line; comments and other lines give false.
    static bool IsKey(const std::string& line, std::string& key, std::string& value) {
        std::string t = TrimLeft(line);
        if (t.empty() || t[0] == ';' || t[0] == '[') return false;
        size_t eq = t.find('=');
        if (eq == std::string::npos) return false;
        key = Trim(t.substr(0, eq));
        value = Trim(t.substr(eq + 1));
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
            value = value.substr(1, value.size() - 2);
        }
        return !key.empty();
    }

    // [first line after the header, end) of the first section of that name;
    // header = -1 when absent.
    void Find(const std::string& section, int& header, int& end) const {
        header = -1;
        end = -1;
        const int n = static_cast<int>(lines.size());
        for (int i = 0; i < n; ++i) {
            std::string name;
            if (!IsSection(lines[static_cast<size_t>(i)], &name)) continue;
            if (header >= 0) {
                end = i;
                return;
            }
            if (AnsiSameText(name, section)) header = i;
        }
        if (header >= 0) end = n;
    }

    int FindKey(int header, int end, const std::string& ident) const {
        for (int i = header + 1; i < end; ++i) {
            std::string k, v;
            if (IsKey(lines[static_cast<size_t>(i)], k, v) && AnsiSameText(k, ident)) return i;
        }
        return -1;
    }

    std::string Join() const {
        std::string out = bom ? "\xEF\xBB\xBF" : "";
        for (const std::string& l : lines) out += l + lineBreak;
        return out;
    }
};

// A missing file reads as empty; any other read failure is reported.
bool Load(const std::string& path, IniText& ini) {
    std::string content;
    if (!detail::ReadWholeFile(path, content)) return errno == ENOENT;
    if (content.rfind("\xEF\xBB\xBF", 0) == 0) {
        ini.bom = true;
        content.erase(0, 3);
    }
    if (content.find("\r\n") != std::string::npos) ini.lineBreak = "\r\n";
    TStringList l;
    l.SetText(content);
    ini.lines = l.Items();
    return true;
}

[[noreturn]] void WriteFailed(const std::string& path) {
    throw EIniFileException("Unable to write to " + path);
}

void Save(const std::string& path, const IniText& ini) {
    if (!detail::ReplaceFile(path, ini.Join())) WriteFailed(path);
}

}  // namespace

std::string TIniFile::ReadString(const std::string& section, const std::string& ident,
                                 const std::string& defaultValue) const {
    IniText ini;
    if (!Load(fileName_, ini)) return defaultValue;
    int header, end;
    ini.Find(section, header, end);
    if (header < 0) return defaultValue;
    int i = ini.FindKey(header, end, ident);
    if (i < 0) return defaultValue;
    std::string k, v;
    IniText::IsKey(ini.lines[static_cast<size_t>(i)], k, v);
    return v;
}

int TIniFile::ReadInteger(const std::string& section, const std::string& ident, int defaultValue) const {
    std::string s = ReadString(section, ident, "");
    return s.empty() ? defaultValue : StrToIntDef(s, defaultValue);
}

bool TIniFile::ReadBool(const std::string& section, const std::string& ident, bool defaultValue) const {
    return ReadInteger(section, ident, defaultValue ? 1 : 0) != 0;
}

void TIniFile::WriteString(const std::string& section, const std::string& ident, const std::string& value) {
    // A key or section that would not read back as itself is refused rather
    // than written as something else.
    if (ident.empty() || Trim(ident) != ident || ident.find('=') != std::string::npos ||
        ident.find_first_of("\r\n") != std::string::npos || section.find_first_of("]\r\n") != std::string::npos ||
        value.find_first_of("\r\n") != std::string::npos) {
        WriteFailed(fileName_);
    }
    IniText ini;
    if (!Load(fileName_, ini)) WriteFailed(fileName_);
    int header, end;
    ini.Find(section, header, end);
    const std::string line = ident + "=" + value;
    if (header < 0) {
        ini.lines.push_back("[" + section + "]");
        ini.lines.push_back(line);
    } else {
        int i = ini.FindKey(header, end, ident);
        if (i >= 0) {
            // Keep the key as the file spells it.
            std::string k, v;
            IniText::IsKey(ini.lines[static_cast<size_t>(i)], k, v);
            ini.lines[static_cast<size_t>(i)] = k + "=" + value;
        } else {
            int at = end;
            while (at > header + 1 && Trim(ini.lines[static_cast<size_t>(at - 1)]).empty()) --at;
            ini.lines.insert(ini.lines.begin() + at, line);
        }
    }
    Save(fileName_, ini);
}

void TIniFile::WriteInteger(const std::string& section, const std::string& ident, int value) {
    WriteString(section, ident, std::to_string(value));
}

void TIniFile::WriteBool(const std::string& section, const std::string& ident, bool value) {
    WriteString(section, ident, value ? "1" : "0");
}

bool TIniFile::SectionExists(const std::string& section) const {
    IniText ini;
    if (!Load(fileName_, ini)) return false;
    int header, end;
    ini.Find(section, header, end);
    return header >= 0;
}

bool TIniFile::ValueExists(const std::string& section, const std::string& ident) const {
    IniText ini;
    if (!Load(fileName_, ini)) return false;
    int header, end;
    ini.Find(section, header, end);
    return header >= 0 && ini.FindKey(header, end, ident) >= 0;
}

void TIniFile::ReadSection(const std::string& section, TStringList& keys) const {
    keys.Clear();
    IniText ini;
    if (!Load(fileName_, ini)) return;
    int header, end;
    ini.Find(section, header, end);
    for (int i = header + 1; header >= 0 && i < end; ++i) {
        std::string k, v;
        if (IniText::IsKey(ini.lines[static_cast<size_t>(i)], k, v)) keys.Add(k);
    }
}

void TIniFile::ReadSections(TStringList& sections) const {
    sections.Clear();
    IniText ini;
    if (!Load(fileName_, ini)) return;
    for (const std::string& l : ini.lines) {
        std::string name;
        if (IniText::IsSection(l, &name) && sections.IndexOf(name) < 0) sections.Add(name);
    }
}

void TIniFile::ReadSectionValues(const std::string& section, TStringList& lines) const {
    lines.Clear();
    IniText ini;
    if (!Load(fileName_, ini)) return;
    int header, end;
    ini.Find(section, header, end);
    for (int i = header + 1; header >= 0 && i < end; ++i) {
        std::string k, v;
        if (IniText::IsKey(ini.lines[static_cast<size_t>(i)], k, v)) lines.Add(k + "=" + v);
    }
}

void TIniFile::EraseSection(const std::string& section) {
    IniText ini;
    if (!Load(fileName_, ini)) WriteFailed(fileName_);
    int header, end;
    ini.Find(section, header, end);
    if (header < 0) return;
    ini.lines.erase(ini.lines.begin() + header, ini.lines.begin() + end);
    Save(fileName_, ini);
}

void TIniFile::DeleteKey(const std::string& section, const std::string& ident) {
    IniText ini;
    if (!Load(fileName_, ini)) WriteFailed(fileName_);
    int header, end;
    ini.Find(section, header, end);
    if (header < 0) return;
    int i = ini.FindKey(header, end, ident);
    if (i < 0) return;
    ini.lines.erase(ini.lines.begin() + i);
    Save(fileName_, ini);
}

}  // namespace rtl
