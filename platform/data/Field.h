#pragma once
// One column of a dataset. A field belongs to one dataset and reads and
// writes the value of that dataset's active row; the value is kept in the
// stored kind of the field's type (a small integer field holds a 16-bit
// integer, a text field a text of at most Size characters, a date field a
// date without time, ...).
//
// Reading: Value() is null when the field holds nothing; AsString, AsInteger,
// AsFloat, AsDateTime and AsBoolean read a null as "", 0, 0.0, 0 and false,
// which is what the calculations expect.
// Writing (the dataset must be in edit or insert state, or computing its
// calculated fields for a calculated field): the value is converted to the
// stored kind; a text that is no number for a numeric field raises
// EConvertError, a number outside the type's range EConvertError too.
#include <cstdint>
#include <string>

#include "platform/data/FieldType.h"
#include "platform/rtl/Variant.h"

namespace data {

class TDataSet;

class TField {
public:
    TField(std::string fieldName, TFieldType dataType, int size = 0, TFieldKind kind = fkData);
    TField(const TField&) = delete;
    TField& operator=(const TField&) = delete;
    virtual ~TField() = default;

    // Settings (change them before the dataset opens).
    std::string FieldName;
    TFieldKind FieldKind = fkData;
    std::string DisplayLabel;  // empty: the field name is shown
    int Tag = 0;
    bool Required = false;
    int Size = 0;              // characters for texts; 0 = no limit
    bool FixedChar = false;    // a fixed-width text column
    std::string Origin;        // "table.column" or the column the field comes from
    bool Visible = true;
    bool ReadOnly = false;
    int DisplayWidth = 0;      // characters a grid gives the column; 0: the grid decides
    std::string DisplayFormat; // numeric or date picture for DisplayText; empty = plain

    TFieldType DataType() const { return dataType_; }
    TDataSet* DataSet() const { return dataSet_; }
    int Index() const { return index_; }  // position in the dataset's fields
    std::string DisplayName() const { return DisplayLabel.empty() ? FieldName : DisplayLabel; }
    bool Calculated() const { return FieldKind == fkCalculated || FieldKind == fkInternalCalc; }
    bool IsText() const { return IsTextType(dataType_); }
    bool IsBlob() const { return IsBlobType(dataType_); }
    bool IsNumeric() const { return IsIntegerType(dataType_) || IsFloatType(dataType_); }

    // Value of the active row.
    bool IsNull() const;
    rtl::Variant Value() const;  // Variant::Null() when null
    void SetValue(const rtl::Variant& v);
    rtl::Variant AsVariant() const { return Value(); }
    void SetAsVariant(const rtl::Variant& v) { SetValue(v); }
    void Clear() { SetValue(rtl::Variant::Null()); }

    std::string AsString() const;
    void SetAsString(const std::string& v);
    int32_t AsInteger() const;
    void SetAsInteger(int32_t v);
    int64_t AsLargeInt() const;
    void SetAsLargeInt(int64_t v);
    double AsFloat() const;
    void SetAsFloat(double v);
    rtl::Currency AsCurrency() const;
    void SetAsCurrency(rtl::Currency v);
    rtl::TDateTime AsDateTime() const;
    void SetAsDateTime(rtl::TDateTime v);
    bool AsBoolean() const;
    void SetAsBoolean(bool v);

    // The text a grid or an export shows: AsString, or DisplayFormat applied
    // to a number or a date.
    std::string DisplayText() const;

    // Converts a value to the kind this field stores (null stays null).
    // EConvertError when it cannot; texts are cut to Size characters.
    rtl::Variant Coerce(const rtl::Variant& v) const;

    // Text form of a stored value, as AsString gives it.
    std::string TextOf(const rtl::Variant& stored) const;

private:
    friend class TDataSet;
    std::string Describe() const;  // "field 'X'" with the dataset's name
    TFieldType dataType_;
    TDataSet* dataSet_ = nullptr;
    int index_ = -1;
};

}  // namespace data
