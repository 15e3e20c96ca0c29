#pragma once
// Field and parameter data types, in the platform's order.
#include <string>

namespace data {

enum TFieldType {
    ftUnknown, ftString, ftSmallint, ftInteger, ftWord, ftBoolean, ftFloat, ftCurrency, ftBCD,
    ftDate, ftTime, ftDateTime, ftBytes, ftVarBytes, ftAutoInc, ftBlob, ftMemo, ftGraphic,
    ftFmtMemo, ftParadoxOle, ftDBaseOle, ftTypedBinary, ftCursor, ftFixedChar, ftWideString,
    ftLargeint, ftADT, ftArray, ftReference, ftDataSet, ftOraBlob, ftOraClob, ftVariant,
    ftInterface, ftIDispatch, ftGuid, ftTimeStamp, ftFMTBcd, ftFixedWideChar, ftWideMemo,
    ftOraTimeStamp, ftOraInterval, ftLongWord, ftShortint, ftByte, ftExtended, ftConnection,
    ftParams, ftStream, ftTimeStampOffset, ftObject, ftSingle
};

enum TParamType { ptUnknown, ptInput, ptOutput, ptInputOutput, ptResult };

enum TFieldKind { fkData, fkCalculated, fkLookup, fkInternalCalc, fkAggregate };

std::string FieldTypeName(TFieldType t);  // "ftSmallint", ...
// The reverse of FieldTypeName; false for an unknown name.
bool FieldTypeFromName(const std::string& name, TFieldType& out);

// Families of types, as the fields store and compare their values.
bool IsTextType(TFieldType t);      // plain, fixed, wide and memo texts
bool IsBlobType(TFieldType t);      // raw bytes
bool IsIntegerType(TFieldType t);   // every integer width
bool IsFloatType(TFieldType t);     // float, currency, BCD, single, extended
bool IsDateTimeType(TFieldType t);  // date, time, date-time, time stamps

}  // namespace data
