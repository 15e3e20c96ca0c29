/*
 * Does calendar arithmetic on dates and opens a parameterised dataset with a list of values. Moves
 * by years and months end in ArmarFecha, which carries the month and limits the day, so its
 * callers can add without checking the range themselves. AbrirConsulta asks ParametrosIguales
 * whether the open rows still fit, and otherwise closes, binds, checks and opens, in that order.
 */
#include "framework/UGnLibre.h"

#include "platform/data/Params.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"

rtl::TDateTime ArmarFecha(uint16_t year, int16_t month, uint16_t day) {
    // Year and month are 16-bit values: a carried year below 1 wraps and is
    // refused by the date encoding like any other year outside the calendar.
    if (month < 1 || month > 12) {
        // Each turn moves twelve months and one year: month 14 becomes 2 of the next year, month
        // -13 becomes 11 two years back.
        const int step = month <= 0 ? -1 : 1;
        while (month < 1 || month > 12) {
            year = static_cast<uint16_t>(year + step);
            month = static_cast<int16_t>(month - 12 * step);
        }
    }
    // Runs after the carry, since the length of February depends on the final year.
    if (month == 2 && day >= 29 && day <= 31) {
        day = EsBisiesto(year) ? 29 : 28;
    } else if ((month == 4 || month == 6 || month == 9 || month == 11) && day == 31) {
        day = 30;
    }
    return rtl::EncodeDate(year, static_cast<uint16_t>(month), day);
}

bool EsBisiesto(uint16_t year) {
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

rtl::TDateTime SumaAFecha(int16_t count, char unit, rtl::TDateTime date, bool extraDay) {
    // Adding the day before the move can change the result: 30 January plus one month goes through
    // 31 January to the end of February, while adding it afterwards would give 1 March.
    if (extraDay) date = rtl::TDateTime(date.Val + 1.0);
    uint16_t year = 0, month = 0, day = 0;
    switch (unit) {
        case 'A': case 'a': case 'Y': case 'y':
            rtl::DecodeDate(date, year, month, day);
            return ArmarFecha(static_cast<uint16_t>(year + count), static_cast<int16_t>(month), day);
        case 'M': case 'm':
            rtl::DecodeDate(date, year, month, day);
            return ArmarFecha(year, static_cast<int16_t>(month + count), day);
        case 'D': case 'd':
            return rtl::TDateTime(date.Val + count);
        case 'S': case 's':
            return rtl::TDateTime(date.Val + 7.0 * count);
        default:
            throw rtl::Exception("Unidad de Tiempo inválida para la función SumaAFecha");
    }
}

rtl::TDateTime PrimerDiaDelMes(rtl::TDateTime date) {
    uint16_t year = 0, month = 0, day = 0;
    rtl::DecodeDate(date, year, month, day);
    return rtl::EncodeDate(year, month, 1);
}

rtl::TDateTime UltimoDiaDelMes(rtl::TDateTime date) {
    // From 31 January the move gives the last day of February, then 1 February, and one day less
    // is 31 January. Without the day limit in ArmarFecha the first step would raise.
    return rtl::TDateTime(PrimerDiaDelMes(SumaAFecha(1, 'm', date, false)).Val - 1.0);
}

// ---- parameter-bound opening -----------------------------------------------

namespace {

bool IsUnset(const rtl::Variant& v) { return v.IsEmpty() || v.IsNull(); }

int16_t ToSmallInt(const rtl::Variant& v, const data::TParam& p) {
    // The range is checked on the 32-bit value, before the cast could wrap it: 40000 would become
    // -25536.
    const int32_t i = v.AsInteger();
    if (i < -32768 || i > 32767)
        throw rtl::EConvertError(rtl::Format("%d no cabe en el parámetro %s, de tipo entero corto", i, p.Name));
    return static_cast<int16_t>(i);
}

void BindByPosition(data::TParam& p, const rtl::Variant& v) {
    using namespace data;
    // The declared type outranks the value's kind; only types not listed here reach the second
    // switch.
    switch (p.DataType) {
        case ftString: p.SetAsString(v.AsString()); return;
        case ftSmallint: p.SetAsSmallInt(ToSmallInt(v, p)); return;
        case ftInteger: case ftWord: case ftLongWord: case ftShortint: case ftByte:
            p.SetAsInteger(v.AsInteger());
            return;
        case ftFloat: case ftCurrency: case ftSingle: p.SetAsFloat(v.AsDouble()); return;
        case ftDate: p.SetAsDate(rtl::TDateTime(v.AsDouble())); return;
        case ftDateTime: p.SetAsDateTime(rtl::TDateTime(v.AsDouble())); return;
        default: break;  // the value's kind decides
    }
    switch (v.Type() & rtl::varTypeMask) {
        case rtl::varSmallint: p.SetAsSmallInt(v.AsSmallInt()); return;
        case rtl::varInteger: case rtl::varShortInt: case rtl::varByte: case rtl::varWord:
        case rtl::varLongWord: case rtl::varUInt64:
            p.SetAsInteger(v.AsInteger());
            return;
        case rtl::varSingle: case rtl::varDouble: case rtl::varCurrency: p.SetAsFloat(v.AsDouble()); return;
        case rtl::varDate: p.SetAsDateTime(rtl::TDateTime(v.AsDouble())); return;
        case rtl::varOleStr: case rtl::varString: case rtl::varUString: p.SetAsString(v.AsString()); return;
        default:
            // Booleans, 64-bit integers and the rest go as they are, with their type.
            p.DataType = VarTypeToDataType(v.Type());
            p.SetValue(v);
            return;
    }
}

}  // namespace

bool ParametrosIguales(data::TClientDataSet& dataSet, const std::vector<rtl::Variant>& values) {
    if (values.empty()) return false;
    for (size_t i = 0; i < values.size(); ++i) {
        const rtl::Variant& v = values[i];
        // An unset value says nothing about what its parameter holds, so the answer is false and
        // AbrirConsulta opens again.
        if (IsUnset(v)) return false;
        const data::TParam& p = dataSet.Params()[static_cast<int>(i)];
        if (p.IsNull() || !(p.Value() == v)) return false;
    }
    return true;
}

void AbrirConsulta(data::TClientDataSet& dataSet, const std::vector<rtl::Variant>& values) {
    // Rows already fetched are kept when the values match, so later changes on the server are not
    // read; an empty list always reopens.
    if (!(dataSet.Active() && ParametrosIguales(dataSet, values))) {
        dataSet.Close();
        for (size_t i = 0; i < values.size(); ++i) {
            if (IsUnset(values[i])) continue;  // the parameter keeps what it held
            BindByPosition(dataSet.Params()[static_cast<int>(i)], values[i]);
        }
        // Covers every parameter, also those past the end of values. With {5, Null}, a second
        // input parameter that held 7 is sent as 7 again; one that is still null raises with
        // number 2.
        for (int i = 0; i < dataSet.Params().Count(); ++i) {
            const data::TParam& p = dataSet.Params()[i];
            if (p.ParamType == data::ptInput && p.IsNull())
                throw rtl::Exception(
                    rtl::Format("No se ha asignado el parámetro %d de la consulta %s", i + 1, dataSet.Name));
        }
        dataSet.Open();
    }
    // A reused dataset may stand on another row, so the cursor is brought back to the first.
    if (dataSet.Active() && !dataSet.IsEmpty()) dataSet.First();
}
