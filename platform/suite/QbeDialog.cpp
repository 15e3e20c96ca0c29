/*
 * Lets the user put together conditions and an ordering, and hands them over as a QbeRequest. The
 * widgets themselves hold the state: Request reads them out, SetRequest writes them back, and no
 * second copy is kept. Field lists are filled in the order of fields_, so a combo box position
 * leads back to a field without looking at its label. Accept runs the request through the SQL
 * builder, which throws on a value it can't read, and the dialog closes only when that passes.
 */
#include "platform/suite/QbeDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "platform/rtl/Exceptions.h"
#include "platform/vcl/Dialogs.h"

namespace suite {
namespace {

// The order here is the order of the header texts and of the cell widgets; colCount stays last
// because it gives the table its width in columns.
enum Column { colJoin, colField, colOperator, colValue, colValue2, colCount };

QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

TQbeDialog::TQbeDialog(QObject* owner, std::vector<QbeField> fields, QbeSqlBuilder checker)
    : vcl::TForm(owner), fields_(std::move(fields)), checker_(std::move(checker)) {
    setObjectName("FrmQbe");
    SetCaption("Selección y ordenamientos");
    setWindowFlag(Qt::Dialog);
    resize(720, 470);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(12, 12, 12, 12);
    root->setSpacing(8);

    auto* intro = new QLabel(Q("Escoja las condiciones que deben cumplir los registros y su orden."), this);
    intro->setObjectName("LblIntro");
    QFont bold = intro->font();
    bold.setBold(true);
    intro->setFont(bold);
    root->addWidget(intro);

    auto* condBox = new QGroupBox(Q("Condiciones"), this);
    condBox->setObjectName("GbxCondiciones");
    auto* condLayout = new QVBoxLayout(condBox);
    table_ = new QTableWidget(0, colCount, condBox);
    table_->setObjectName("GrdCondiciones");
    table_->setHorizontalHeaderLabels({Q("Enlace"), Q("Campo"), Q("Operador"), Q("Valor"), Q("Hasta")});
    table_->verticalHeader()->setVisible(false);
    table_->horizontalHeader()->setSectionResizeMode(colJoin, QHeaderView::Fixed);
    table_->setColumnWidth(colJoin, 60);
    table_->setColumnWidth(colField, 190);
    table_->setColumnWidth(colOperator, 120);
    table_->horizontalHeader()->setSectionResizeMode(colValue, QHeaderView::Stretch);
    table_->setColumnWidth(colValue2, 130);
    table_->verticalHeader()->setDefaultSectionSize(28);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    condLayout->addWidget(table_);
    auto* rowButtons = new QHBoxLayout();
    auto* add = new QPushButton(Q("&Agregar condición"), condBox);
    add->setObjectName("BtnAgregar");
    auto* remove = new QPushButton(Q("&Quitar condición"), condBox);
    remove->setObjectName("BtnQuitar");
    // The hint shows the format set in the checker, which is also the one it reads typed dates
    // with.
    auto* help = new QLabel(Q("Fechas en formato " + checker_.FormatoFecha + "; en una lista separe los valores con ;"),
                            condBox);
    help->setObjectName("LblAyuda");
    help->setStyleSheet("color: #555;");
    rowButtons->addWidget(add);
    rowButtons->addWidget(remove);
    rowButtons->addSpacing(12);
    rowButtons->addWidget(help, 1);
    condLayout->addLayout(rowButtons);
    root->addWidget(condBox, 1);

    auto* orderBox = new QGroupBox(Q("Ordenar por"), this);
    orderBox->setObjectName("GbxOrden");
    auto* orderLayout = new QGridLayout(orderBox);
    for (int i = 0; i < kOrderSlots; ++i) {
        orderLayout->addWidget(new QLabel(QString::number(i + 1) + ".", orderBox), 0, i * 3);
        orderField_[i] = new QComboBox(orderBox);
        orderField_[i]->setObjectName(QString("CmbOrden%1").arg(i + 1));
        // The entry for no ordering takes position 0, so field i of fields_ sits at position i +
        // 1; SetOrder adds this one and Request takes it off again.
        orderField_[i]->addItem(Q("(sin orden)"));
        for (const auto& f : fields_) orderField_[i]->addItem(Q(f.Label.empty() ? f.FieldName : f.Label));
        orderField_[i]->setMinimumWidth(150);
        orderDesc_[i] = new QCheckBox(Q("Descendente"), orderBox);
        orderDesc_[i]->setObjectName(QString("ChkDesc%1").arg(i + 1));
        orderLayout->addWidget(orderField_[i], 0, i * 3 + 1);
        orderLayout->addWidget(orderDesc_[i], 0, i * 3 + 2);
    }
    root->addWidget(orderBox);

    auto* bottom = new QHBoxLayout();
    allRows_ = new QCheckBox(Q("&Todos los registros (sin condiciones)"), this);
    allRows_->setObjectName("ChkTodos");
    auto* clear = new QPushButton(Q("&Limpiar"), this);
    clear->setObjectName("BtnLimpiar");
    auto* ok = new QPushButton(Q("Aceptar"), this);
    ok->setObjectName("BtnAceptar");
    ok->setDefault(true);
    auto* cancel = new QPushButton(Q("Cancelar"), this);
    cancel->setObjectName("BtnCancelar");
    bottom->addWidget(allRows_);
    bottom->addStretch(1);
    bottom->addWidget(clear);
    bottom->addWidget(ok);
    bottom->addWidget(cancel);
    root->addLayout(bottom);

    // Runs once, after the fixed widgets exist. The editors of condition rows are created later by
    // AddRowWidgets and are not part of this pass.
    for (QObject* o : findChildren<QObject*>()) InsertComponent(o);

    connect(add, &QPushButton::clicked, this, [this] {
        // With no fields the name is empty, which AddCondition accepts: the row appears with no
        // field chosen and Request leaves it out.
        AddCondition(fields_.empty() ? std::string() : fields_.front().FieldName, QbeOperator::Equal, "");
    });
    connect(remove, &QPushButton::clicked, this, [this] {
        int r = table_->currentRow();
        // With no current row the last one goes. On an empty table this gives 0 - 1 = -1, which
        // RemoveCondition ignores.
        RemoveCondition(r < 0 ? table_->rowCount() - 1 : r);
    });
    connect(clear, &QPushButton::clicked, this, [this] {
        ClearConditions();
        for (int i = 0; i < kOrderSlots; ++i) SetOrder(i, "", false);
        SetAllRows(false);
    });
    // Accept handles conversion errors itself; any other exception goes out to Guarded.
    connect(ok, &QPushButton::clicked, this, [this] { vcl::Guarded(this, [this] { Accept(); }); });
    connect(cancel, &QPushButton::clicked, this, [this] { Cancel(); });
    // The table is disabled, not emptied, so the conditions are back in use when the box is
    // unchecked. Request still carries them along with AllRows, and the SQL builder then passes
    // over them.
    connect(allRows_, &QCheckBox::toggled, this, [this](bool on) { table_->setEnabled(!on); });
}

// Compares names without regard to case and gives the first match, or -1 when the field is
// unknown; callers rely on that -1.
int TQbeDialog::FieldIndex(const std::string& fieldName) const {
    for (size_t i = 0; i < fields_.size(); ++i)
        if (QString::fromStdString(fields_[i].FieldName).compare(Q(fieldName), Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    return -1;
}

// Creates the five editors of a row that must already be in the table. The operator is stored as
// item data, so it is read back by value and not by its position in the list.
void TQbeDialog::AddRowWidgets(int row) {
    auto* join = new QComboBox(table_);
    join->addItems({Q("Y"), Q("O")});
    auto* field = new QComboBox(table_);
    for (const auto& f : fields_) field->addItem(Q(f.Label.empty() ? f.FieldName : f.Label));
    auto* op = new QComboBox(table_);
    for (QbeOperator o : QbeOperators()) op->addItem(Q(QbeOperatorText(o)), static_cast<int>(o));
    auto* value = new QLineEdit(table_);
    auto* value2 = new QLineEdit(table_);
    table_->setCellWidget(row, colJoin, join);
    table_->setCellWidget(row, colField, field);
    table_->setCellWidget(row, colOperator, op);
    table_->setCellWidget(row, colValue, value);
    table_->setCellWidget(row, colValue2, value2);
    // Connected after the list is filled, so filling it doesn't trigger UpdateRow. The row is
    // looked up by its widget at each change because removing a row above shifts the numbers: a
    // row created as 3 may be 2 by then.
    connect(op, qOverload<int>(&QComboBox::currentIndexChanged), this, [this, op] {
        for (int r = 0; r < table_->rowCount(); ++r)
            if (table_->cellWidget(r, colOperator) == op) UpdateRow(r);
    });
}

// Brings a row's editors in line with its position and operator: the first row has nothing to be
// joined to, and only Between uses an upper bound. Leaving Between clears that bound. The casts
// are unchecked, so the row must have its widgets from AddRowWidgets.
void TQbeDialog::UpdateRow(int row) {
    auto* join = static_cast<QComboBox*>(table_->cellWidget(row, colJoin));
    auto* op = static_cast<QComboBox*>(table_->cellWidget(row, colOperator));
    auto* value2 = static_cast<QLineEdit*>(table_->cellWidget(row, colValue2));
    join->setEnabled(row > 0);
    bool between = static_cast<QbeOperator>(op->currentData().toInt()) == QbeOperator::Between;
    value2->setEnabled(between);
    if (!between) value2->clear();
}

// Appends a row and returns its index. The field is checked before the row is inserted, so an
// unknown name throws and leaves the table as it was. An empty name is allowed and selects
// nothing, since its index is -1.
int TQbeDialog::AddCondition(const std::string& fieldName, QbeOperator op, const std::string& value,
                             const std::string& value2, bool orWithPrevious) {
    int f = FieldIndex(fieldName);
    if (f < 0 && !fieldName.empty()) throw rtl::Exception("El campo '" + fieldName + "' no está en la lista.");
    int row = table_->rowCount();
    table_->insertRow(row);
    AddRowWidgets(row);
    static_cast<QComboBox*>(table_->cellWidget(row, colJoin))->setCurrentIndex(orWithPrevious ? 1 : 0);
    static_cast<QComboBox*>(table_->cellWidget(row, colField))->setCurrentIndex(f);
    auto* opBox = static_cast<QComboBox*>(table_->cellWidget(row, colOperator));
    opBox->setCurrentIndex(opBox->findData(static_cast<int>(op)));
    // Needed even though the operator's signal also calls it: Equal is the first entry and already
    // current, so choosing it sends no signal and the new row would keep its upper bound enabled.
    UpdateRow(row);
    static_cast<QLineEdit*>(table_->cellWidget(row, colValue))->setText(Q(value));
    // Set after UpdateRow, which settles whether the upper bound is in use; for other operators
    // value2 is dropped.
    if (op == QbeOperator::Between) static_cast<QLineEdit*>(table_->cellWidget(row, colValue2))->setText(Q(value2));
    return row;
}

void TQbeDialog::RemoveCondition(int row) {
    if (row < 0 || row >= table_->rowCount()) return;
    table_->removeRow(row);
    // After row 0 is removed the former row 1 is first, and its join box has to be disabled.
    if (table_->rowCount() > 0) UpdateRow(0);
}

void TQbeDialog::ClearConditions() { table_->setRowCount(0); }

int TQbeDialog::ConditionCount() const { return table_->rowCount(); }

void TQbeDialog::SetOrder(int slot, const std::string& fieldName, bool descending) {
    if (slot < 0 || slot >= kOrderSlots) return;
    // An unknown field gives -1 + 1 = 0, the same entry as an empty name, so it shows as no
    // ordering. The third field has index 2 and is found at position 3. A slot outside the range
    // is ignored above.
    orderField_[slot]->setCurrentIndex(fieldName.empty() ? 0 : FieldIndex(fieldName) + 1);
    orderDesc_[slot]->setChecked(descending);
}

void TQbeDialog::SetAllRows(bool on) { allRows_->setChecked(on); }
bool TQbeDialog::AllRows() const { return allRows_->isChecked(); }

// Reads the widgets as they stand, without checking values; that is left to Accept. Rows with no
// field chosen are skipped. The upper bound is read only for Between, and the first row never
// counts as joined by O, whatever its box holds.
QbeRequest TQbeDialog::Request() const {
    QbeRequest r;
    r.AllRows = allRows_->isChecked();
    for (int row = 0; row < table_->rowCount(); ++row) {
        int f = static_cast<QComboBox*>(table_->cellWidget(row, colField))->currentIndex();
        if (f < 0 || f >= static_cast<int>(fields_.size())) continue;
        QbeCondition c;
        c.FieldName = fields_[static_cast<size_t>(f)].FieldName;
        c.Operator = static_cast<QbeOperator>(
            static_cast<QComboBox*>(table_->cellWidget(row, colOperator))->currentData().toInt());
        c.Value = static_cast<QLineEdit*>(table_->cellWidget(row, colValue))->text().toStdString();
        if (c.Operator == QbeOperator::Between)
            c.Value2 = static_cast<QLineEdit*>(table_->cellWidget(row, colValue2))->text().toStdString();
        c.OrWithPrevious = row > 0 && static_cast<QComboBox*>(table_->cellWidget(row, colJoin))->currentIndex() == 1;
        r.Conditions.push_back(std::move(c));
    }
    for (int i = 0; i < kOrderSlots; ++i) {
        int f = orderField_[i]->currentIndex() - 1;
        // Empty slots are skipped, so the result closes up: fields in slots 1 and 3 give two
        // entries, and SetRequest would show them in slots 1 and 2.
        if (f < 0 || f >= static_cast<int>(fields_.size())) continue;
        r.Order.push_back({fields_[static_cast<size_t>(f)].FieldName, orderDesc_[i]->isChecked()});
    }
    return r;
}

void TQbeDialog::SetRequest(const QbeRequest& request) {
    ClearConditions();
    // Conditions on fields this dialog doesn't have are dropped; without the test AddCondition
    // would throw halfway and leave the request partly loaded.
    for (const auto& c : request.Conditions)
        if (FieldIndex(c.FieldName) >= 0) AddCondition(c.FieldName, c.Operator, c.Value, c.Value2, c.OrWithPrevious);
    for (int i = 0; i < kOrderSlots; ++i) {
        // Slots beyond the request's ordering, or whose field is unknown, are reset so that no
        // earlier choice remains. Entries after the third are not shown.
        if (i < static_cast<int>(request.Order.size()) && FieldIndex(request.Order[static_cast<size_t>(i)].FieldName) >= 0)
            SetOrder(i, request.Order[static_cast<size_t>(i)].FieldName, request.Order[static_cast<size_t>(i)].Descending);
        else
            SetOrder(i, "", false);
    }
    SetAllRows(request.AllRows);
}

bool TQbeDialog::Accept() {
    QbeRequest r = Request();
    try {
        // Called for its checks alone; the SQL it returns is discarded. With AllRows set the
        // conditions aren't converted, so a bad value among them doesn't stop the dialog from
        // closing.
        checker_.BuildSelection(r);
    } catch (const rtl::EConvertError& e) {
        lastError_ = e.Message();
        vcl::MessageDlg(lastError_, vcl::mtError, vcl::Btns({vcl::mbOK}));
        return false;
    }
    lastError_.clear();
    SetModalResult(vcl::mrOk);
    return true;
}

}  // namespace suite
