#pragma once
// Parameters of a command text: name, declared data type, kind and value.
// The typed setters (SetAsSmallInt, SetAsInteger, ...) also set the data type,
// so that a provider binds the value with the type the caller chose.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/data/FieldType.h"
#include "platform/data/Provider.h"
#include "platform/rtl/Variant.h"

namespace data {

// The data type that a value of this variant kind binds as (ftUnknown for
// empty, null and arrays).
TFieldType VarTypeToDataType(rtl::TVarType t);

class TParam {
public:
    TParam() = default;
    TParam(std::string name, TFieldType dataType = ftUnknown, TParamType paramType = ptInput)
        : Name(std::move(name)), DataType(dataType), ParamType(paramType) {}

    std::string Name;
    TFieldType DataType = ftUnknown;
    TParamType ParamType = ptInput;

    // Unassigned and null both count as null.
    bool IsNull() const { return value_.IsNull() || value_.IsEmpty(); }
    const rtl::Variant& Value() const { return value_; }
    // Takes the value as it is; an unknown data type follows the value's kind.
    void SetValue(const rtl::Variant& v);
    void Clear() { value_ = rtl::Variant::Null(); }

    int16_t AsSmallInt() const { return IsNull() ? 0 : value_.AsSmallInt(); }
    int32_t AsInteger() const { return IsNull() ? 0 : value_.AsInteger(); }
    double AsFloat() const { return IsNull() ? 0.0 : value_.AsDouble(); }
    std::string AsString() const { return IsNull() ? std::string() : value_.AsString(); }
    rtl::TDateTime AsDateTime() const { return IsNull() ? rtl::TDateTime(0.0) : value_.AsDateTime(); }
    bool AsBoolean() const { return IsNull() ? false : value_.AsBoolean(); }

    void SetAsSmallInt(int16_t v);       // ftSmallint
    void SetAsInteger(int32_t v);        // ftInteger
    void SetAsLargeInt(int64_t v);       // ftLargeint
    void SetAsFloat(double v);           // ftFloat
    void SetAsCurrency(rtl::Currency v); // ftCurrency
    void SetAsString(const std::string& v);  // ftString
    void SetAsDate(rtl::TDateTime v);    // ftDate (the date value as given)
    void SetAsDateTime(rtl::TDateTime v);  // ftDateTime
    void SetAsTime(rtl::TDateTime v);    // ftTime
    void SetAsBoolean(bool v);           // ftBoolean

    ProviderParam ToProviderParam() const;

private:
    rtl::Variant value_ = rtl::Variant::Null();
};

class TParams {
public:
    TParams() = default;
    TParams(const TParams& other);
    TParams& operator=(const TParams& other);

    int Count() const { return static_cast<int>(items_.size()); }
    // EListError "List index out of bounds (i)" outside 0..Count-1.
    TParam& operator[](int index);
    const TParam& operator[](int index) const;
    TParam& Items(int index) { return (*this)[index]; }

    // Names compare without regard to ASCII case. ParamByName raises
    // EDatabaseError "Parameter 'X' not found" (with the owner's name first
    // when the list belongs to a dataset).
    TParam* FindParam(const std::string& name);
    const TParam* FindParam(const std::string& name) const;
    TParam& ParamByName(const std::string& name);
    const TParam& ParamByName(const std::string& name) const;

    TParam& CreateParam(TFieldType dataType, const std::string& name, TParamType paramType);
    TParam& Add(const std::string& name, TFieldType dataType = ftUnknown, TParamType paramType = ptInput) {
        return CreateParam(dataType, name, paramType);
    }
    void Delete(int index);
    void Clear() { items_.clear(); }
    bool IsEqual(const TParams& other) const;  // names, types, kinds and values

    std::vector<ProviderParam> ToProviderParams() const;

    std::string OwnerName;  // the dataset's name, for messages

private:
    std::vector<std::unique_ptr<TParam>> items_;  // stable addresses for callers that keep a TParam&
};

// The parameter names that a command text names: ":name" outside quoted
// texts and quoted identifiers, each once, in order of first appearance.
// A name is letters (any non-ASCII character counts as one), digits and
// underscores, or a double-quoted text right after the colon (:"my name").
// "::" (a type cast in some dialects) and a colon inside a word such as a
// time "10:30" outside quotes name nothing. "--" line and "/* */" block
// comments name nothing either.
std::vector<std::string> ParseParamNames(const std::string& commandText);

// Fills params with input parameters of unknown type, one per name of the
// text; a parameter already in `keep` with the same name keeps its declared
// type and kind (not its value).
void ParseParams(const std::string& commandText, TParams& params, const TParams* keep = nullptr);

}  // namespace data
