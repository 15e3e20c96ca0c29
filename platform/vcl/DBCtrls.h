#pragma once
// Data-aware controls over a data::TDataSource: a grid whose columns are
// bound to fields (titles from the display labels, the current row follows
// the dataset and the dataset follows a row the user picks), an edit box
// and a label bound to one field of the current row.
#include <string>
#include <vector>

#include <QAbstractTableModel>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>

#include "platform/data/DataSource.h"
#include "platform/vcl/Events.h"
#include "platform/vcl/Graphics.h"

namespace vcl {

struct TColumn {
    std::string FieldName;
    std::string Title;  // empty: the field's display label
    int Width = 0;      // pixels; 0: from the field
    bool Visible = true;
};

class TDBGrid;

// A control that shows a data source. A form unlinks its data controls
// before its components go, so that none outlives the source it follows.
class IDataControl {
public:
    virtual ~IDataControl() = default;
    virtual void SetDataSource(data::TDataSource* source) = 0;
};

// Follows one data source for a control; unhooks itself on destruction.
class TDataLink {
public:
    using Handler = std::function<void(data::TDataEvent, data::TField*)>;
    explicit TDataLink(Handler handler) : handler_(std::move(handler)) {}
    ~TDataLink() { SetDataSource(nullptr); }
    TDataLink(const TDataLink&) = delete;
    TDataLink& operator=(const TDataLink&) = delete;
    data::TDataSource* DataSource() const { return source_; }
    void SetDataSource(data::TDataSource* source);
    data::TDataSet* DataSet() const { return source_ ? source_->DataSet() : nullptr; }
    bool Active() const { return DataSet() && DataSet()->Active(); }

private:
    data::TDataSource* source_ = nullptr;
    int id_ = 0;
    Handler handler_;
};

class TGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // Owned by its grid (a view does not own the model it shows).
    explicit TGridModel(TDBGrid& grid);
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void Reset() {
        beginResetModel();
        endResetModel();
    }
    void RowChanged(int row) {
        if (row >= 0) emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    }

private:
    TDBGrid& grid_;
};

class TDBGrid : public QTableView, public IPublished, public IDataControl {
    Q_OBJECT
public:
    explicit TDBGrid(QWidget* parent = nullptr);
    ~TDBGrid() override;

    data::TDataSource* DataSource() const { return link_.DataSource(); }
    void SetDataSource(data::TDataSource* source) override;
    data::TDataSet* DataSet() const { return link_.DataSet(); }

    // Declared columns; with none, every visible field of the dataset.
    std::vector<TColumn>& Columns() { return columns_; }
    void AddColumn(const std::string& fieldName, const std::string& title = "");
    void ClearColumns();
    // The columns shown now (declared ones whose field exists, or the fields).
    int VisibleColumnCount() const;
    std::string ColumnTitle(int col) const;
    std::string ColumnFieldName(int col) const;
    // The text of a cell (row 0-based, in the dataset's order).
    std::string CellText(int row, int col) const;
    int RowCount() const;
    // The dataset's current row, 0-based (-1 when none).
    int CurrentRow() const;

    TColor Color = clWindow;
    // The background of a row: the grid's colour, the highlight for the
    // current row. Derived grids colour rows their own way.
    virtual QColor RowBackground(int row, bool current) const;
    virtual QColor RowForeground(int row, bool current) const;

    TNotifyEvent OnDblClick;
    TNotifyEvent OnCellClick;
    TNotifyEvent* NotifyEventSlot(std::string_view name) override;
    bool SetPublishedProperty(std::string_view name, const QVariant& value) override;
    // Re-reads the rows (after a layout change that came without an event).
    void Refresh();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    friend class TGridModel;
    void OnData(data::TDataEvent event, data::TField* field);
    void EnsureSnapshot() const;
    void SyncSelection();
    std::vector<data::TField*> ShownFields() const;
    TDataLink link_;
    std::vector<TColumn> columns_;
    TGridModel* model_;
    mutable bool dirty_ = true;
    mutable bool snapshotting_ = false;
    mutable std::vector<std::vector<std::string>> rows_;
    bool syncing_ = false;
};

class TDBEdit : public QLineEdit, public IPublished, public IDataControl {
    Q_OBJECT
public:
    explicit TDBEdit(QWidget* parent = nullptr);
    data::TDataSource* DataSource() const { return link_.DataSource(); }
    void SetDataSource(data::TDataSource* source) override;
    std::string DataField;
    void SetDataField(const std::string& name);
    data::TField* Field() const;
    bool SetPublishedProperty(std::string_view name, const QVariant& value) override;

private:
    void Show();
    void Store();
    TDataLink link_;
    bool showing_ = false;
};

class TDBText : public QLabel, public IPublished, public IDataControl {
    Q_OBJECT
public:
    explicit TDBText(QWidget* parent = nullptr);
    data::TDataSource* DataSource() const { return link_.DataSource(); }
    void SetDataSource(data::TDataSource* source) override;
    std::string DataField;
    void SetDataField(const std::string& name);
    data::TField* Field() const;
    bool SetPublishedProperty(std::string_view name, const QVariant& value) override;

private:
    void Show();
    TDataLink link_;
};

}  // namespace vcl
