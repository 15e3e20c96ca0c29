#pragma once
// Date-times as the databases keep them: 'YYYY-MM-DD HH:MM:SS' text in SQLite,
// the same text form on the PostgreSQL wire (timestamp columns).
#include <string>

#include "platform/rtl/DateTime.h"

namespace appserver {

// Rounded to the nearest second.
std::string DateTimeToSql(rtl::TDateTime value);
// Accepts "YYYY-MM-DD", "YYYY-MM-DD HH:MM[:SS[.fraction]]" (or a "T" between
// date and time). False for anything else or an impossible date or time.
bool SqlToDateTime(const std::string& text, rtl::TDateTime& out);
// Days since 30 December 1899 of a calendar date (no range check).
double DaysFromCivil(int year, int month, int day);
void CivilFromDays(long long days, int& year, int& month, int& day);

}  // namespace appserver
