#pragma once
// Collects a result set column by column and settles each column's type: the
// declared type when the column comes straight from a table, else the kind of
// the values it holds. Both backends fill it so that both answer alike.
#include <string>
#include <vector>

#include "platform/data/Provider.h"

namespace appserver {

enum class RawKind { Null, Integer, Float, Text, Blob };

struct RawValue {
    RawKind Kind = RawKind::Null;
    long long Int = 0;
    double Float = 0;
    std::string Text;
};

struct ColumnDecl {
    std::string Name;
    bool Known = false;  // type from the declaration
    data::TFieldType Type = data::ftUnknown;
    int Size = 0;
};

data::ProviderAnswer BuildAnswer(const std::vector<ColumnDecl>& columns, std::vector<std::vector<RawValue>>& rows);

}  // namespace appserver
