/*
 * Shows the notes that the server keeps for a form and lets the user add to them. The button opens
 * a modal window, which loads the list while it is being built and reads it again in full after
 * each added note, so the rows shown come from the server and not from the typed text. The free
 * functions wrap the server's calls and hold no state. The window borrows the connection as a bare
 * pointer, which must stay valid until the window closes.
 */
#include "platform/suite/VNotas.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "platform/remote/SDCOMConnection.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Dialogs.h"

namespace suite {

bool ServerHasNotes(remote::TSDCOMConnection& server, const std::string& forma, const std::string& usuario) {
    std::vector<rtl::Variant> args{rtl::Variant(forma), rtl::Variant(usuario)};
    return server.Call("NotasExisten", args).AsBoolean();
}

std::vector<TNota> ServerListNotes(remote::TSDCOMConnection& server, const std::string& forma) {
    rtl::Variant out;
    // The server returns the list through its second argument, so that argument has to be marked
    // by reference before the call.
    out.SetByRef(true);
    std::vector<rtl::Variant> args{rtl::Variant(forma), out};
    server.Call("NotasListar", args);
    std::vector<TNota> notes;
    // Read from args, not from out: the vector holds its own copy of the variant, and the call
    // works on that one.
    const rtl::Variant& list = args[1];
    if (!list.IsArray()) return notes;
    for (int i = list.LowBound(); i <= list.HighBound(); ++i) {
        const rtl::Variant& row = list[i];
        // A row must hold an integer, a text, a date and a text. Shorter rows are skipped, so the
        // result may have fewer notes than the server's list has rows.
        if (!row.IsArray() || row.Count() < 4) continue;
        // Columns are counted from the row's own lower bound: the date is row[2] in a row based at
        // 0 and row[3] in one based at 1.
        int lo = row.LowBound();
        notes.push_back({row[lo].AsInteger(), row[lo + 1].AsString(), row[lo + 2].AsDateTime(), row[lo + 3].AsString()});
    }
    return notes;
}

// Returns the server's integer answer. The notes window does not use it and reloads the list
// instead.
int ServerAddNote(remote::TSDCOMConnection& server, const std::string& forma, const std::string& texto) {
    std::vector<rtl::Variant> args{rtl::Variant(forma), rtl::Variant(texto)};
    return server.Call("NotasAgregar", args).AsInteger();
}

TVNotas::TVNotas(QWidget* parent) : TSuiteButton("NOTAS", parent) { SetNumGlyphs(1); }

// Without a connection the answer is simply false, whereas Click raises an exception in that case.
bool TVNotas::ExistenNotas() {
    if (!Servidor) return false;
    return ServerHasNotes(*Servidor, Forma, Usuario);
}

void TVNotas::Click() {
    if (!Servidor) throw rtl::Exception("El botón de notas no está conectado al servidor.");
    TFrmNotas window(vcl::GetParentForm(this), Servidor, Forma, TituloForma, Usuario);
    // Blocks until the window is closed, so the base click below runs after the user has finished
    // with the notes.
    window.ShowModal();
    TSpeedButton::Click();
}

bool TVNotas::SetPublishedProperty(std::string_view name, const QVariant& value) {
    if (name == "TituloForma") { TituloForma = value.toString().toStdString(); return true; }
    if (name == "Forma") { Forma = value.toString().toStdString(); return true; }
    if (name == "Usuario") { Usuario = value.toString().toStdString(); return true; }
    return TSuiteButton::SetPublishedProperty(name, value);
}

TFrmNotas::TFrmNotas(QObject* owner, remote::TSDCOMConnection* server, std::string forma, const std::string& titulo,
                     std::string usuario)
    : vcl::TForm(owner), server_(server), forma_(std::move(forma)), usuario_(std::move(usuario)) {
    setObjectName("FrmNotas");
    setWindowFlag(Qt::Dialog);
    // An empty title falls back to the form's name, read from forma_ because the parameter was
    // already moved into it.
    SetCaption("Notas - " + (titulo.empty() ? forma_ : titulo));
    resize(640, 440);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(12, 12, 12, 12);
    auto* head = new QLabel(QString::fromStdString("Notas de " + (titulo.empty() ? forma_ : titulo)), this);
    head->setObjectName("LblTitulo");
    QFont f = head->font();
    f.setBold(true);
    f.setPointSize(f.pointSize() + 1);
    head->setFont(f);
    root->addWidget(head);
    list_ = new QTableWidget(0, 3, this);
    list_->setObjectName("GrdNotas");
    list_->setHorizontalHeaderLabels({"Fecha", "Usuario", "Nota"});
    list_->verticalHeader()->setVisible(false);
    list_->setColumnWidth(0, 140);
    list_->setColumnWidth(1, 80);
    // The table is for reading only: it takes neither focus nor edits, which leaves the keyboard
    // to the editor and the buttons.
    list_->setFocusPolicy(Qt::NoFocus);
    list_->setTextElideMode(Qt::ElideNone);
    // The note column takes the width left over by the other two, and its text wraps within that
    // width.
    list_->horizontalHeader()->setStretchLastSection(true);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setWordWrap(true);
    list_->setAlternatingRowColors(true);
    root->addWidget(list_, 1);
    count_ = new QLabel(this);
    count_->setObjectName("LblCantidad");
    root->addWidget(count_);
    auto* label = new QLabel(QString::fromStdString("Nueva nota (" + usuario_ + "):"), this);
    root->addWidget(label);
    editor_ = new QPlainTextEdit(this);
    editor_->setObjectName("MemNota");
    editor_->setFixedHeight(80);
    // Tab moves on to the next control instead of typing a tab into the note.
    editor_->setTabChangesFocus(true);
    root->addWidget(editor_);
    auto* buttons = new QHBoxLayout();
    auto* add = new QPushButton("&Agregar nota", this);
    add->setObjectName("BtnAgregar");
    auto* close = new QPushButton("&Cerrar", this);
    close->setObjectName("BtnCerrar");
    buttons->addStretch(1);
    buttons->addWidget(add);
    buttons->addWidget(close);
    root->addLayout(buttons);
    // findChildren lists only what exists at this moment, so this has to follow the creation of
    // every widget that the form should know as a component.
    for (QObject* o : findChildren<QObject*>()) InsertComponent(o);
    connect(add, &QPushButton::clicked, this,
            [this] { vcl::Guarded(this, [this] { AgregarNota(editor_->toPlainText().toStdString()); }); });
    connect(close, &QPushButton::clicked, this, [this] { SetModalResult(vcl::mrOk); });
    // Comes last because it fills the table and the count label. An exception from the server call
    // leaves the constructor, and the window is then not shown.
    Recargar();
}

void TFrmNotas::Recargar() {
    notas_ = server_ ? ServerListNotes(*server_, forma_) : std::vector<TNota>{};
    // The table owns its items: rows cut off here take theirs along, and setItem deletes the item
    // it replaces, so reloading needs no cleanup.
    list_->setRowCount(static_cast<int>(notas_.size()));
    for (size_t i = 0; i < notas_.size(); ++i) {
        const TNota& n = notas_[i];
        int r = static_cast<int>(i);
        auto* when = new QTableWidgetItem(QString::fromStdString(rtl::DateTimeToStr(n.Fecha)));
        // Aligned to the top, so that date and user stand beside the first line of a note that
        // wraps.
        when->setTextAlignment(Qt::AlignLeft | Qt::AlignTop);
        list_->setItem(r, 0, when);
        auto* who = new QTableWidgetItem(QString::fromStdString(n.Usuario));
        who->setTextAlignment(Qt::AlignLeft | Qt::AlignTop);
        list_->setItem(r, 1, who);
        auto* what = new QTableWidgetItem(QString::fromStdString(n.Texto));
        what->setTextAlignment(Qt::AlignLeft | Qt::AlignTop);
        list_->setItem(r, 2, what);
    }
    list_->clearSelection();
    // Row heights follow from the texts, so this has to come after the cells are filled.
    list_->resizeRowsToContents();
    count_->setText(notas_.empty() ? "Esta forma no tiene notas."
                                   : QString("%1 nota(s).").arg(static_cast<int>(notas_.size())));
}

// True means that the server call returned and the list was reloaded. Blank text is turned down
// first, with a message, even when there is no connection; otherwise the trimmed text is sent.
bool TFrmNotas::AgregarNota(const std::string& texto) {
    std::string t = rtl::Trim(texto);
    if (t.empty()) {
        vcl::ShowMessage("Escriba el texto de la nota.");
        return false;
    }
    if (!server_) throw rtl::Exception("La ventana de notas no está conectada al servidor.");
    ServerAddNote(*server_, forma_, t);
    // Cleared only after the server call has returned: if that throws, the typed text stays in the
    // editor for another try.
    editor_->clear();
    Recargar();
    return true;
}

// Replaces what is in the editor and sends nothing; the note is stored only through AgregarNota.
void TFrmNotas::SetTextoNuevo(const std::string& texto) { editor_->setPlainText(QString::fromStdString(texto)); }

int TFrmNotas::FilasMostradas() const { return list_->rowCount(); }

void TFrmNotas::showEvent(QShowEvent* event) {
    vcl::TForm::showEvent(event);
    // The note column has its width only now: fit the rows to their text.
    list_->resizeRowsToContents();
}

}  // namespace suite
