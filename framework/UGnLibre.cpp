#include "framework/UGnLibre.h"

#include "platform/rtl/Exceptions.h"

rtl::TDateTime ArmarFecha(uint16_t year, int16_t month, uint16_t day) {
    // Year and month are 16-bit values: a carried year below 1 wraps and is
    // refused by the date encoding like any other year outside the calendar.
    if (month < 1 || month > 12) {
        const int step = month <= 0 ? -1 : 1;
        while (month < 1 || month > 12) {
            year = static_cast<uint16_t>(year + step);
            month = static_cast<int16_t>(month - 12 * step);
        }
    }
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
    return rtl::TDateTime(PrimerDiaDelMes(SumaAFecha(1, 'm', date, false)).Val - 1.0);
}
