#pragma once
// General routines of the module: calendar arithmetic on dates.
#include <cstdint>

#include "platform/rtl/DateTime.h"

// A date from a year, month and day that may lie outside the calendar: the
// month carries into the year (13 is January of the next year, 0 December of
// the previous one) and a day past the end of the month is limited to it in
// February (29 or 28) and in the 30-day months. A day of 0 or above 31, or a
// year outside 1..9999, raises the date-encoding EConvertError.
rtl::TDateTime ArmarFecha(uint16_t year, int16_t month, uint16_t day);

// The Gregorian rule.
bool EsBisiesto(uint16_t year);

// Moves a date by whole units: "A" or "Y" years, "M" months (both at
// midnight, the day limited to the month), "D" days, "S" weeks (both keeping
// the time of day); the letter in either case. With extraDay one day is
// added first. Any other unit raises "Unidad de Tiempo inválida para la
// función SumaAFecha".
rtl::TDateTime SumaAFecha(int16_t count, char unit, rtl::TDateTime date, bool extraDay);

// First and last day of the date's month, at midnight.
rtl::TDateTime PrimerDiaDelMes(rtl::TDateTime date);
rtl::TDateTime UltimoDiaDelMes(rtl::TDateTime date);
