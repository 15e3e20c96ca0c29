#pragma once
// General routines of the module: calendar arithmetic on dates, and the
// opening of a parameterised remote dataset with an ordered list of values.
#include <cstdint>
#include <vector>

#include "platform/data/ClientDataSet.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Variant.h"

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

// Whether the open dataset already holds these values: false for an empty
// list or at the first empty or null value or the first parameter (by
// position) whose value differs by variant equality; parameters beyond the
// values are not compared. A value beyond the parameter list raises the
// list's index error.
bool ParametrosIguales(data::TClientDataSet& dataSet, const std::vector<rtl::Variant>& values);

// Binds the values to the dataset's parameters by position and opens it,
// ending on its first row. When the dataset is open with equal values
// (ParametrosIguales) no request is sent. An empty or null value leaves its
// parameter as it was; the others are converted by the parameter's declared
// type, or by the value's kind when the type says nothing (text, small
// integer, integer, float, date, date-time, or the value as it is). An input
// parameter still null raises "No se ha asignado el parámetro <n> de la
// consulta <dataset>" and the dataset stays closed. A small-integer parameter
// refuses a value outside -32768..32767 (EConvertError) rather than sending a
// wrapped number that would select other rows.
void AbrirConsulta(data::TClientDataSet& dataSet, const std::vector<rtl::Variant>& values);
