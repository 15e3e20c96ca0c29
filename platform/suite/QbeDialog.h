#pragma once
// The criteria dialog of the selection button: conditions (field by its
// display label, operator, value, the upper bound for "entre", joined by Y
// or O), up to three ordering fields, and a choice for all rows. Accept
// checks every value before the dialog closes; a value that does not read as
// its field's type is shown as an error and the dialog stays open.
#include <vector>

#include "platform/suite/QbeSql.h"
#include "platform/vcl/Form.h"

class QTableWidget;
class QComboBox;
class QCheckBox;
class QLabel;

namespace suite {

class TQbeDialog : public vcl::TForm {
    Q_OBJECT
public:
    TQbeDialog(QObject* owner, std::vector<QbeField> fields, QbeSqlBuilder checker);

    // ---- what the user does, also for code ---------------------------------
    int AddCondition(const std::string& fieldName, QbeOperator op, const std::string& value,
                     const std::string& value2 = "", bool orWithPrevious = false);
    void RemoveCondition(int row);
    void ClearConditions();
    int ConditionCount() const;
    static constexpr int kOrderSlots = 3;
    void SetOrder(int slot, const std::string& fieldName, bool descending);
    void SetAllRows(bool on);
    bool AllRows() const;
    // Checks the values; on success closes with mrOk and returns true, else
    // shows the error (a message dialog) and stays open.
    bool Accept();
    void Cancel() { SetModalResult(vcl::mrCancel); }

    QbeRequest Request() const;
    void SetRequest(const QbeRequest& request);
    const std::vector<QbeField>& Fields() const { return fields_; }
    // The error of the last refused Accept (empty after a good one).
    const std::string& LastError() const { return lastError_; }

private:
    void AddRowWidgets(int row);
    void UpdateRow(int row);
    int FieldIndex(const std::string& fieldName) const;
    std::vector<QbeField> fields_;
    QbeSqlBuilder checker_;
    QTableWidget* table_ = nullptr;
    QComboBox* orderField_[kOrderSlots] = {};
    QCheckBox* orderDesc_[kOrderSlots] = {};
    QCheckBox* allRows_ = nullptr;
    std::string lastError_;
};

}  // namespace suite
