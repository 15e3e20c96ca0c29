#pragma once
// What travels between a remote client dataset and a provider of the
// application server: the request (provider, command text, typed parameters)
// and the answer (typed columns and rows). Plain values, no behaviour, so the
// server and the wire codec share them with the datasets.
#include <string>
#include <vector>

#include "../rtl/Variant.h"
#include "FieldType.h"

namespace data {

struct ProviderParam {
    std::string Name;
    TFieldType DataType = ftUnknown;
    TParamType ParamType = ptInput;
    rtl::Variant Value;  // null when unassigned
};

struct ProviderRequest {
    std::string ProviderName;
    std::string CommandText;
    std::vector<ProviderParam> Params;
};

struct ProviderColumn {
    std::string Name;
    TFieldType DataType = ftUnknown;
    int Size = 0;  // characters for texts, 0 otherwise
    bool FixedChar = false;
};

struct ProviderAnswer {
    std::vector<ProviderColumn> Columns;
    std::vector<std::vector<rtl::Variant>> Rows;  // one Variant per column; blobs as text of bytes
};

// Implemented by the remote layer; a remote client dataset opens through it.
class IProviderClient {
public:
    virtual ~IProviderClient() = default;
    // Raises rtl::EDatabaseError with the server's text when the provider refuses.
    virtual ProviderAnswer RequestRows(const ProviderRequest& request) = 0;
};

}  // namespace data
