#pragma once
// The suite's remote client dataset. On top of the client dataset:
// - a new CommandText brings the parameter list that its text names
//   (":name", see ParseParamNames), found by name afterwards; a parameter of
//   the same name as before keeps its declared type and kind, not its value;
// - SQL lines: changing them sets CommandText to their text; callers clear
//   them before they set CommandText;
// - Company and SAuditFields, the suite's settings (0 and off in the report).
//   With SAuditFields on, Post writes the audit fields act_usua (AuditUser()),
//   act_hora (the clock) and act_esta ("I" new, "M" changed) where present.
// Opening sends ProviderName, CommandText and the typed parameters through
// RemoteServer and fills the dataset from the answer.
#include <string>
#include <vector>

#include "platform/data/ClientDataSet.h"

namespace data {

class SClientDataSet;

// Lines of SQL text; every change passes the joined text to the dataset.
class TSqlLines {
public:
    int Count() const { return static_cast<int>(lines_.size()); }
    const std::string& operator[](int index) const;  // EListError outside the list
    void Add(const std::string& line);
    void Clear();
    // The lines, each followed by a line break.
    std::string Text() const;
    // Splits at line breaks (\n, \r\n or \r).
    void SetText(const std::string& text);
    const std::vector<std::string>& Lines() const { return lines_; }

private:
    friend class SClientDataSet;
    void Changed();
    std::vector<std::string> lines_;
    SClientDataSet* owner_ = nullptr;
};

class SClientDataSet : public TClientDataSet {
public:
    explicit SClientDataSet(std::string name = "");

    int Company = 0;
    // The user that the audit fields record.
    const std::string& AuditUser() const { return auditUser_; }
    void SetAuditUser(const std::string& user) { auditUser_ = user; }

    bool SAuditFields() const { return stampAuditFields_; }
    void SetSAuditFields(bool on) { stampAuditFields_ = on; }

    TSqlLines& SQL() { return sql_; }
    const TSqlLines& SQL() const { return sql_; }

    // Replaces the parameter list when the text differs from the current one.
    void SetCommandText(const std::string& text) override;

private:
    TSqlLines sql_;
};

}  // namespace data
