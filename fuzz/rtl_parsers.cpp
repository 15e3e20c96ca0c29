// The runtime's number and date parsers, and the format patterns, on any text
// under a few format settings: the Try forms and the raising forms agree, and
// nothing else than a conversion error comes out.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/SysUtils.h"

namespace {

// Picks the settings from the input's first byte by its remainder modulo 4, with remainder 0
// leaving the defaults as they are. A byte of 49 gives 49 % 4 = 1, the comma-decimal settings.
rtl::TFormatSettings Settings(uint8_t pick) {
    rtl::TFormatSettings fs = rtl::TFormatSettings::Defaults();
    switch (pick % 4) {
        case 1:  // the suite's Spanish settings
            fs.DecimalSeparator = ",";
            fs.ThousandSeparator = ".";
            fs.ShortDateFormat = "dd/MM/yyyy";
            break;
        case 2:
            fs.DateSeparator = "-";
            fs.ShortDateFormat = "yyyy-MM-dd";
            fs.TimeSeparator = ".";
            break;
        case 3:
            fs.ShortDateFormat = "M/d/yy";
            fs.TwoDigitYearCenturyWindow = 0;
            break;
        default:
            break;
    }
    return fs;
}

// A plain == would report two NaN results as a disagreement, since NaN equals nothing, itself
// included.
bool Same(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// Runs both forms of one parser on the same text and compares the outcomes. The Try form goes
// first and its answer is kept in ok; the raising form then has to return if ok is true and throw
// if it is false.
template <class T, class Try, class Raise>
void Agree(const std::string& text, Try tryParse, Raise raise, const char* what) {
    // Value-initialised, so a holds a defined value even when the Try form refuses the text and
    // leaves it alone.
    T a{};
    const bool ok = tryParse(text, a);
    try {
        T b = raise(text);
        fuzz::Check(ok, std::string(what) + ": raising form accepts what the Try form refuses: " + text);
        // Reached when both forms accepted the text. Going through double lets one comparison
        // serve the integer, float and date types.
        fuzz::Check(Same(static_cast<double>(a), static_cast<double>(b)), std::string(what) + ": forms disagree: " + text);
    } catch (const rtl::EConvertError&) {
        // Only EConvertError counts as a refusal. An exception of an unrelated type passes through
        // here and out of the entry point, which stops the fuzzer and so reports it.
        fuzz::Check(!ok, std::string(what) + ": Try form accepts what the raising form refuses: " + text);
    }
}

}  // namespace

// The first byte chooses the settings and the rest is the text, so the input "13,5" (first byte
// 49) parses "3,5" with a decimal comma.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An empty input has no byte to choose settings with, and data[0] below would read past its
    // end.
    if (size == 0) return 0;
    const rtl::TFormatSettings fs = Settings(data[0]);
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);

    // The two integer parsers take no settings; the float and date ones below capture fs, so that
    // both of their forms work under the same settings.
    Agree<int32_t>(text, [](const std::string& t, int32_t& v) { return rtl::TryStrToInt(t, v); },
                   [](const std::string& t) { return rtl::StrToInt(t); }, "StrToInt");
    Agree<int64_t>(text, [](const std::string& t, int64_t& v) { return rtl::TryStrToInt64(t, v); },
                   [](const std::string& t) { return rtl::StrToInt64(t); }, "StrToInt64");
    Agree<double>(text, [&](const std::string& t, double& v) { return rtl::TryStrToFloat(t, v, fs); },
                  [&](const std::string& t) { return rtl::StrToFloat(t, fs); }, "StrToFloat");
    Agree<rtl::TDateTime>(text, [&](const std::string& t, rtl::TDateTime& v) { return rtl::TryStrToDate(t, v, fs); },
                          [&](const std::string& t) { return rtl::StrToDate(t, fs); }, "StrToDate");
    Agree<rtl::TDateTime>(text,
                          [&](const std::string& t, rtl::TDateTime& v) { return rtl::TryStrToDateTime(t, v, fs); },
                          [&](const std::string& t) { return rtl::StrToDateTime(t, fs); }, "StrToDateTime");
    Agree<rtl::TDateTime>(text, [&](const std::string& t, rtl::TDateTime& v) { return rtl::TryStrToTime(t, v, fs); },
                          [&](const std::string& t) { return rtl::StrToTime(t, fs); }, "StrToTime");
    // No raising form is compared here: the call just has to return without throwing.
    bool b = false;
    (void)rtl::TryStrToBool(text, b);

    // The text as a format pattern, over a few values.
    if (text.size() <= 256) {
        // Patterns over 256 bytes are skipped. The values cover zero, a negative with a fraction,
        // a huge magnitude and NaN. A bad pattern may raise any rtl::Exception, a wider allowance
        // than the one in Agree.
        for (double v : {0.0, -1234567.891, 1e300, std::nan("")}) {
            try {
                (void)rtl::FormatFloat(text, v, fs);
            } catch (const rtl::Exception&) {
            }
        }
        // The values include a negative one and one whose fraction lies just under the next whole
        // number, where rounding could carry over.
        for (double d : {0.0, 45292.5, -693593.0, 2958465.99999}) {
            try {
                (void)rtl::FormatDateTime(text, d, fs);
            } catch (const rtl::Exception&) {
            }
        }
    }
    return 0;
}
