#pragma once
// A dataset: fields, rows held in memory, a cursor over them, the edit and
// insert states, bookmarks, keyed search and the events that forms and data
// modules hook. Client datasets (ClientDataSet.h) fill it in memory or from a
// provider of the application server.
//
//   ds.Open();                       // First row current, Bof() true
//   while (!ds.Eof()) { ds.FieldByName("cod_empl").AsFloat(); ds.Next(); }
//   ds.Append(); ds.FieldByName("x").SetAsString("a"); ds.Post();
//   ds.Locate("OBS_ERVA;ENT_PENS", rtl::VarArrayOf({key, nit}), {loPartialKey});
//
// Rows are kept in the order of the index fields when there are any (see
// SetIndexFields), otherwise in the order they were added: Append adds at the
// end, Insert before the current row.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/data/Field.h"
#include "platform/data/FieldType.h"
#include "platform/data/Provider.h"
#include "platform/data/RecordList.h"
#include "platform/rtl/Variant.h"

namespace data {

class TDataSource;

enum TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert, dsCalcFields };

enum TLocateOption : unsigned { loCaseInsensitive = 1, loPartialKey = 2 };

// A set of locate options: {}, {loPartialKey}, {loCaseInsensitive, loPartialKey}.
struct TLocateOptions {
    unsigned Bits = 0;
    TLocateOptions() = default;
    TLocateOptions(std::initializer_list<TLocateOption> options) {
        for (TLocateOption o : options) Bits |= o;
    }
    bool Contains(TLocateOption o) const { return (Bits & o) != 0; }
};

// Identifies one row for as long as the row exists, whatever moves around it.
struct TBookmark {
    uint64_t Id = 0;
    bool IsNull() const { return Id == 0; }
    bool operator==(const TBookmark&) const = default;
};

// What a dataset tells the data sources that observe it.
enum class TDataEvent {
    DataSetChange,  // opened, closed, emptied, posted, cancelled, deleted, re-sorted
    DataSetScroll,  // the current row moved
    RecordChange,   // a field of the current row was written (the field comes along)
    LayoutChange,   // the field list changed (open with new fields, close)
    UpdateState     // the state changed (inactive, browse, edit, insert)
};

struct TFieldDef {
    std::string Name;
    TFieldType DataType = ftUnknown;
    int Size = 0;
    bool Required = false;
};

class TFieldDefs {
public:
    void Add(const std::string& name, TFieldType dataType, int size = 0, bool required = false) {
        items_.push_back({name, dataType, size, required});
    }
    int Count() const { return static_cast<int>(items_.size()); }
    const TFieldDef& operator[](int i) const;
    void Clear() { items_.clear(); }
    const std::vector<TFieldDef>& Items() const { return items_; }

private:
    std::vector<TFieldDef> items_;
};

class TDataSet;

// The fields of a dataset, in order; names compare without regard to case.
class TFields {
public:
    int Count() const { return static_cast<int>(items_.size()); }
    // EListError "List index out of bounds (i)" outside 0..Count-1.
    TField& operator[](int index) const;
    TField* FindField(const std::string& name) const;
    // EDatabaseError "<dataset>: Field '<name>' not found".
    TField& FieldByName(const std::string& name) const;
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

private:
    friend class TDataSet;
    TDataSet* owner_ = nullptr;
    std::vector<std::unique_ptr<TField>> items_;
    std::unordered_map<std::string, int> byName_;  // upper-cased name -> index
};

class TDataSet {
public:
    explicit TDataSet(std::string name = "");
    TDataSet(const TDataSet&) = delete;
    TDataSet& operator=(const TDataSet&) = delete;
    virtual ~TDataSet();

    std::string Name;  // the component name, used in messages
    int Tag = 0;
    bool AutoCalcFields = true;  // recompute calculated fields after every field write in edit/insert

