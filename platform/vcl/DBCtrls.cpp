/*
 * Shows dataset contents in Qt widgets and carries user actions back to the dataset. Each control
 * owns a TDataLink that listens to a data source and calls the control when something changes. The
 * grid paints from a text copy of all rows, read by EnsureSnapshot when dirty_ is set, and keeps
 * its selected row and the dataset's cursor in step both ways. The edit and the label read their
 * field directly, and the edit writes it back when editing ends. The flags snapshotting_, syncing_
 * and showing_ stop a control from reacting to changes it causes itself.
 */
#include "platform/vcl/DBCtrls.h"

#include <QHeaderView>
#include <QMouseEvent>

#include "platform/vcl/Application.h"

namespace vcl {

void TDataLink::SetDataSource(data::TDataSource* source) {
    if (source == source_) return;
    // The old listener goes before the new one is added, so one link never hears two sources. An
    // id_ of 0 means that nothing is registered, and a null source just detaches.
    if (source_ && id_) source_->RemoveListener(id_);
    source_ = source;
    id_ = 0;
    // The listener captures this link's address, so the link must not move while attached.
    if (source_) id_ = source_->AddListener([this](data::TDataEvent e, data::TField* f) { if (handler_) handler_(e, f); });
}

// ---------------------------------------------------------------- grid

TGridModel::TGridModel(TDBGrid& grid) : QAbstractTableModel(&grid), grid_(grid) {}

int TGridModel::rowCount(const QModelIndex& parent) const {
    // Qt asks a table model for children of its cells too; a flat table answers zero.
    if (parent.isValid()) return 0;
    return grid_.RowCount();
}

int TGridModel::columnCount(const QModelIndex& parent) const {
    if (parent.isValid()) return 0;
    return grid_.VisibleColumnCount();
}

QVariant TGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    bool current = index.row() == grid_.CurrentRow();
    switch (role) {
        case Qt::DisplayRole: return QString::fromStdString(grid_.CellText(index.row(), index.column()));
        case Qt::BackgroundRole: return grid_.RowBackground(index.row(), current);
        case Qt::ForegroundRole: return grid_.RowForeground(index.row(), current);
        default: return {};
    }
}

QVariant TGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Horizontal) return QString::fromStdString(grid_.ColumnTitle(section));
    // Row headers get no text.
    return {};
}

TDBGrid::TDBGrid(QWidget* parent)
    : QTableView(parent), link_([this](data::TDataEvent e, data::TField* f) { OnData(e, f); }) {
    model_ = new TGridModel(*this);
    setModel(model_);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    verticalHeader()->setDefaultSectionSize(20);
    verticalHeader()->setFixedWidth(12);
    setFocusPolicy(Qt::StrongFocus);
}

// Detached first because the listener calls back into this grid, whose members are about to be
// destroyed.
TDBGrid::~TDBGrid() { link_.SetDataSource(nullptr); }

void TDBGrid::SetDataSource(data::TDataSource* source) {
    link_.SetDataSource(source);
    Refresh();
}

void TDBGrid::AddColumn(const std::string& fieldName, const std::string& title) {
    columns_.push_back({fieldName, title, 0, true});
    Refresh();
}

void TDBGrid::ClearColumns() {
    columns_.clear();
    Refresh();
}

std::vector<data::TField*> TDBGrid::ShownFields() const {
    std::vector<data::TField*> out;
    data::TDataSet* ds = DataSet();
    if (!ds || !ds->Active()) return out;
    if (columns_.empty()) {
        for (const auto& f : ds->Fields())
            if (f->Visible) out.push_back(f.get());
    } else {
        // A column whose field is missing keeps its place as null, so positions here match the
        // visible columns. Callers must check for it.
        for (const auto& c : columns_)
            if (c.Visible) out.push_back(ds->FindField(c.FieldName));  // null: a column without its field
    }
    return out;
}

int TDBGrid::VisibleColumnCount() const {
    // Configured columns are counted without asking the dataset, so the headings remain while it
    // is closed.
    if (!columns_.empty()) {
        int n = 0;
        for (const auto& c : columns_) n += c.Visible ? 1 : 0;
        return n;
    }
    return static_cast<int>(ShownFields().size());
}

// col counts visible columns only. With A shown, B hidden and C shown, col 1 gives C, because B is
// skipped before i advances. An empty title falls back to the field's display name, then to the
// field name.
std::string TDBGrid::ColumnTitle(int col) const {
    if (!columns_.empty()) {
        int i = 0;
        for (const auto& c : columns_) {
            if (!c.Visible) continue;
            if (i++ != col) continue;
            if (!c.Title.empty()) return c.Title;
            data::TDataSet* ds = DataSet();
            data::TField* f = ds && ds->Active() ? ds->FindField(c.FieldName) : nullptr;
            return f ? f->DisplayName() : c.FieldName;
        }
        return {};
    }
    auto fields = ShownFields();
    return col >= 0 && col < static_cast<int>(fields.size()) ? fields[static_cast<size_t>(col)]->DisplayName() : "";
}

