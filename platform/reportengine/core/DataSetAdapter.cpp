/*
 * Looks fields up by name in the wrapped dataset; an unknown name returns false and leaves the
 * caller's value untouched, unlike a null field.
 */
#include "DataSetAdapter.h"

#include "platform/data/Field.h"

namespace reportengine {

bool DataSetAdapter::FieldValue(const std::string& field, rtl::Variant& value) const {
    data::TField* f = ds_.FindField(field);
    if (!f) return false;
    value = f->Value();
    return true;
}

std::vector<std::string> DataSetAdapter::FieldNames() const {
    std::vector<std::string> names;
    for (const auto& f : ds_.Fields()) names.push_back(f->FieldName);
    return names;
}

}  // namespace reportengine