    // ---- fields ---------------------------------------------------------
    // Declared (persistent) fields. Add them while the dataset is closed;
    // when a dataset has declared data fields, opening fills exactly those
    // (the answer must carry a column of each name), otherwise it makes its
    // fields from the field definitions or the provider's answer and drops
    // them again on Close.
    TField& AddField(const std::string& name, TFieldType dataType, int size = 0, TFieldKind kind = fkData);
    TField& AddCalcField(const std::string& name, TFieldType dataType, int size = 0) {
        return AddField(name, dataType, size, fkCalculated);
    }
    const TFields& Fields() const { return fields_; }
    TField* FindField(const std::string& name) const { return fields_.FindField(name); }
    TField& FieldByName(const std::string& name) const { return fields_.FieldByName(name); }
    int FieldCount() const { return fields_.Count(); }
    TFieldDefs& FieldDefs() { return fieldDefs_; }
    const TFieldDefs& FieldDefs() const { return fieldDefs_; }
    // The value of a field, by name (a null when the field is null).
    rtl::Variant FieldValues(const std::string& name) const { return FieldByName(name).Value(); }

    // ---- opening and state ----------------------------------------------
    void Open();
    void Close();
    bool Active() const { return state_ != dsInactive; }
    void SetActive(bool on) { on ? Open() : Close(); }
    TDataSetState State() const { return state_; }
    bool Modified() const { return modified_; }

    // ---- cursor ---------------------------------------------------------
    void First();
    void Next();
    void Prior();
    void Last();
    int MoveBy(int distance);
    bool Eof() const { return eof_; }
    bool Bof() const { return bof_; }
    int RecordCount() const;
    bool IsEmpty() const;
    int RecNo() const;  // 1-based; 0 when there is no current row
    void SetRecNo(int recNo);

    // ---- editing --------------------------------------------------------
    void Edit();     // on an empty dataset, the same as Append
    void Insert();   // a new row before the current one (in index order after Post)
    void Append();   // a new row at the end (in index order after Post)
    void Post();     // nothing to do in browse state
    void Cancel();
    void Delete();
    // Posts pending changes (or cancels an untouched new row) before an
    // operation that needs the browse state.
    void CheckBrowseMode();

    // ---- search ---------------------------------------------------------
    // keyFields: names separated by ';'. keyValues: one value for one field,
    // a variant array (VarArrayOf) for several. A text compares whole or,
    // with loPartialKey, as a prefix; loCaseInsensitive folds letter case
    // (accented letters too). Non-text fields compare by value after the
    // key is converted to the field's type (EConvertError when it cannot).
    // Found: the row becomes current and true comes back; otherwise the
    // cursor stays. Keys over the leading index fields use the index.
    bool Locate(const std::string& keyFields, const rtl::Variant& keyValues, TLocateOptions options = {});
    // The result fields (one value or an array) of the first row matching
    // the keys, without moving the cursor; null when none matches.
    rtl::Variant Lookup(const std::string& keyFields, const rtl::Variant& keyValues,
                        const std::string& resultFields);

    // ---- bookmarks ------------------------------------------------------
    TBookmark GetBookmark() const;  // null bookmark when there is no current row
    TBookmark Bookmark() const { return GetBookmark(); }
    bool BookmarkValid(const TBookmark& b) const;
    // EDatabaseError "<dataset>: Record not found" for a row that no longer exists.
    void GotoBookmark(const TBookmark& b);
    void FreeBookmark(TBookmark& b) { b = TBookmark{}; }
    int CompareBookmarks(const TBookmark& a, const TBookmark& b) const;  // by position

    // ---- controls -------------------------------------------------------
    // While disabled, data sources hear nothing; the last EnableControls
    // tells them once that everything may have changed.
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return disableCount_ > 0; }
    // Computes the calculated fields of the current row again.
    void Refresh();

    // ---- events ---------------------------------------------------------
    using TDataSetNotifyEvent = std::function<void(TDataSet&)>;
    TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
    TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
    TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
    TDataSetNotifyEvent BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
    TDataSetNotifyEvent OnNewRecord;
    // Runs whenever a row's calculated fields are computed: when the row is
    // fetched (it becomes current) and when it is recalculated (after Post,
    // after a field write in edit/insert, on Refresh). The calculated fields
    // are null when it starts; it may write only calculated fields.
    TDataSetNotifyEvent OnCalcFields;

    // ---- used by fields and data sources --------------------------------
    const rtl::Variant& FieldValueRef(int fieldIndex) const;
    void SetFieldValue(TField& field, const rtl::Variant& stored);

