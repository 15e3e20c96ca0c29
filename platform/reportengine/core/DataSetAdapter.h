#pragma once
// A dataset of the datasets layer as the engine walks it: the engine moves
// the dataset's own cursor, so bands on one dataset share it, and so does
// the owner's code that reads the dataset in a handler.
#include "ReportDataSet.h"
#include "platform/data/DataSet.h"

namespace reportengine {

class DataSetAdapter : public IReportDataSet {
public:
    explicit DataSetAdapter(data::TDataSet& ds) : ds_(ds) {}
    void First() override { ds_.First(); }
    void Next() override { ds_.Next(); }
    void Prior() override { ds_.Prior(); }
    bool Eof() const override { return ds_.Eof(); }
    int RecordCount() const override { return ds_.RecordCount(); }
    bool FieldValue(const std::string& field, rtl::Variant& value) const override;
    std::vector<std::string> FieldNames() const override;
    data::TDataSet& DataSet() const { return ds_; }

private:
    data::TDataSet& ds_;
};

}  // namespace reportengine
