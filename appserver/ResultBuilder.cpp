/*
 * Turns the raw rows of a query into a ProviderAnswer with typed columns and Variant cells.
 * BuildAnswer settles every column's type and size first, with InferType reading the whole column
 * where no type is declared, and only then has Convert bring each cell to that type. Each row must
 * hold at least one value per declared column, since cells are indexed without a check.
 */
#include "appserver/ResultBuilder.h"

#include <cmath>

#include "appserver/DbValues.h"

namespace appserver {

using namespace data;

namespace {

// Mixed kinds settle in the order text, blob, float, integer, and nulls have no say: 1, null and
// 2.5 give ftFloat, and one text among them makes it ftString. A column with no rows or only nulls
// becomes ftString too.
TFieldType InferType(const std::vector<std::vector<RawValue>>& rows, size_t c) {
    bool anyInt = false, anyFloat = false, anyText = false, anyBlob = false, big = false;
    for (const auto& row : rows) {
        const RawValue& v = row[c];
        switch (v.Kind) {
            case RawKind::Integer:
                anyInt = true;
                // One value past 32 bits, such as 2147483648, widens a whole integer column to
                // ftLargeint.
                if (v.Int < INT32_MIN || v.Int > INT32_MAX) big = true;
                break;
            case RawKind::Float: anyFloat = true; break;
            case RawKind::Text: anyText = true; break;
            case RawKind::Blob: anyBlob = true; break;
            case RawKind::Null: break;
        }
    }
    if (anyText) return ftString;
    if (anyBlob) return ftBlob;
    if (anyFloat) return ftFloat;
    if (anyInt) return big ? ftLargeint : ftInteger;
    return ftString;
}

rtl::Variant Convert(TFieldType type, const RawValue& v) {
    switch (v.Kind) {
        case RawKind::Null:
            return rtl::Variant::Null();
        case RawKind::Integer:
            if (type == ftString) return rtl::Variant(std::to_string(v.Int));
            if (type == ftDateTime) return rtl::Variant(rtl::TDateTime(static_cast<double>(v.Int)));
            return IntegerValue(type == ftFloat || type == ftBoolean || type == ftSmallint || type == ftInteger ? type
                                                                                                              : ftLargeint,
                                v.Int);
        case RawKind::Float:
            if (type == ftString) return rtl::Variant(FormatDouble(v.Float));
            // A whole float in an integer column becomes an integer, so 3.0 gives 3, while 3.5
            // stays a double. The bound lies below 2^53, which keeps the cast exact; infinity
            // fails it, and NaN fails the comparison with its floor.
            if ((type == ftSmallint || type == ftInteger || type == ftLargeint) && v.Float == std::floor(v.Float) &&
                std::fabs(v.Float) < 9e15)
                return IntegerValue(type, static_cast<long long>(v.Float));
            if (type == ftDateTime) return rtl::Variant(rtl::TDateTime(v.Float));
            return rtl::Variant(v.Float);
        case RawKind::Text:
            return ValueFromText(type, v.Text);
        case RawKind::Blob:
            return rtl::Variant(v.Text);
    }
    return rtl::Variant::Null();
}

}  // namespace

ProviderAnswer BuildAnswer(const std::vector<ColumnDecl>& columns, std::vector<std::vector<RawValue>>& rows) {
    ProviderAnswer answer;
    answer.Columns.resize(columns.size());
    for (size_t c = 0; c < columns.size(); ++c) {
        ProviderColumn& col = answer.Columns[c];
        col.Name = columns[c].Name;
        col.DataType = columns[c].Known ? columns[c].Type : InferType(rows, c);
        col.Size = columns[c].Known ? columns[c].Size : 0;
        if (col.DataType == ftString && col.Size <= 0) {
            // A computed text has no declared width: the widest value gives it.
            int widest = 1;
            // Starting at 1 keeps the size positive when there are no rows or only nulls.
            for (const auto& row : rows)
                if (row[c].Kind != RawKind::Null) {
                    // Non-text values count a flat 20, the length of -9223372036854775808 when
                    // written out.
                    int n = row[c].Kind == RawKind::Text ? Utf8Length(row[c].Text) : 20;
                    if (n > widest) widest = n;
                }
            col.Size = widest;
        }
        if (col.DataType != ftString) col.Size = 0;
    }
    answer.Rows.reserve(rows.size());
    for (auto& row : rows) {
        std::vector<rtl::Variant> out;
        out.reserve(columns.size());
        for (size_t c = 0; c < columns.size(); ++c) out.push_back(Convert(answer.Columns[c].DataType, row[c]));
        answer.Rows.push_back(std::move(out));
    }
    return answer;
}

}  // namespace appserver
