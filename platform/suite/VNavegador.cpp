/*
 * Moves a dataset's cursor with four buttons and keeps their enabled state in step with the
 * position. The data link's callback runs UpdateButtons, and so do a change of source and a
 * finished move. The first four values of TNavigateBtn double as indexes into the button array,
 * while the hint texts cover all twelve kinds.
 */
#include "platform/suite/VNavegador.h"

#include <QHBoxLayout>
#include <QStyle>

namespace suite {

const std::array<std::string, 12> BtnHintOpcion = {
    "Primer registro",    "Registro anterior", "Registro siguiente", "Último registro",
    "Insertar registro",  "Borrar registro",   "Modificar registro", "Grabar los cambios",
    "Cancelar los cambios", "Refrescar los datos", "Aplicar las actualizaciones", "Deshacer las actualizaciones"};

// The kind must be one of the first four, as the icon table has no entry for the others.
TNavButton::TNavButton(TNavigateBtn kind, QWidget* parent) : QToolButton(parent), kind_(kind) {
    // Without focus of its own, a clicked button leaves the focus in the control the user was
    // working in.
    setFocusPolicy(Qt::NoFocus);
    static const QStyle::StandardPixmap icons[] = {QStyle::SP_MediaSkipBackward, QStyle::SP_MediaSeekBackward,
                                                   QStyle::SP_MediaSeekForward, QStyle::SP_MediaSkipForward};
    setIcon(style()->standardIcon(icons[kind]));
    setObjectName(QString("nav%1").arg(static_cast<int>(kind)));
}

TVNavegador::TVNavegador(QWidget* parent)
    : QWidget(parent), link_([this](data::TDataEvent, data::TField*) { UpdateButtons(); }) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // UpdateButtons dereferences all four pointers, so this loop has to finish before it first
    // runs. The click handler captures i by value, which gives each button its own kind.
    for (int i = nbFirst; i <= nbLast; ++i) {
        auto* b = new TNavButton(static_cast<TNavigateBtn>(i), this);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        buttons_[static_cast<size_t>(i)] = b;
        row->addWidget(b);
        connect(b, &QToolButton::clicked, this,
                [this, i] { vcl::Guarded(this, [this, i] { BtnClick(static_cast<TNavigateBtn>(i)); }); });
    }
    UpdateHints();
    UpdateButtons();
}

void TVNavegador::SetDataSource(data::TDataSource* source) {
    link_.SetDataSource(source);
    UpdateButtons();
}

void TVNavegador::SetHints(const rtl::TStringList& hints) {
    hints_ = hints;
    UpdateHints();
}

void TVNavegador::AddHint(const std::string& hint) {
    hints_.Add(hint);
    UpdateHints();
}

void TVNavegador::SetFlat(bool flat) {
    flat_ = flat;
    for (auto* b : buttons_) b->setAutoRaise(flat);
}

// Null for the kinds that have no button here, such as nbInsert.
TNavButton* TVNavegador::Button(TNavigateBtn kind) const {
    return kind >= nbFirst && kind <= nbLast ? buttons_[static_cast<size_t>(kind)] : nullptr;
}

void TVNavegador::BtnClick(TNavigateBtn kind) {
    data::TDataSet* ds = link_.DataSet();
    if (!ds || !ds->Active()) return;
    // Comes before the move so that, as in the VCL, an edit in progress is settled on its own row
    // first.
    ds->CheckBrowseMode();
    switch (kind) {
        case nbFirst: ds->First(); break;
        case nbPrior: ds->Prior(); break;
        case nbNext: ds->Next(); break;
        case nbLast: ds->Last(); break;
        // Other kinds leave the cursor where it is.
        default: break;
    }
    UpdateButtons();
}

void TVNavegador::UpdateHints() {
    for (auto* b : buttons_) {
        int i = b->Index();
        // The list may be shorter than the buttons: with two lines, first and prior show those,
        // while next and last fall back to "Registro siguiente" and "Último registro". An empty
        // line counts as a hint.
        std::string hint = i < hints_.Count() ? hints_[i] : BtnHintOpcion[static_cast<size_t>(i)];
        b->setToolTip(QString::fromStdString(hint));
    }
}

void TVNavegador::UpdateButtons() {
    data::TDataSet* ds = link_.DataSet();
    bool active = ds && ds->Active() && !ds->IsEmpty();
    // Positions count from 1: of 3 records, position 2 enables all four buttons and position 3
    // disables next and last. Without an open, filled dataset both flags are true before ds is
    // touched, so a null ds is never dereferenced.
    bool atFirst = !active || ds->RecNo() <= 1;
    bool atLast = !active || ds->RecNo() >= ds->RecordCount();
    buttons_[nbFirst]->setEnabled(active && !atFirst);
    buttons_[nbPrior]->setEnabled(active && !atFirst);
    buttons_[nbNext]->setEnabled(active && !atLast);
    buttons_[nbLast]->setEnabled(active && !atLast);
}

bool TVNavegador::SetPublishedProperty(std::string_view name, const QVariant& value) {
    if (name == "Flat") { SetFlat(value.toBool()); return true; }
    if (name == "Hints") {
        // The new list replaces the old one whole, including lines added by AddHint.
        rtl::TStringList l;
        for (const QString& s : value.toStringList()) l.Add(s.toStdString());
        SetHints(l);
        return true;
    }
    return false;
}

}  // namespace suite
