#pragma once
// Conversions shared by the backends: how a parameter is bound by its
// declared type, how a column's type is read from its declaration, and
// locale-independent number texts.
#include <string>
#include <vector>

#include "platform/data/Provider.h"

namespace appserver {

enum class BindKind { Null, Integer, Float, Text, DateTime, Blob, Boolean };

struct BoundValue {
    BindKind Kind = BindKind::Null;
    long long Int = 0;
    double Float = 0;
    std::string Text;  // texts, date-time texts, blob bytes
};

// Raises rtl::EDatabaseError naming the parameter when its value does not
// convert to its declared type.
BoundValue BindByType(const data::ProviderParam& param);

// The bound value of the statement's parameter `name`, looked up in the
// request's parameters (names compared as the server compares them). Raises
// rtl::EDatabaseError when the request does not carry it.
BoundValue BindParameter(const std::vector<data::ProviderParam>& params, const std::string& name);

// Column type and size from a declared SQL type ("SMALLINT", "VARCHAR(40)"...).
// False when the declaration is not recognised.
bool FieldTypeFromDecl(const std::string& decl, data::TFieldType& type, int& size);

std::string FormatDouble(double v);
bool ParseDouble(const std::string& s, double& out);
bool ParseInt(const std::string& s, long long& out);

// A column's value for the answer, from raw text by the column's type.
rtl::Variant ValueFromText(data::TFieldType type, const std::string& text);
// A typed value fitting the column type from an integer or a double.
rtl::Variant IntegerValue(data::TFieldType type, long long v);

// Characters (not bytes) in a UTF-8 text.
int Utf8Length(const std::string& s);

}  // namespace appserver