protected:
    // Fills the rows while opening (the fields are not made yet).
    // The base class creates the fields from FieldDefs and no rows.
    virtual void InternalOpen();
    virtual void InternalClose() {}

    // Helpers for InternalOpen.
    // Makes the fields from FieldDefs when there are none; `remake` first
    // drops fields made from earlier definitions.
    void CreateFieldsFromDefs(bool remake);
    // Makes the fields from the answer's columns (unless declared fields
    // exist) and adds one row per answer row.
    void LoadAnswer(const ProviderAnswer& answer);
    void AddLoadedRow(std::vector<rtl::Variant> values);  // values for every field, in field order

    // Index fields: "A;B" (empty: none). Rows are sorted at once and kept
    // sorted after every post.
    void SetIndexFields(const std::string& names);
    const std::string& IndexFields() const { return indexNames_; }
    // Removes every row; the dataset stays open.
    void ClearRows();
    void CheckActive() const;
    // The rows in their current order (for saving).
    std::vector<const std::vector<rtl::Variant>*> RowValues() const;
    void DataEvent(TDataEvent event, TField* field = nullptr);
    [[noreturn]] void Fail(const std::string& message) const;

private:
    friend class TDataSource;
    using Record = detail::Record;

    void AttachSource(TDataSource* s);
    void DetachSource(TDataSource* s);
    void ResolveIndex();
    void SortRows();
    int CompareRecords(const std::vector<rtl::Variant>& a, uint64_t ida, const std::vector<rtl::Variant>& b,
                       uint64_t idb) const;
    size_t SortedPosition(const std::vector<rtl::Variant>& values, uint64_t id) const;
    void DropDefaultFields();
    void ResetCursor();
    void MoveTo(long pos);
    void CalculateFields(std::vector<rtl::Variant>& values);
    void FetchCurrent();
    std::vector<TField*> ResolveFieldList(const std::string& names) const;
    long FindRow(const std::vector<TField*>& keys, const std::vector<rtl::Variant>& values,
                 TLocateOptions options) const;
    long FindRowByIndex(const std::vector<TField*>& keys, const std::vector<rtl::Variant>& values,
                        TLocateOptions options) const;
    bool Matches(const std::vector<rtl::Variant>& row, const std::vector<TField*>& keys,
                 const std::vector<rtl::Variant>& values, TLocateOptions options) const;
    std::vector<rtl::Variant> PrepareKeys(const std::vector<TField*>& keys, const rtl::Variant& keyValues,
                                          TLocateOptions options) const;
    void StampAndCheckRequired();
    void Fire(const TDataSetNotifyEvent& e) {
        if (e) e(*this);
    }
    bool HasCalcFields() const;
    Record* CurrentRecord() const;

    TFields fields_;
    TFieldDefs fieldDefs_;
    bool defaultFields_ = false;  // the fields were made from an answer and go with Close
    bool fieldsFromDefs_ = false;

    std::unordered_map<uint64_t, std::unique_ptr<Record>> records_;
    detail::RecordList order_;
    uint64_t nextId_ = 1;

    TDataSetState state_ = dsInactive;
    long cur_ = -1;
    bool bof_ = true;
    bool eof_ = true;

    std::vector<rtl::Variant> editBuf_;
    Record* editRec_ = nullptr;   // the row being edited (null while inserting)
    size_t insertPos_ = 0;
    long beforeInsert_ = -1;
    bool modified_ = false;
    std::vector<rtl::Variant>* calcTarget_ = nullptr;  // the row whose calculated fields are computed

    std::string indexNames_;
    std::vector<int> indexFields_;

    int disableCount_ = 0;
    bool pendingChange_ = false;
    bool pendingState_ = false;
    std::vector<TDataSource*> sources_;

protected:
    // Post writes the audit fields act_usua, act_hora and act_esta (when the
    // dataset has them) while this is on: the user, the time and "I" for a
    // new row or "M" for a changed one.
    bool stampAuditFields_ = false;
    std::string auditUser_;
};

}  // namespace data
