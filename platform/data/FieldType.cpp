/*
 * Turns field types into their names and back, and sorts them into the families that fields store
 * and compare alike. Both name functions read one table indexed by the enum value, so table and
 * enum must keep the same order. The family tests are plain switches with no type in two families;
 * a type listed in none, such as ftBoolean or ftVariant, answers false to all of them.
 */
#include "platform/data/FieldType.h"

#include <array>

namespace data {

namespace {
// The size comes from ftSingle, the last enumerator. A type added after it needs a new bound as
// well as a name, and a name left out would leave a null pointer at the end that FieldTypeFromName
// compares with.
constexpr std::array<const char*, ftSingle + 1> kNames{
    "ftUnknown",     "ftString",      "ftSmallint",   "ftInteger",    "ftWord",
    "ftBoolean",     "ftFloat",       "ftCurrency",   "ftBCD",        "ftDate",
    "ftTime",        "ftDateTime",    "ftBytes",      "ftVarBytes",   "ftAutoInc",
    "ftBlob",        "ftMemo",        "ftGraphic",    "ftFmtMemo",    "ftParadoxOle",
    "ftDBaseOle",    "ftTypedBinary", "ftCursor",     "ftFixedChar",  "ftWideString",
    "ftLargeint",    "ftADT",         "ftArray",      "ftReference",  "ftDataSet",
    "ftOraBlob",     "ftOraClob",     "ftVariant",    "ftInterface",  "ftIDispatch",
    "ftGuid",        "ftTimeStamp",   "ftFMTBcd",     "ftFixedWideChar", "ftWideMemo",
    "ftOraTimeStamp", "ftOraInterval", "ftLongWord",  "ftShortint",   "ftByte",
    "ftExtended",    "ftConnection",  "ftParams",     "ftStream",     "ftTimeStampOffset",
    "ftObject",      "ftSingle"};
}  // namespace

std::string FieldTypeName(TFieldType t) {
    auto i = static_cast<size_t>(t);
    // A value past the table reads as "ftUnknown" instead of indexing beyond its end.
    return i < kNames.size() ? kNames[i] : "ftUnknown";
}

bool FieldTypeFromName(const std::string& name, TFieldType& out) {
    for (size_t i = 0; i < kNames.size(); ++i) {
        // The match is exact, case included; on failure out keeps what the caller had in it.
        if (name == kNames[i]) {
            out = static_cast<TFieldType>(i);
            return true;
        }
    }
    return false;
}

bool IsTextType(TFieldType t) {
    switch (t) {
        case ftString: case ftFixedChar: case ftWideString: case ftFixedWideChar:
        // Memo types and ftOraClob count as text, while ftOraBlob is raw bytes.
        case ftMemo: case ftFmtMemo: case ftWideMemo: case ftOraClob: case ftGuid:
            return true;
        default:
            return false;
    }
}

bool IsBlobType(TFieldType t) {
    switch (t) {
        case ftBlob: case ftGraphic: case ftTypedBinary: case ftOraBlob: case ftBytes:
        case ftVarBytes: case ftParadoxOle: case ftDBaseOle: case ftStream:
            return true;
        default:
            return false;
    }
}

bool IsIntegerType(TFieldType t) {
    switch (t) {
        case ftSmallint: case ftInteger: case ftWord: case ftAutoInc: case ftLargeint:
        case ftLongWord: case ftShortint: case ftByte:
            return true;
        default:
            return false;
    }
}

bool IsFloatType(TFieldType t) {
    switch (t) {
        case ftFloat: case ftCurrency: case ftBCD: case ftFMTBcd: case ftExtended: case ftSingle:
            return true;
        default:
            return false;
    }
}

bool IsDateTimeType(TFieldType t) {
    switch (t) {
        case ftDate: case ftTime: case ftDateTime: case ftTimeStamp: case ftOraTimeStamp:
        case ftTimeStampOffset:
            return true;
        default:
            return false;
    }
}

}  // namespace data
