/*
 * Keeps a set of rows in memory and gives access to them through a cursor, an edit buffer and
 * field objects. Each row is owned by records_ under its id, while order_ holds plain pointers to
 * the same rows in display order, so rows leave order_ before they are destroyed. Field values are
 * read from the stored row, the edit buffer or the row being calculated, as state_ says. Moves,
 * searches and bookmark jumps first settle a pending edit through CheckBrowseMode, then set cur_
 * and recompute the calculated fields of the row reached. Changes go to the attached data sources
 * through DataEvent, which holds them back while controls are disabled.
 */
#include "platform/data/DataSet.h"

#include <algorithm>

#include "platform/data/DataSource.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"

namespace data {

namespace {

// One shared null that outlives every call, so FieldValueRef can return a reference even when
// there is no row to refer to.
const rtl::Variant& NullValue() {
    static const rtl::Variant null = rtl::Variant::Null();
    return null;
}

// Empty and null variants count as the same missing value in sorting, searching and the check of
// required fields.
bool IsNullish(const rtl::Variant& v) { return v.IsNull() || v.IsEmpty(); }

// Order of two stored values of one field: null first, then by value; texts
// by their bytes (the order of code points), so that the order never depends
// on the machine's locale.
int CompareStored(const rtl::Variant& a, const rtl::Variant& b, const TField& f) {
    const bool na = IsNullish(a), nb = IsNullish(b);
    // Two missing values are equal and one missing value goes first: null against 5 gives -1, 5
    // against null gives 1.
    if (na || nb) return na == nb ? 0 : (na ? -1 : 1);
    const TFieldType t = f.DataType();
    if (IsTextType(t) || IsBlobType(t)) {
        const int c = a.AsString().compare(b.AsString());
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    if (IsIntegerType(t)) {
        const int64_t x = a.AsInt64(), y = b.AsInt64();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    // Compared as scaled integers, so no rounding to double can make two different amounts equal.
    if (t == ftBCD) {
        const int64_t x = a.AsCurrency().Scaled, y = b.AsCurrency().Scaled;
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (t == ftBoolean) {
        const bool x = a.AsBoolean(), y = b.AsBoolean();
        return x == y ? 0 : (x ? 1 : -1);
    }
    // Numbers and dates meet here as doubles, but only when both sides are of these kinds; a mixed
    // pair falls through to the comparison by text below.
    if (a.IsNumeric() || (a.Type() & rtl::varTypeMask) == rtl::varDate) {
        if (b.IsNumeric() || (b.Type() & rtl::varTypeMask) == rtl::varDate) {
            const double x = a.AsDouble(), y = b.AsDouble();
            return x < y ? -1 : (x > y ? 1 : 0);
        }
    }
    if (a == b) return 0;
    const int c = a.AsString().compare(b.AsString());
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Splits at semicolons, trims each name and drops empty ones: "A; B;;" gives A and B, and an empty
// text gives an empty list. Setting end to the size for the last name makes start pass the size,
// which ends the loop.
std::vector<std::string> SplitNames(const std::string& names) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= names.size()) {
        size_t end = names.find(';', start);
        if (end == std::string::npos) end = names.size();
        std::string n = rtl::Trim(names.substr(start, end - start));
        if (!n.empty()) out.push_back(n);
        start = end + 1;
    }
    return out;
}

// An empty prefix matches every text.
bool StartsWith(const std::string& s, const std::string& prefix) {
    return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

// Restores the dataset's state after computing calculated fields, also when
// the handler raises.
struct StateGuard {
    // The references point at the dataset's own members and the saved copies hold what they were,
    // so the destructor puts back the state and target that were in force before, not a fixed
    // dsBrowse.
    TDataSetState& state;
    TDataSetState saved;
    std::vector<rtl::Variant>*& target;
    std::vector<rtl::Variant>* savedTarget;
    ~StateGuard() {
        state = saved;
        target = savedTarget;
    }
};

}  // namespace

// ---- TFieldDefs / TFields -------------------------------------------------

const TFieldDef& TFieldDefs::operator[](int i) const {
    if (i < 0 || i >= Count()) throw rtl::EListError("List index out of bounds (" + std::to_string(i) + ")");
    return items_[static_cast<size_t>(i)];
}

TField& TFields::operator[](int index) const {
    if (index < 0 || index >= Count())
        throw rtl::EListError("List index out of bounds (" + std::to_string(index) + ")");
    return *items_[static_cast<size_t>(index)];
}

// Returns null for an unknown name. Case is ignored by folding the name to the upper-case form
// used as the key in byName_.
TField* TFields::FindField(const std::string& name) const {
    // Looked up for every row and parameter: the upper-cased key is built in
    // a buffer that keeps its room, not in a new string each time.
    thread_local std::string key;
    key.assign(name);
    // The key must come out as rtl::UpperCase makes it in AddField, because the map is searched
    // for exactly that text.
    for (char& c : key)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    auto it = byName_.find(key);
    return it == byName_.end() ? nullptr : items_[static_cast<size_t>(it->second)].get();
}

// For names that must exist: it raises EDatabaseError with the dataset's name in front, where
// FindField would return null.
TField& TFields::FieldByName(const std::string& name) const {
    if (TField* f = FindField(name)) return *f;
    const std::string owner = owner_ ? owner_->Name : std::string();
    throw rtl::EDatabaseError((owner.empty() ? "" : owner + ": ") + "Field '" + name + "' not found");
}

// ---- TDataSet: construction and fields --------------------------------------

TDataSet::TDataSet(std::string name) : Name(std::move(name)) { fields_.owner_ = this; }

// Clears the back pointer of each attached source, so that a source living longer than the dataset
// does not point at a destroyed object.
TDataSet::~TDataSet() {
    for (TDataSource* s : sources_) s->dataSet_ = nullptr;
    sources_.clear();
}

// Always throws, so code after a call to it can rely on the checked condition.
void TDataSet::Fail(const std::string& message) const {
    throw rtl::EDatabaseError(Name.empty() ? message : Name + ": " + message);
}

void TDataSet::CheckActive() const {
    if (state_ == dsInactive) Fail("Cannot perform this operation on a closed dataset");
}

// Fields can only be added while closed, because stored rows are vectors whose positions are the
// field indexes. Open still counts as closed while InternalOpen runs, which lets LoadAnswer add
// fields.
TField& TDataSet::AddField(const std::string& name, TFieldType dataType, int size, TFieldKind kind) {
    if (Active()) Fail("Cannot perform this operation on an open dataset");
    if (name.empty()) Fail("A field needs a name");
    if (fields_.FindField(name)) Fail("Duplicate field name '" + name + "'");
    // A field added by hand replaces the whole set of default fields rather than joining it.
    if (defaultFields_) DropDefaultFields();
    auto f = std::make_unique<TField>(name, dataType, size, kind);
    f->dataSet_ = this;
    // The index is also the position of the field's value in every row and in editBuf_.
    f->index_ = fields_.Count();
    fields_.byName_[rtl::UpperCase(name)] = f->index_;
    fields_.items_.push_back(std::move(f));
    return *fields_.items_.back();
}

// Destroys the field objects, so pointers and references to them end here. Names and items go
// together because byName_ stores positions in items_.
void TDataSet::DropDefaultFields() {
    fields_.items_.clear();
    fields_.byName_.clear();
    defaultFields_ = false;
}

void TDataSet::CreateFieldsFromDefs(bool remake) {
    // Only fields that came from the definitions are made again; declared fields survive a remake
    // and then stop the method at the count check below.
    if (remake && fieldsFromDefs_) {
        DropDefaultFields();
        fieldsFromDefs_ = false;
    }
    if (fields_.Count() > 0) return;
    for (const TFieldDef& d : fieldDefs_.Items()) {
        TField& f = AddField(d.Name, d.DataType, d.Size);
        f.Required = d.Required;
    }
    // Fields of the definitions stay with the set across Close, so that
    // references to them stay good; CreateDataSet makes them again.
    fieldsFromDefs_ = fields_.Count() > 0;
}

bool TDataSet::HasCalcFields() const {
    for (const auto& f : fields_.items_)
        if (f->Calculated()) return true;
    return false;
}

// ---- opening ----------------------------------------------------------------

void TDataSet::InternalOpen() { CreateFieldsFromDefs(false); }

// Does nothing on an open set. InternalOpen brings fields and rows while the state is still
// inactive; only then can the index names be resolved, the rows sorted and the cursor placed. An
// error in any of these steps leaves the set closed and empty and is passed on, without AfterOpen.
void TDataSet::Open() {
    if (Active()) return;
    Fire(BeforeOpen);
    try {
        InternalOpen();
        state_ = dsBrowse;
        ResolveIndex();
        SortRows();
        ResetCursor();
        if (cur_ >= 0) FetchCurrent();
    } catch (...) {
        state_ = dsInactive;
        order_.Clear();  // before the rows it points to go
        records_.clear();
        cur_ = -1;
        bof_ = eof_ = true;
        // Default fields must go too, or the next Open would keep them instead of making fields
        // from its own answer.
        if (defaultFields_) DropDefaultFields();
        throw;
    }
    DataEvent(TDataEvent::LayoutChange);
    DataEvent(TDataEvent::UpdateState);
    DataEvent(TDataEvent::DataSetChange);
    Fire(AfterOpen);
}

// Does nothing on a closed set. BeforeClose and InternalClose run while the rows and the active
// state are still there; the data sources and AfterClose see the set already closed.
void TDataSet::Close() {
    if (!Active()) return;
    Fire(BeforeClose);
    // Closing discards what was not posted, as it discards the rows.
    editBuf_.clear();
    editRec_ = nullptr;
    modified_ = false;
    InternalClose();
    state_ = dsInactive;
    // The order goes first, since it points into the rows that records_ owns.
    order_.Clear();
    records_.clear();
    cur_ = -1;
    bof_ = eof_ = true;
    // Declared fields and those from definitions stay; only fields made from an answer are
    // dropped, so the next answer may have other columns.
    if (defaultFields_) DropDefaultFields();
    DataEvent(TDataEvent::LayoutChange);
    DataEvent(TDataEvent::UpdateState);
    DataEvent(TDataEvent::DataSetChange);
    Fire(AfterClose);
}

void TDataSet::LoadAnswer(const ProviderAnswer& answer) {
    bool hasDataFields = false;
    for (const auto& f : fields_.items_)
        if (!f->Calculated()) hasDataFields = true;
    // Default fields are made only when the set has no field at all. A set that has just
    // calculated fields gets none from the answer.
    if (!hasDataFields && fields_.Count() == 0) {
        for (const ProviderColumn& c : answer.Columns) {
            TFieldType t = c.DataType == ftUnknown ? ftVariant : c.DataType;
            if (t == ftString && c.FixedChar) t = ftFixedChar;
            TField& f = AddField(c.Name, t, c.Size);
            f.FixedChar = c.FixedChar;
            f.Origin = c.Name;
        }
        // Set after the loop, because AddField drops the existing fields whenever this flag is on
        // and would leave only the last column.
        defaultFields_ = true;
    }
    // Column of the answer for every field (-1: none, for calculated fields).
    std::vector<int> source(static_cast<size_t>(fields_.Count()), -1);
    // Columns are matched by name without regard to case, and the first match wins. Fields B, a
    // calculated C and A over columns A, B give {1, -1, 0}. Columns without a field are ignored,
    // but a data field without a column is an error.
    for (int i = 0; i < fields_.Count(); ++i) {
        TField& f = fields_[i];
        if (f.Calculated()) continue;
        for (size_t c = 0; c < answer.Columns.size(); ++c) {
            if (rtl::SameText(answer.Columns[c].Name, f.FieldName)) {
                source[static_cast<size_t>(i)] = static_cast<int>(c);
                break;
            }
        }
        if (source[static_cast<size_t>(i)] < 0) Fail("Field '" + f.FieldName + "' not found");
    }
    for (const auto& row : answer.Rows) {
        // Starts as all nulls, so calculated fields have their place in the row before they are
        // first computed.
        std::vector<rtl::Variant> values(static_cast<size_t>(fields_.Count()), rtl::Variant::Null());
        for (int i = 0; i < fields_.Count(); ++i) {
            const int c = source[static_cast<size_t>(i)];
            if (c < 0) continue;
            if (static_cast<size_t>(c) >= row.size()) Fail("The answer has a row shorter than its columns");
            values[static_cast<size_t>(i)] = fields_[i].Coerce(row[static_cast<size_t>(c)]);
        }
        AddLoadedRow(std::move(values));
    }
}

// Puts a row at the end without sorting; Open sorts once after loading. The values are cut or
// padded with null to the number of fields, so that a field index always fits a stored row.
void TDataSet::AddLoadedRow(std::vector<rtl::Variant> values) {
    values.resize(static_cast<size_t>(fields_.Count()), rtl::Variant::Null());
    auto rec = std::make_unique<Record>();
    // Ids grow in the order rows are made and Close does not reset the counter, so a bookmark to a
    // row that is gone does not match a later one.
    rec->Id = nextId_++;
    rec->Values = std::move(values);
    // Taken before the move, because rec is empty afterwards and order_ needs the address.
    Record* raw = rec.get();
    records_.emplace(raw->Id, std::move(rec));
    order_.Insert(order_.Size(), raw);
}

void TDataSet::ClearRows() {
    CheckActive();
    // An unposted edit is dropped together with the rows, without the cancel events. The state
    // must leave edit mode, as editRec_ would otherwise point at a destroyed row.
    if (state_ == dsEdit || state_ == dsInsert) {
        editBuf_.clear();
        editRec_ = nullptr;
        modified_ = false;
        state_ = dsBrowse;
        DataEvent(TDataEvent::UpdateState);
    }
    order_.Clear();
    records_.clear();
    ResetCursor();
    DataEvent(TDataEvent::DataSetChange);
}

// The pointers lead into the live rows in current order and hold only until those rows are
// removed. Values still in the edit buffer are not among them.
std::vector<const std::vector<rtl::Variant>*> TDataSet::RowValues() const {
    std::vector<const std::vector<rtl::Variant>*> out;
    for (Record* r : order_.ToVector()) out.push_back(&r->Values);
    return out;
}

// ---- index --------------------------------------------------------------------

void TDataSet::SetIndexFields(const std::string& names) {
    if (names == indexNames_) return;
    const std::string old = indexNames_;
    indexNames_ = names;
    // While closed the names are only stored; Open resolves them once fields exist.
    if (!Active()) return;
    CheckBrowseMode();
    // The bookmark holds the row's id, not its position, so it still finds the row after sorting.
    const TBookmark here = GetBookmark();
    try {
        ResolveIndex();
    } catch (...) {
        // ResolveIndex empties indexFields_ before it can fail, so after an unknown name the old
        // list has to be built again, not just the old text put back.
        indexNames_ = old;
        ResolveIndex();
        throw;
    }
    SortRows();
    // The cursor follows its row to the new position; since the row itself is the same, no scroll
    // events fire.
    if (!here.IsNull()) {
        cur_ = static_cast<long>(order_.PositionOf(records_.at(here.Id).get()));
    } else {
        ResetCursor();
    }
    DataEvent(TDataEvent::DataSetChange);
}

void TDataSet::ResolveIndex() {
    indexFields_.clear();
    for (const std::string& n : SplitNames(indexNames_)) {
        TField& f = FieldByName(n);
        // Calculated values are computed only when a row is fetched or looked up, so they could
        // not keep the rows in a dependable order.
        if (f.Calculated()) Fail("Field '" + f.FieldName + "' is calculated and cannot be an index field");
        indexFields_.push_back(f.Index());
    }
}

// Compares by index fields and settles ties by id, so no two rows are equal. That makes the sort
// repeatable and gives each row one exact place: with equal keys, id 3 stands before id 7.
int TDataSet::CompareRecords(const std::vector<rtl::Variant>& a, uint64_t ida, const std::vector<rtl::Variant>& b,
                             uint64_t idb) const {
    for (int fi : indexFields_) {
        const int c = CompareStored(a[static_cast<size_t>(fi)], b[static_cast<size_t>(fi)], fields_[fi]);
        if (c != 0) return c;
    }
    return ida < idb ? -1 : (ida > idb ? 1 : 0);
}

void TDataSet::SortRows() {
    std::vector<Record*> rows = order_.ToVector();
    if (indexFields_.empty()) {
        // Without index fields the rows go back to the order they were made in.
        auto byId = [](const Record* x, const Record* y) { return x->Id < y->Id; };
        // Freshly loaded rows are already in id order, so the sort and the rebuilding of order_
        // are skipped.
        if (std::is_sorted(rows.begin(), rows.end(), byId)) return;
        std::sort(rows.begin(), rows.end(), byId);
        order_.Assign(rows);
        return;
    }
    std::sort(rows.begin(), rows.end(), [this](const Record* x, const Record* y) {
        return CompareRecords(x->Values, x->Id, y->Values, y->Id) < 0;
    });
    order_.Assign(rows);
}

// Binary search for the first position not below the given row. It needs order_ sorted and the row
// itself taken out. With keys 10, 20, 20 of ids 1, 2, 3, a new 20 with id 4 tries position 1, then
// 2, and gets 3, after its equals.
size_t TDataSet::SortedPosition(const std::vector<rtl::Variant>& values, uint64_t id) const {
    size_t lo = 0, hi = order_.Size();
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        const Record* r = order_.At(mid);
        if (CompareRecords(r->Values, r->Id, values, id) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// ---- cursor ---------------------------------------------------------------------

TDataSet::Record* TDataSet::CurrentRecord() const {
    // No current row exists before the first row or in an empty set, and callers get null then.
    if (cur_ < 0 || static_cast<size_t>(cur_) >= order_.Size()) return nullptr;
    return order_.At(static_cast<size_t>(cur_));
}

// With rows, the cursor goes to the first one with only bof_ set; without rows, cur_ is -1 and
// both ends are true at once.
void TDataSet::ResetCursor() {
    cur_ = order_.Empty() ? -1 : 0;
    bof_ = true;
    eof_ = order_.Empty();
}

// Fills the calculated fields of the given row, which may be a stored row or the edit buffer.
void TDataSet::CalculateFields(std::vector<rtl::Variant>& values) {
    if (!HasCalcFields()) return;
    // Old results are cleared first, so a field the handler does not set shows null and not the
    // value from an earlier run.
    for (const auto& f : fields_.items_)
        if (f->Calculated()) values[static_cast<size_t>(f->Index())] = rtl::Variant::Null();
    if (!OnCalcFields) return;
    // Must stand before the two assignments below, because it copies the state and target as they
    // are now.
    StateGuard guard{state_, state_, calcTarget_, calcTarget_};
    // In this state field reads and writes go to calcTarget_, and SetFieldValue accepts only
    // calculated fields.
    state_ = dsCalcFields;
    calcTarget_ = &values;
    OnCalcFields(*this);
}

void TDataSet::FetchCurrent() {
    if (Record* r = CurrentRecord()) CalculateFields(r->Values);
}

// The single path for cursor moves that fire scroll events. BeforeScroll still sees the old row.
// The caller must have checked that pos is in range and set bof_ and eof_.
void TDataSet::MoveTo(long pos) {
    Fire(BeforeScroll);
    cur_ = pos;
    FetchCurrent();
    DataEvent(TDataEvent::DataSetScroll);
    Fire(AfterScroll);
}

void TDataSet::First() {
    CheckActive();
    CheckBrowseMode();
    if (order_.Empty()) {
        bof_ = eof_ = true;
        return;
    }
    bof_ = true;
    eof_ = false;
    // Scroll events fire only when the row really changes.
    if (cur_ != 0) {
        MoveTo(0);
    } else {
        FetchCurrent();  // a fetched row is always computed afresh
    }
}

void TDataSet::Last() {
    CheckActive();
    CheckBrowseMode();
    if (order_.Empty()) {
        bof_ = eof_ = true;
        return;
    }
    eof_ = true;
    bof_ = false;
    const long last = static_cast<long>(order_.Size()) - 1;
    if (cur_ != last) {
        MoveTo(last);
    } else {
        FetchCurrent();
    }
}

void TDataSet::Next() {
    CheckActive();
    CheckBrowseMode();
    if (order_.Empty()) {
        bof_ = eof_ = true;
        return;
    }
    // On the last row the cursor stays and only eof_ is set, so a loop that runs until Eof handles
    // the last row too. With 3 rows and cur_ at 2, 3 >= 3 ends the walk without scroll events.
    if (static_cast<size_t>(cur_ + 1) >= order_.Size()) {
        eof_ = true;
        return;
    }
    bof_ = false;
    eof_ = false;
    MoveTo(cur_ + 1);
}

void TDataSet::Prior() {
    CheckActive();
    CheckBrowseMode();
    if (order_.Empty()) {
        bof_ = eof_ = true;
        return;
    }
    // Mirror of Next: on the first row the cursor stays and only bof_ becomes true.
    if (cur_ <= 0) {
        bof_ = true;
        return;
    }
    bof_ = false;
    eof_ = false;
    MoveTo(cur_ - 1);
}

// Returns the rows really passed, negative for backward moves. From the first of 3 rows, MoveBy(5)
// moves twice, the third Next only sets eof_, and the result is 2.
int TDataSet::MoveBy(int distance) {
    int moved = 0;
    while (distance > 0 && !Eof()) {
        const long before = cur_;
        Next();
        if (cur_ != before) ++moved;
        --distance;
    }
    while (distance < 0 && !Bof()) {
        const long before = cur_;
        Prior();
        if (cur_ != before) --moved;
        ++distance;
    }
    return moved;
}

int TDataSet::RecordCount() const {
    CheckActive();
    // A new row counts only after it is posted.
    return static_cast<int>(order_.Size());
}

// A closed set counts as empty; an open set without rows does not while a new row is being
// entered.
bool TDataSet::IsEmpty() const { return !Active() || (order_.Empty() && state_ != dsInsert); }

// Counts from 1; 0 means no row, a closed set or a new row not yet posted.
int TDataSet::RecNo() const {
    if (!Active() || state_ == dsInsert || cur_ < 0) return 0;
    return static_cast<int>(cur_) + 1;
}

void TDataSet::SetRecNo(int recNo) {
    CheckActive();
    CheckBrowseMode();
    if (recNo < 1 || static_cast<size_t>(recNo) > order_.Size())
        Fail("Record number " + std::to_string(recNo) + " out of range");
    // Going to the last row by number does not set eof_, unlike Last.
    bof_ = recNo == 1;
    eof_ = false;
    if (cur_ != recNo - 1)
        MoveTo(recNo - 1);
    else
        FetchCurrent();
}

// Recomputes the current row and notifies the sources; it does not fetch rows again from a
// provider.
void TDataSet::Refresh() {
    CheckActive();
    CheckBrowseMode();
    FetchCurrent();
    DataEvent(TDataEvent::DataSetChange);
}

// ---- field values ---------------------------------------------------------------

const rtl::Variant& TDataSet::FieldValueRef(int fieldIndex) const {
    // Chooses where a field is read from by state. During an edit the buffer is seen and not the
    // stored row; during calculation it is the row being calculated, whichever row is current. No
    // row or an index out of range reads as null.
    const std::vector<rtl::Variant>* row = nullptr;
    switch (state_) {
        case dsInactive: return NullValue();
        case dsEdit:
        case dsInsert: row = &editBuf_; break;
        case dsCalcFields: row = calcTarget_; break;
        case dsBrowse:
            if (Record* r = CurrentRecord()) row = &r->Values;
            break;
    }
    if (!row || fieldIndex < 0 || static_cast<size_t>(fieldIndex) >= row->size()) return NullValue();
    return (*row)[static_cast<size_t>(fieldIndex)];
}

void TDataSet::SetFieldValue(TField& field, const rtl::Variant& stored) {
    CheckActive();
    if (field.ReadOnly) Fail("Field '" + field.FieldName + "' cannot be modified");
    // A handler of OnCalcFields writes straight into the row being computed, with no modified mark
    // and no event, so computing a row never counts as an edit.
    if (state_ == dsCalcFields) {
        if (!field.Calculated()) Fail("Dataset not in edit or insert mode");
        (*calcTarget_)[static_cast<size_t>(field.Index())] = stored;
        return;
    }
    if (state_ != dsEdit && state_ != dsInsert) Fail("Dataset not in edit or insert mode");
    editBuf_[static_cast<size_t>(field.Index())] = stored;
    // Writing a calculated field does not mark the row as modified, so CheckBrowseMode would
    // cancel such an edit rather than post it.
    if (!field.Calculated()) {
        modified_ = true;
        // Keeps calculated fields in step with each data value set. The handler's own writes take
        // the branch above, so this does not call itself again.
        if (AutoCalcFields) CalculateFields(editBuf_);
    }
    DataEvent(TDataEvent::RecordChange, &field);
}

// ---- editing --------------------------------------------------------------------

void TDataSet::CheckBrowseMode() {
    CheckActive();
    // Leaving a row saves it if something was changed and otherwise drops the edit, so an
    // untouched new row leaves nothing behind. An error from Post goes to the caller and stops the
    // move.
    if (state_ == dsEdit || state_ == dsInsert) {
        if (modified_)
            Post();
        else
            Cancel();
    }
}

void TDataSet::Edit() {
    CheckActive();
    if (state_ == dsEdit || state_ == dsInsert) return;
    // With no row to edit, a new one is started instead.
    if (order_.Empty()) {
        Append();
        return;
    }
    Fire(BeforeEdit);
    Record* r = CurrentRecord();
    editRec_ = r;
    // Work goes on in a copy; the stored row stays as it was until Post, so Cancel only has to
    // drop the buffer.
    editBuf_ = r->Values;
    modified_ = false;
    state_ = dsEdit;
    DataEvent(TDataEvent::UpdateState);
    Fire(AfterEdit);
}

void TDataSet::Insert() {
    CheckActive();
    CheckBrowseMode();
    Fire(BeforeInsert);
    // Cancel uses this to return to the row that was current.
    beforeInsert_ = cur_;
    // The new row goes before the current one, or to position 0 when there is none. This place is
    // used only when no index fields are set.
    insertPos_ = cur_ < 0 ? 0 : static_cast<size_t>(cur_);
    editRec_ = nullptr;
    editBuf_.assign(static_cast<size_t>(fields_.Count()), rtl::Variant::Null());
    modified_ = false;
    state_ = dsInsert;
    // Runs with the state already dsInsert so the handler may set fields. Data fields it sets mark
    // the row as modified, so it will then be posted, not dropped, when the cursor moves on.
    Fire(OnNewRecord);
    CalculateFields(editBuf_);
    DataEvent(TDataEvent::UpdateState);
    DataEvent(TDataEvent::DataSetChange);
    Fire(AfterInsert);
}

void TDataSet::Append() {
    CheckActive();
    CheckBrowseMode();
    Insert();
    // Insert has put the place at the current row; in a set of 5 rows with cur_ at 2 this changes
    // it from 2 to 5.
    insertPos_ = order_.Size();
}

void TDataSet::StampAndCheckRequired() {
    // Stamps go directly into the buffer, past the ReadOnly check and without RecordChange events.
    // A field the set does not have is skipped.
    if (stampAuditFields_) {
        const bool isNew = state_ == dsInsert;
        if (TField* f = FindField("act_usua")) editBuf_[static_cast<size_t>(f->Index())] = f->Coerce(auditUser_);
        if (TField* f = FindField("act_hora"))
            editBuf_[static_cast<size_t>(f->Index())] = f->Coerce(rtl::Variant(rtl::Now()));
        if (TField* f = FindField("act_esta"))
            editBuf_[static_cast<size_t>(f->Index())] = f->Coerce(rtl::Variant(isNew ? "I" : "M"));
    }
    // Comes after stamping, so a required audit field counts as filled. A failure here leaves the
    // buffer and the edit state as they are, and the row can be completed and posted again.
    for (const auto& f : fields_.items_) {
        if (f->Required && !f->Calculated() && IsNullish(editBuf_[static_cast<size_t>(f->Index())]))
            Fail("Field '" + f->DisplayName() + "' must have a value");
    }
}

// Does nothing outside an edit or insert. BeforePost may still change fields, and both it and the
// required check can raise before any stored row is touched.
void TDataSet::Post() {
    CheckActive();
    if (state_ != dsEdit && state_ != dsInsert) return;
    Fire(BeforePost);
    StampAndCheckRequired();
    Record* target = nullptr;
    if (state_ == dsEdit) {
        target = editRec_;
        if (!indexFields_.empty()) {
            // The row leaves the order before its values change, because SortedPosition needs all
            // remaining rows to be sorted while it searches.
            order_.Erase(order_.PositionOf(target));
            target->Values = std::move(editBuf_);
            order_.Insert(SortedPosition(target->Values, target->Id), target);
        } else {
            target->Values = std::move(editBuf_);
        }
    } else {
        auto rec = std::make_unique<Record>();
        rec->Id = nextId_++;
        rec->Values = std::move(editBuf_);
        target = rec.get();
        records_.emplace(target->Id, std::move(rec));
        // Without index fields the row goes where Insert or Append put it, limited to the current
        // end; with them its values decide and insertPos_ is ignored.
        const size_t pos = indexFields_.empty() ? std::min(insertPos_, order_.Size())
                                                : SortedPosition(target->Values, target->Id);
        order_.Insert(pos, target);
    }
    // The values were moved out, so the buffer is brought back to a known empty state.
    editBuf_.clear();
    editRec_ = nullptr;
    modified_ = false;
    state_ = dsBrowse;
    // Sorting may have put the row elsewhere, so the cursor is looked up again and stays on the
    // posted row.
    cur_ = static_cast<long>(order_.PositionOf(target));
    bof_ = eof_ = false;
    FetchCurrent();
    DataEvent(TDataEvent::UpdateState);
    DataEvent(TDataEvent::DataSetChange);
    Fire(AfterPost);
}

void TDataSet::Cancel() {
    CheckActive();
    if (state_ != dsEdit && state_ != dsInsert) return;
    Fire(BeforeCancel);
    const bool wasInsert = state_ == dsInsert;
    editBuf_.clear();
    editRec_ = nullptr;
    modified_ = false;
    state_ = dsBrowse;
    // Only an insert needs the cursor restored, to the earlier row kept within the present range:
    // in an empty set cur_ is -1 and both ends are true. After an edit the cursor has not moved.
    if (wasInsert) {
        cur_ = order_.Empty() ? -1 : std::min<long>(std::max<long>(beforeInsert_, 0),
                                                    static_cast<long>(order_.Size()) - 1);
        bof_ = eof_ = order_.Empty();
    }
    FetchCurrent();
    DataEvent(TDataEvent::UpdateState);
    DataEvent(TDataEvent::DataSetChange);
    Fire(AfterCancel);
}

void TDataSet::Delete() {
    CheckActive();
    // Deleting a row that was never posted is just a cancel, so the delete events do not fire.
    if (state_ == dsInsert) {
        Cancel();
        return;
    }
    if (order_.Empty()) Fail("Cannot perform this operation on an empty dataset");
    // The edit is dropped first, so that editRec_ does not keep pointing at the row about to be
    // destroyed.
    if (state_ == dsEdit) Cancel();
    Fire(BeforeDelete);
    // Erase hands back the row's pointer, and only after it has left the order does records_
    // destroy it.
    Record* r = order_.Erase(static_cast<size_t>(cur_));
    records_.erase(r->Id);
    if (order_.Empty()) {
        cur_ = -1;
        bof_ = eof_ = true;
    } else {
        // The following row moves up into the same position, so cur_ changes only at the end:
        // deleting position 3 of 4 rows gives 2, deleting position 1 stays at 1.
        if (static_cast<size_t>(cur_) >= order_.Size()) cur_ = static_cast<long>(order_.Size()) - 1;
        bof_ = eof_ = false;
        FetchCurrent();
    }
    DataEvent(TDataEvent::DataSetChange);
    Fire(AfterDelete);
}

// ---- search -------------------------------------------------------------------

std::vector<TField*> TDataSet::ResolveFieldList(const std::string& names) const {
    std::vector<TField*> out;
    for (const std::string& n : SplitNames(names)) out.push_back(&FieldByName(n));
    if (out.empty()) Fail("No key fields given");
    return out;
}

std::vector<rtl::Variant> TDataSet::PrepareKeys(const std::vector<TField*>& keys, const rtl::Variant& keyValues,
                                                TLocateOptions options) const {
    std::vector<rtl::Variant> values;
    // An array gives one value for each key field, read from its own low bound; a single value
    // serves a single key field.
    if (keyValues.IsArray()) {
        for (int i = keyValues.LowBound(); i <= keyValues.HighBound(); ++i) values.push_back(keyValues[i]);
    } else {
        values.push_back(keyValues);
    }
    if (values.size() != keys.size())
        Fail("Locate needs " + std::to_string(keys.size()) + " key values, got " + std::to_string(values.size()));
    for (size_t i = 0; i < keys.size(); ++i) {
        // A key is compared as the field would store it (texts cut to the
        // field's size), so that a stored row is found by the value written.
        values[i] = keys[i]->Coerce(values[i]);
        // The key is upper-cased once here, and Matches does the same to each stored text.
        if (options.Contains(loCaseInsensitive) && keys[i]->IsText() && !IsNullish(values[i]))
            values[i] = rtl::Variant(rtl::AnsiUpperCase(values[i].AsString()));
    }
    return values;
}

bool TDataSet::Matches(const std::vector<rtl::Variant>& row, const std::vector<TField*>& keys,
                       const std::vector<rtl::Variant>& values, TLocateOptions options) const {
    for (size_t i = 0; i < keys.size(); ++i) {
        const TField& f = *keys[i];
        const rtl::Variant& stored = row[static_cast<size_t>(f.Index())];
        const rtl::Variant& key = values[i];
        // A null key matches only a missing stored value, also in a partial search, and a missing
        // value never matches a real key.
        if (IsNullish(key) || IsNullish(stored)) {
            if (IsNullish(key) != IsNullish(stored)) return false;
            continue;
        }
        if (f.IsText()) {
            std::string s = stored.AsString();
            if (options.Contains(loCaseInsensitive)) s = rtl::AnsiUpperCase(s);
            const std::string k = key.AsString();
            if (options.Contains(loPartialKey) ? !StartsWith(s, k) : s != k) return false;
        } else if (CompareStored(stored, key, f) != 0) {
            return false;
        }
    }
    return true;
}

// Needs the keys to be the leading index fields in index order, and a search that respects case,
// because the rows are sorted by the bytes of their texts. Returns a position in order_ or -1.
long TDataSet::FindRowByIndex(const std::vector<TField*>& keys, const std::vector<rtl::Variant>& values,
                              TLocateOptions options) const {
    const bool partial = options.Contains(loPartialKey);
    // Only a text key that is not null can be a prefix; all other keys need equal values even with
    // loPartialKey.
    auto isPrefixLevel = [&](size_t level) {
        return partial && keys[level]->IsText() && !IsNullish(values[level]);
    };
    // Compares a row with the keys of levels [from, to), which the index
    // orders lexicographically within a range where the earlier levels agree.
    auto compareLevels = [&](const Record* r, size_t from, size_t to, const rtl::Variant* groupValue) {
        for (size_t l = from; l < to; ++l) {
            const TField& f = *keys[l];
            // groupValue replaces the key of the first level only, so that a full stored text can
            // be searched for in place of the prefix.
            const rtl::Variant& key = (l == from && groupValue) ? *groupValue : values[l];
            const int c = CompareStored(r->Values[static_cast<size_t>(f.Index())], key, f);
            if (c != 0) return c;
        }
        return 0;
    };
    // First position in [lo, hi) not below (upper: above) the keys of the levels.
    auto bound = [&](size_t lo, size_t hi, size_t from, size_t to, bool upper, const rtl::Variant* groupValue) {
        while (lo < hi) {
            const size_t mid = lo + (hi - lo) / 2;
            const int c = compareLevels(order_.At(mid), from, to, groupValue);
            if (c < 0 || (upper && c == 0))
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo;
    };
    // Narrows the range [lo, hi) level by level. In that range all earlier levels already match,
    // which is why reaching the last level means its first row is the answer.
    std::function<long(size_t, size_t, size_t)> search = [&](size_t lo, size_t hi, size_t level) -> long {
        if (lo >= hi) return -1;
        if (level == keys.size()) return static_cast<long>(lo);
        size_t next = level;
        while (next < keys.size() && !isPrefixLevel(next)) ++next;
        if (next == keys.size()) {
            // Only whole values from here: one search over all of them.
            const size_t pos = bound(lo, hi, level, next, false, nullptr);
            if (pos < hi && compareLevels(order_.At(pos), level, next, nullptr) == 0) return static_cast<long>(pos);
            return -1;
        }
        if (next > level) {
            // Whole keys before the next prefix cut the range to the rows equal in all of them,
            // [a, b), and the prefix is then searched only there.
            const size_t a = bound(lo, hi, level, next, false, nullptr);
            const size_t b = bound(a, hi, level, next, true, nullptr);
            return search(a, b, next);
        }
        // A prefix: the texts that begin with it stand together from its
        // lower bound on; try each distinct text in order.
        const TField& f = *keys[level];
        const size_t fi = static_cast<size_t>(f.Index());
        const std::string prefix = values[level].AsString();
        // A prefix sorts before or equal to every text that begins with it, so its own lower bound
        // is where those texts start.
        size_t start = bound(lo, hi, level, level + 1, false, nullptr);
        while (start < hi) {
            const rtl::Variant& v = order_.At(start)->Values[fi];
            if (IsNullish(v) || !StartsWith(v.AsString(), prefix)) break;
            // Later keys are sorted only among rows with the same text, so each text is searched
            // as its own group. For "Ma" and 5 over (Mar, 7), (Mas, 5), (Mat, 5), group Mar fails,
            // group Mas matches, and the result is position 1.
            const size_t groupEnd = bound(start, hi, level, level + 1, true, &v);
            const long found = search(start, groupEnd, level + 1);
            if (found >= 0) return found;
            start = groupEnd;
        }
        return -1;
    };
    return search(0, order_.Size(), 0);
}

// Uses binary search when the index allows it and otherwise tests the rows from the first on.
long TDataSet::FindRow(const std::vector<TField*>& keys, const std::vector<rtl::Variant>& values,
                       TLocateOptions options) const {
    bool useIndex = !options.Contains(loCaseInsensitive) && keys.size() <= indexFields_.size();
    // The keys must be the first index fields in the same order. With index "A;B", the keys "A"
    // and "A;B" qualify, while "B" and "B;A" lead to the scan.
    for (size_t i = 0; useIndex && i < keys.size(); ++i)
        if (keys[i]->Index() != indexFields_[i]) useIndex = false;
    if (useIndex) return FindRowByIndex(keys, values, options);
    const size_t n = order_.Size();
    for (size_t pos = 0; pos < n; ++pos)
        if (Matches(order_.At(pos)->Values, keys, values, options)) return static_cast<long>(pos);
    return -1;
}

bool TDataSet::Locate(const std::string& keyFields, const rtl::Variant& keyValues, TLocateOptions options) {
    CheckActive();
    CheckBrowseMode();
    const std::vector<TField*> keys = ResolveFieldList(keyFields);
    for (TField* k : keys)
        if (k->Calculated()) Fail("Field '" + k->FieldName + "' is calculated and cannot be a key field");
    const std::vector<rtl::Variant> values = PrepareKeys(keys, keyValues, options);
    const long pos = FindRow(keys, values, options);
    // Not found leaves the cursor on its row and fires no scroll events, though a pending edit has
    // already been posted or cancelled above.
    if (pos < 0) return false;
    bof_ = eof_ = false;
    if (pos != cur_)
        MoveTo(pos);
    else
        FetchCurrent();
    return true;
}

// Finds a row as Locate does, but returns values from it without moving the cursor or firing
// scroll events. No match gives null.
rtl::Variant TDataSet::Lookup(const std::string& keyFields, const rtl::Variant& keyValues,
                              const std::string& resultFields) {
    CheckActive();
    CheckBrowseMode();
    const std::vector<TField*> keys = ResolveFieldList(keyFields);
    const std::vector<TField*> results = ResolveFieldList(resultFields);
    const std::vector<rtl::Variant> values = PrepareKeys(keys, keyValues, {});
    const long pos = FindRow(keys, values, {});
    if (pos < 0) return rtl::Variant::Null();
    std::vector<rtl::Variant>& row = order_.At(static_cast<size_t>(pos))->Values;
    bool needsCalc = false;
    for (TField* r : results) needsCalc = needsCalc || r->Calculated();
    // The row found need not be the current one, so its calculated fields may never have been
    // computed or may be out of date.
    if (needsCalc) CalculateFields(row);
    auto valueOf = [&](TField* f) {
        const rtl::Variant& v = row[static_cast<size_t>(f->Index())];
        return v.IsEmpty() ? rtl::Variant::Null() : v;
    };
    // One result field gives its plain value, several give an array in the order they were named.
    if (results.size() == 1) return valueOf(results[0]);
    std::vector<rtl::Variant> out;
    for (TField* r : results) out.push_back(valueOf(r));
    return rtl::VarArrayOf(out);
}

// ---- bookmarks ------------------------------------------------------------------

TBookmark TDataSet::GetBookmark() const {
    // A new row has no id until it is posted, so it gives a null bookmark.
    if (!Active() || state_ == dsInsert) return {};
    Record* r = CurrentRecord();
    return r ? TBookmark{r->Id} : TBookmark{};
}

bool TDataSet::BookmarkValid(const TBookmark& b) const {
    // Checks by id, so a bookmark stays valid through sorting and ends when its row is deleted.
    return Active() && !b.IsNull() && records_.count(b.Id) > 0;
}

void TDataSet::GotoBookmark(const TBookmark& b) {
    CheckActive();
    CheckBrowseMode();
    auto it = records_.find(b.Id);
    if (b.IsNull() || it == records_.end()) Fail("Record not found");
    const long pos = static_cast<long>(order_.PositionOf(it->second.get()));
    bof_ = eof_ = false;
    if (pos != cur_)
        MoveTo(pos);
    else
        FetchCurrent();
}

int TDataSet::CompareBookmarks(const TBookmark& a, const TBookmark& b) const {
    // Null bookmarks are equal to each other and come before all others.
    if (a.IsNull() || b.IsNull()) return a.IsNull() == b.IsNull() ? 0 : (a.IsNull() ? -1 : 1);
    auto ia = records_.find(a.Id), ib = records_.find(b.Id);
    if (ia == records_.end() || ib == records_.end()) Fail("Record not found");
    // Compares places in the current order, not ids, so the result may change with the index
    // fields.
    const size_t pa = order_.PositionOf(ia->second.get()), pb = order_.PositionOf(ib->second.get());
    return pa < pb ? -1 : (pa > pb ? 1 : 0);
}

// ---- controls and data sources ------------------------------------------------------

void TDataSet::DisableControls() { ++disableCount_; }

void TDataSet::EnableControls() {
    // A call without a matching DisableControls is ignored, so the counter cannot go below zero.
    if (disableCount_ == 0) return;
    if (--disableCount_ > 0) return;
    // The marks are copied and cleared before sending, so events that a handler holds back anew
    // are not lost or sent twice.
    const bool state = pendingState_, change = pendingChange_;
    pendingState_ = pendingChange_ = false;
    if (state) DataEvent(TDataEvent::UpdateState);
    // However many events were held back, the sources get at most one of each kind, and a change
    // of state brings a data change with it.
    if (change || state) DataEvent(TDataEvent::DataSetChange);
}

void TDataSet::DataEvent(TDataEvent event, TField* field) {
    if (disableCount_ > 0) {
        // Everything but a state change, such as a scroll or a single field, is merged into one
        // general change, as the sources must then read everything again.
        if (event == TDataEvent::UpdateState)
            pendingState_ = true;
        else
            pendingChange_ = true;
        return;
    }
    // A handler may attach or detach sources; work on a copy.
    const std::vector<TDataSource*> sources = sources_;
    for (TDataSource* s : sources) {
        // Checked against the live list each time, because an earlier handler may have detached
        // this source. One attached meanwhile does not get the present event.
        if (std::find(sources_.begin(), sources_.end(), s) != sources_.end()) s->Notify(event, field);
    }
}

void TDataSet::AttachSource(TDataSource* s) {
    // Attaching the same source twice keeps one entry, so it is notified once for each event.
    if (std::find(sources_.begin(), sources_.end(), s) == sources_.end()) sources_.push_back(s);
}

// Detaching a source that is not in the list changes nothing.
void TDataSet::DetachSource(TDataSource* s) { sources_.erase(std::remove(sources_.begin(), sources_.end(), s), sources_.end()); }

}  // namespace data
