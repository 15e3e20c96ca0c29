#pragma once
// What the engine needs of a dataset: a cursor and field values by name.
// Bands on one dataset share its cursor, as the datasets layer does. The
// cursor follows the platform: Next on the last record sets Eof and stays on
// that record; Prior from there goes back one.
#include <string>
#include <vector>

#include "platform/rtl/Variant.h"

namespace reportengine {

class IReportDataSet {
public:
    virtual ~IReportDataSet() = default;
    virtual void First() = 0;
    virtual void Next() = 0;
    virtual void Prior() = 0;
    virtual bool Eof() const = 0;
    virtual int RecordCount() const = 0;
    // False when the dataset has no such field; blobs come as text of bytes.
    virtual bool FieldValue(const std::string& field, rtl::Variant& value) const = 0;
    virtual std::vector<std::string> FieldNames() const = 0;
};

// Rows held in memory: for owners that build their rows themselves, and for tests.
class MemoryDataSet : public IReportDataSet {
public:
    MemoryDataSet() = default;
    explicit MemoryDataSet(std::vector<std::string> fields) : fields_(std::move(fields)) {}

    void SetFields(std::vector<std::string> fields) { fields_ = std::move(fields); }
    // Raises EReportError when the row does not have one value per field.
    void AppendRow(std::vector<rtl::Variant> row);
    void Clear() { rows_.clear(); recNo_ = 0; eof_ = true; }

    void First() override;
    void Next() override;
    void Prior() override;
    bool Eof() const override { return eof_; }
    int RecordCount() const override { return static_cast<int>(rows_.size()); }
    bool FieldValue(const std::string& field, rtl::Variant& value) const override;
    std::vector<std::string> FieldNames() const override { return fields_; }

    int RecNo() const { return recNo_; }  // 0-based position of the cursor

private:
    int FieldIndex(const std::string& field) const;
    std::vector<std::string> fields_;
    std::vector<std::vector<rtl::Variant>> rows_;
    int recNo_ = 0;
    bool eof_ = true;
};

}  // namespace reportengine