std::string TDBGrid::ColumnFieldName(int col) const {
    if (!columns_.empty()) {
        int i = 0;
        for (const auto& c : columns_)
            if (c.Visible && i++ == col) return c.FieldName;
        return {};
    }
    auto fields = ShownFields();
    return col >= 0 && col < static_cast<int>(fields.size()) ? fields[static_cast<size_t>(col)]->FieldName : "";
}

void TDBGrid::EnsureSnapshot() const {
    // During an edit or insert the method also returns early, leaving dirty_ set, so the grid goes
    // on showing the rows read before until a later call finds the dataset browsing.
    if (!dirty_ || snapshotting_) return;
    data::TDataSet* ds = DataSet();
    // Moving the cursor would post or cancel a row being edited: the rows
    // are read again once the dataset is back in browse state.
    if (ds && (ds->State() == data::dsEdit || ds->State() == data::dsInsert)) return;
    rows_.clear();
    dirty_ = false;
    // A closed or empty dataset counts as read, with no rows.
    if (!ds || !ds->Active() || ds->IsEmpty()) return;
    auto fields = ShownFields();
    // While this is set, Refresh, OnData and a nested EnsureSnapshot return at once, so the cursor
    // moves below cannot start another read.
    snapshotting_ = true;
    try {
        // Reading every row moves the cursor: do it unseen and put it back.
        ds->DisableControls();
        data::TBookmark mark = ds->GetBookmark();
        ds->First();
        while (!ds->Eof()) {
            std::vector<std::string> row;
            row.reserve(fields.size());
            // A missing field becomes an empty text, which keeps the later cells under their own
            // headings.
            for (data::TField* f : fields) row.push_back(f ? f->DisplayText() : std::string());
            rows_.push_back(std::move(row));
            ds->Next();
        }
        if (!mark.IsNull() && ds->BookmarkValid(mark)) ds->GotoBookmark(mark);
        // Called with snapshotting_ still set, so an event it raises does not mark the fresh rows
        // dirty again.
        ds->EnableControls();
    } catch (...) {
        ds->EnableControls();
        snapshotting_ = false;
        throw;
    }
    snapshotting_ = false;
}

int TDBGrid::RowCount() const {
    data::TDataSet* ds = DataSet();
    if (!ds || !ds->Active()) return 0;
    // Asking for the count can walk the whole dataset, but only when the rows are dirty.
    EnsureSnapshot();
    return static_cast<int>(rows_.size());
}

std::string TDBGrid::CellText(int row, int col) const {
    EnsureSnapshot();
    if (row < 0 || row >= static_cast<int>(rows_.size())) return {};
    const auto& r = rows_[static_cast<size_t>(row)];
    return col >= 0 && col < static_cast<int>(r.size()) ? r[static_cast<size_t>(col)] : std::string();
}

int TDBGrid::CurrentRow() const {
    data::TDataSet* ds = DataSet();
    if (!ds || !ds->Active() || ds->IsEmpty()) return -1;
    // A row being inserted is not in the copied rows, so no grid row is current.
    if (ds->State() == data::dsInsert) return -1;
    // Records count from 1 and grid rows from 0: record 5 is row 4.
    return ds->RecNo() - 1;
}

QColor TDBGrid::RowBackground(int, bool current) const {
    // The highlight needs the focus too, so in an unfocused grid the current row has the ordinary
    // colours.
    if (current && hasFocus()) return ToQColor(clHighlight);
    return ToQColor(Color);
}

QColor TDBGrid::RowForeground(int, bool current) const {
    if (current && hasFocus()) return ToQColor(clHighlightText);
    return ToQColor(clWindowText);
}

void TDBGrid::Refresh() {
    if (snapshotting_) return;
    // Only marks the copy as old; the next request for rows reads it. SyncSelection comes after
    // the model reset to select the cursor's row again.
    dirty_ = true;
    model_->Reset();
    SyncSelection();
}

void TDBGrid::OnData(data::TDataEvent event, data::TField*) {
    if (snapshotting_) return;
    switch (event) {
        case data::TDataEvent::DataSetScroll: {
            // A scroll moves the cursor but changes no data, so the copied rows are kept. Events
            // without a case of their own mark them for reading again.
            model_->Reset();  // the focus colour moves with the row
            SyncSelection();
            break;
        }
        case data::TDataEvent::UpdateState: break;
        default: Refresh(); break;
    }
}

void TDBGrid::SyncSelection() {
    int row = CurrentRow();
    // selectRow and setCurrentIndex trigger currentChanged, which would otherwise treat this as a
    // user's move and set the dataset's position.
    syncing_ = true;
    if (row >= 0 && row < model_->rowCount()) {
        // Keeps the column of a valid current cell; otherwise the first column is used.
        QModelIndex idx = model_->index(row, currentIndex().isValid() ? std::max(0, currentIndex().column()) : 0);
        setCurrentIndex(idx);
        selectRow(row);
    } else {
        clearSelection();
    }
    syncing_ = false;
}

void TDBGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    if (syncing_ || !current.isValid()) return;
    data::TDataSet* ds = DataSet();
    if (!ds || !ds->Active()) return;
    int want = current.row() + 1;
    // Already on that record: returning here avoids ending a pending edit for a move that goes
    // nowhere.
    if (ds->RecNo() == want) return;
    Guarded(this, [&] {
        // A row being edited has to be settled before the cursor leaves it.
        ds->CheckBrowseMode();
        ds->SetRecNo(want);
    });
}

void TDBGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    QTableView::mouseDoubleClickEvent(event);
    if (OnDblClick) {
        auto fn = OnDblClick;
        Guarded(this, [&] { fn(this); });
    }
}

TNotifyEvent* TDBGrid::NotifyEventSlot(std::string_view name) {
    if (name == "OnDblClick") return &OnDblClick;
    if (name == "OnCellClick") return &OnCellClick;
    return nullptr;
}

bool TDBGrid::SetPublishedProperty(std::string_view name, const QVariant& value) {
    if (name == "Columns") {
        // One field name per entry; "FIELD=Title" gives the column a title.
        columns_.clear();
        for (const QString& entry : value.toStringList()) {
            QString f = entry.section('=', 0, 0).trimmed();
            // Splits at the first '=' only: "COD=A=B" gives field COD with title "A=B". A plain
            // "COD" gets an empty title, which ColumnTitle fills in.
            QString t = entry.contains('=') ? entry.section('=', 1) : QString();
            columns_.push_back({f.toStdString(), t.toStdString(), 0, true});
        }
        Refresh();
        return true;
    }
    if (name == "Color") {
        Color = StringToColor(value.toString().toStdString());
        // A colour needs just a repaint; the rows are not read again.
        viewport()->update();
        return true;
    }
    return false;
}

// ---------------------------------------------------------------- edit

TDBEdit::TDBEdit(QWidget* parent) : QLineEdit(parent), link_([this](data::TDataEvent, data::TField*) { Show(); }) {
    // Qt emits editingFinished on Enter or when the focus leaves, so typing alone does not touch
    // the field.
    connect(this, &QLineEdit::editingFinished, this, [this] { Guarded(this, [this] { Store(); }); });
}

void TDBEdit::SetDataSource(data::TDataSource* source) {
    link_.SetDataSource(source);
    Show();
}

void TDBEdit::SetDataField(const std::string& name) {
    DataField = name;
    Show();
}

data::TField* TDBEdit::Field() const {
    data::TDataSet* ds = link_.DataSet();
    return ds && ds->Active() ? ds->FindField(DataField) : nullptr;
}

void TDBEdit::Show() {
    data::TField* f = Field();
    showing_ = true;
    // An empty dataset still has fields, so emptiness is checked separately to leave the box
    // blank.
    setText(f && !(f->DataSet() && f->DataSet()->IsEmpty()) ? QString::fromStdString(f->AsString()) : QString());
    showing_ = false;
}

void TDBEdit::Store() {
    if (showing_ || isReadOnly()) return;
    data::TField* f = Field();
    if (!f) return;
    std::string t = text().toStdString();
    // Leaving the box unchanged must not put the dataset into edit mode. The comparison works
    // because Show fills the box from AsString too.
    if (t == f->AsString()) return;
    data::TDataSet* ds = link_.DataSet();
    // An event raised by Edit() runs Show, which puts the old value back in the box. The typed
    // text was copied to t beforehand and so survives.
    if (ds->State() != data::dsEdit && ds->State() != data::dsInsert) ds->Edit();
    // The value goes into the row being edited; posting it is left to others.
    f->SetAsString(t);
}

bool TDBEdit::SetPublishedProperty(std::string_view name, const QVariant& value) {
    if (name == "DataField") { SetDataField(value.toString().toStdString()); return true; }
    return false;
}

// ---------------------------------------------------------------- label

TDBText::TDBText(QWidget* parent) : QLabel(parent), link_([this](data::TDataEvent, data::TField*) { Show(); }) {}

void TDBText::SetDataSource(data::TDataSource* source) {
    link_.SetDataSource(source);
    Show();
}

void TDBText::SetDataField(const std::string& name) {
    DataField = name;
    Show();
}

data::TField* TDBText::Field() const {
    data::TDataSet* ds = link_.DataSet();
    return ds && ds->Active() ? ds->FindField(DataField) : nullptr;
}

void TDBText::Show() {
    data::TField* f = Field();
    data::TDataSet* ds = link_.DataSet();
    // Uses the formatted DisplayText, unlike the edit, since nothing is written back from a label.
    // A closed or empty dataset, or an unknown field, gives a blank.
    setText(f && ds && !ds->IsEmpty() ? QString::fromStdString(f->DisplayText()) : QString());
}

bool TDBText::SetPublishedProperty(std::string_view name, const QVariant& value) {
    if (name == "DataField") { SetDataField(value.toString().toStdString()); return true; }
    return false;
}

}  // namespace vcl
