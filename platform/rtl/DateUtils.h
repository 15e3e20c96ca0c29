#pragma once
// Reading and writing date-times as texts, with the format settings of the
// process or with settings passed in.
#include <string>

#include "platform/rtl/DateTime.h"
#include "platform/rtl/FormatSettings.h"

namespace rtl {

// Reads a date in the order of day, month and year that the short date
// format gives ("dd/MM/yyyy": day first), separated by the date separator
// (or by the separator the short date format itself writes). Day and month
// take one or two digits, the year up to four; a year of one or two digits
// is placed by the two-digit-year window; a missing year is the current
// year. An impossible date (31 February, day 0) fails.
// StrToDate raises EConvertError "'<text>' is not a valid date".
TDateTime StrToDate(const std::string& text);
TDateTime StrToDate(const std::string& text, const TFormatSettings& fs);
bool TryStrToDate(const std::string& text, TDateTime& out);
bool TryStrToDate(const std::string& text, TDateTime& out, const TFormatSettings& fs);

// A date, optionally followed by a time ("hh:nn[:ss[.zzz]]", with AM/PM),
// or a time alone. EConvertError "'<text>' is not a valid date and time".
TDateTime StrToDateTime(const std::string& text);
TDateTime StrToDateTime(const std::string& text, const TFormatSettings& fs);
bool TryStrToDateTime(const std::string& text, TDateTime& out);
bool TryStrToDateTime(const std::string& text, TDateTime& out, const TFormatSettings& fs);

// EConvertError "'<text>' is not a valid time".
TDateTime StrToTime(const std::string& text);
TDateTime StrToTime(const std::string& text, const TFormatSettings& fs);
bool TryStrToTime(const std::string& text, TDateTime& out);
bool TryStrToTime(const std::string& text, TDateTime& out, const TFormatSettings& fs);

// Format letters (case-insensitive): c, d, dd, ddd, dddd, ddddd (short
// date), dddddd (long date), m, mm, mmm, mmmm (minutes right after an hour),
// yy, yyyy, h, hh, n, nn, s, ss, z, zzz, t (short time), tt (long time),
// am/pm, a/p, ampm; "/" and ":" are the settings' date and time separators;
// texts in double or single quotes are copied as they stand.
std::string FormatDateTime(const std::string& format, TDateTime dt);
std::string FormatDateTime(const std::string& format, TDateTime dt, const TFormatSettings& fs);

std::string DateToStr(TDateTime dt);  // the short date format
std::string DateToStr(TDateTime dt, const TFormatSettings& fs);
std::string TimeToStr(TDateTime dt);  // the long time format
std::string TimeToStr(TDateTime dt, const TFormatSettings& fs);
// The short date, then a blank and the long time when the time of day is
// not midnight.
std::string DateTimeToStr(TDateTime dt);
std::string DateTimeToStr(TDateTime dt, const TFormatSettings& fs);

// 1 = Sunday .. 7 = Saturday.
int DayOfWeek(TDateTime dt);
// Whole calendar months forward or back, the day limited to the month.
TDateTime IncMonth(TDateTime dt, int months);

}  // namespace rtl
