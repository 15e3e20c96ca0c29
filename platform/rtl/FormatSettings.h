#pragma once
// Format settings: how dates, times and numbers are written and read.
// The process has one set (FormatSettings()), taken from the process locale
// at first use; every formatting routine also has an overload that takes a
// set explicitly, so that tests and server threads can pass their own.
#include <array>
#include <string>

namespace rtl {

struct TFormatSettings {
    // Separators are UTF-8 texts (normally one character each).
    std::string DateSeparator = "/";
    std::string TimeSeparator = ":";
    std::string ThousandSeparator = ",";
    std::string DecimalSeparator = ".";
    std::string ShortDateFormat = "dd/MM/yyyy";
    std::string LongDateFormat = "dddd, mmmm d, yyyy";
    std::string ShortTimeFormat = "hh:nn";
    std::string LongTimeFormat = "hh:nn:ss";
    std::string TimeAMString = "AM";
    std::string TimePMString = "PM";
    // A two-digit year is placed in the century window ending this many
    // years before the current year (0: always the current century).
    int TwoDigitYearCenturyWindow = 50;
    std::array<std::string, 12> ShortMonthNames{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::array<std::string, 12> LongMonthNames{"January", "February", "March",     "April",
                                               "May",     "June",     "July",      "August",
                                               "September", "October", "November", "December"};
    // Sunday first, as the platform numbers week days.
    std::array<std::string, 7> ShortDayNames{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    std::array<std::string, 7> LongDayNames{"Sunday",   "Monday", "Tuesday", "Wednesday",
                                            "Thursday", "Friday", "Saturday"};

    // The fallback used for the C/POSIX locale: "dd/MM/yyyy", "/",
    // "hh:nn:ss", ",", "." and English names.
    static TFormatSettings Defaults() { return TFormatSettings(); }
};

// The process-wide settings. Changing a member changes every later
// formatting and parsing that does not pass its own settings.
TFormatSettings& FormatSettings();

// Settings built from a named locale ("" = the process environment's locale,
// as LANG/LC_ALL say). An unknown locale or the C/POSIX locale gives the
// fallback defaults.
TFormatSettings GetLocaleFormatSettings(const std::string& localeName = "");

// Whether the process settings follow the system: while on (the default),
// SystemSettingsChanged() reloads them from the locale. The start-up turns
// it off once the server's short date format is in force, so a later change
// of the workstation's regional settings leaves that format in place.
void SetUpdateFormatSettings(bool follow);
bool UpdateFormatSettings();

// Called when the system reports changed regional settings (the UI layer
// calls it on a locale change); reloads the process settings unless the
// switch above is off. Returns whether it reloaded.
bool SystemSettingsChanged();

}  // namespace rtl
