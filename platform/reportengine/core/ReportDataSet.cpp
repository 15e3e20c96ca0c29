/*
 * Keeps report rows in memory and walks them with a cursor made of a record number and an end
 * flag. First must be called after rows are added to an empty set, since appending leaves the end
 * flag set and Next does nothing while it is.
 */
#include "ReportDataSet.h"

#include <strings.h>

#include "ReportError.h"

namespace reportengine {

void MemoryDataSet::AppendRow(std::vector<rtl::Variant> row) {
    if (row.size() != fields_.size())
        throw EReportError("A row of " + std::to_string(row.size()) + " values for " +
                           std::to_string(fields_.size()) + " fields");
    rows_.push_back(std::move(row));
}

void MemoryDataSet::First() {
    recNo_ = 0;
    eof_ = rows_.empty();
}

void MemoryDataSet::Next() {
    if (eof_) return;
    if (recNo_ + 1 >= static_cast<int>(rows_.size())) {
        eof_ = true;  // stays on the last record
        return;
    }
    ++recNo_;
}

// With three rows, Next on record 2 sets the end flag and keeps 2; Prior then clears the flag and
// moves to 1.
void MemoryDataSet::Prior() {
    if (rows_.empty()) return;
    if (eof_) {
        eof_ = false;
        if (recNo_ > 0) --recNo_;
        return;
    }
    if (recNo_ > 0) --recNo_;
}

int MemoryDataSet::FieldIndex(const std::string& field) const {
    // Field names match without regard to letter case, as the datasets layer does.
    for (size_t i = 0; i < fields_.size(); ++i)
        if (strcasecmp(fields_[i].c_str(), field.c_str()) == 0) return static_cast<int>(i);
    return -1;
}

bool MemoryDataSet::FieldValue(const std::string& field, rtl::Variant& value) const {
    int i = FieldIndex(field);
    if (i < 0) return false;
    // A known field of an empty set reads as Null, and skipping this test would index a missing
    // row.
    if (rows_.empty()) {
        value = rtl::Variant::Null();
        return true;
    }
    value = rows_[recNo_][i];
    return true;
}

}  // namespace reportengine
