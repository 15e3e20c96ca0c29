#include "platform/rtl/FormatSettings.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace rtl {

namespace {

std::atomic<bool> gFollowSystem{true};

std::string EnvLocale(const char* category) {
    for (const char* name : {"LC_ALL", category, "LANG"}) {
        const char* v = std::getenv(name);
        if (v && *v) return v;
    }
    return "C";
}

bool IsCLocale(const std::string& name) {
    return name.empty() || name == "C" || name == "POSIX" || name.rfind("C.", 0) == 0;
}

// The locale's texts come in its own code set; ours are UTF-8.
std::string ToUtf8(const char* text, const std::string& codeset) {
    if (!text) return {};
    std::string in(text);
    if (codeset.empty() || codeset == "UTF-8" || codeset == "utf8" || codeset == "ANSI_X3.4-1968") return in;
    iconv_t cd = iconv_open("UTF-8", codeset.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return in;
    std::string out(in.size() * 4 + 4, '\0');
    char* src = in.data();
    size_t srcLeft = in.size();
    char* dst = out.data();
    size_t dstLeft = out.size();
    size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    iconv_close(cd);
    if (rc == static_cast<size_t>(-1)) return in;
    out.resize(out.size() - dstLeft);
    return out;
}

// Turns a C library date/time pattern (%d/%m/%Y) into the platform's format
// letters (dd/MM/yyyy). The first literal between two fields is reported as
// the separator.
std::string FromStrftime(const std::string& pattern, std::string* separator) {
    std::string out;
    for (size_t i = 0; i < pattern.size(); ++i) {
        char c = pattern[i];
        if (c != '%' || i + 1 >= pattern.size()) {
            if (separator && separator->empty() && !out.empty() && c != ' ') *separator = std::string(1, c);
            if (c == '\'' || c == '"') {
                out += '"';
                out += c;
                out += '"';
            } else {
                out += c;
            }
            continue;
        }
        char f = pattern[++i];
        while ((f == 'E' || f == 'O' || f == '-' || f == '_' || f == '0') && i + 1 < pattern.size()) f = pattern[++i];
        switch (f) {
            case 'd': out += "dd"; break;
            case 'e': out += "d"; break;
            case 'm': out += "MM"; break;
            case 'Y': out += "yyyy"; break;
            case 'y': out += "yy"; break;
            case 'b': case 'h': out += "mmm"; break;
            case 'B': out += "mmmm"; break;
            case 'a': out += "ddd"; break;
            case 'A': out += "dddd"; break;
            case 'H': case 'I': out += "hh"; break;
            case 'k': case 'l': out += "h"; break;
            case 'M': out += "nn"; break;
            case 'S': out += "ss"; break;
            case 'p': out += "AMPM"; break;
            case 'T': out += "hh:nn:ss"; break;
            case 'R': out += "hh:nn"; break;
            case 'r': out += "hh:nn:ss AMPM"; break;
            case 'D': out += "MM/dd/yy"; break;
            case 'F': out += "yyyy-MM-dd"; break;
            case '%': out += '%'; break;
            default: break;  // fields the platform's formats cannot say
        }
    }
    return out;
}

}  // namespace

TFormatSettings GetLocaleFormatSettings(const std::string& localeName) {
    TFormatSettings fs = TFormatSettings::Defaults();
    const std::string timeName = localeName.empty() ? EnvLocale("LC_TIME") : localeName;
    const std::string numName = localeName.empty() ? EnvLocale("LC_NUMERIC") : localeName;

    if (!IsCLocale(timeName)) {
        locale_t loc = newlocale(LC_TIME_MASK | LC_CTYPE_MASK, timeName.c_str(), static_cast<locale_t>(0));
        if (loc) {
            const std::string codeset = nl_langinfo_l(CODESET, loc);
            auto text = [&](nl_item item) { return ToUtf8(nl_langinfo_l(item, loc), codeset); };
            std::string sep;
            std::string shortDate = FromStrftime(text(D_FMT), &sep);
            if (!shortDate.empty()) {
                fs.ShortDateFormat = shortDate;
                if (!sep.empty()) fs.DateSeparator = sep;
            }
            std::string tsep;
            std::string longTime = FromStrftime(text(T_FMT), &tsep);
            if (!longTime.empty()) {
                fs.LongTimeFormat = longTime;
                if (!tsep.empty()) fs.TimeSeparator = tsep;
                auto secs = longTime.find(fs.TimeSeparator + "ss");
                fs.ShortTimeFormat = secs == std::string::npos ? longTime : longTime.substr(0, secs) + longTime.substr(secs + 2 + fs.TimeSeparator.size());
            }
            for (int i = 0; i < 12; ++i) {
                std::string s = text(static_cast<nl_item>(ABMON_1 + i));
                std::string l = text(static_cast<nl_item>(MON_1 + i));
                if (!s.empty()) fs.ShortMonthNames[i] = s;
                if (!l.empty()) fs.LongMonthNames[i] = l;
            }
            for (int i = 0; i < 7; ++i) {
                std::string s = text(static_cast<nl_item>(ABDAY_1 + i));
                std::string l = text(static_cast<nl_item>(DAY_1 + i));
                if (!s.empty()) fs.ShortDayNames[i] = s;
                if (!l.empty()) fs.LongDayNames[i] = l;
            }
            std::string am = text(AM_STR), pm = text(PM_STR);
            if (!am.empty()) fs.TimeAMString = am;
            if (!pm.empty()) fs.TimePMString = pm;
            freelocale(loc);
        }
    }

    if (!IsCLocale(numName)) {
        locale_t loc = newlocale(LC_NUMERIC_MASK | LC_CTYPE_MASK, numName.c_str(), static_cast<locale_t>(0));
        if (loc) {
            const std::string codeset = nl_langinfo_l(CODESET, loc);
            std::string dec = ToUtf8(nl_langinfo_l(RADIXCHAR, loc), codeset);
            std::string thou = ToUtf8(nl_langinfo_l(THOUSEP, loc), codeset);
            if (!dec.empty()) fs.DecimalSeparator = dec;
            if (thou.empty() || thou == fs.DecimalSeparator) thou = fs.DecimalSeparator == "," ? "." : ",";
            fs.ThousandSeparator = thou;
            freelocale(loc);
        }
    }
    return fs;
}

TFormatSettings& FormatSettings() {
    static TFormatSettings settings = GetLocaleFormatSettings("");
    return settings;
}

void SetUpdateFormatSettings(bool follow) {
    gFollowSystem.store(follow);
}

bool UpdateFormatSettings() {
    return gFollowSystem.load();
}

bool SystemSettingsChanged() {
    if (!gFollowSystem.load()) return false;
    FormatSettings() = GetLocaleFormatSettings("");
    return true;
}

}  // namespace rtl
