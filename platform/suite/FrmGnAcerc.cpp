/*
 * Builds a dialog with a fixed column of six captions beside six value labels, which stay empty
 * until PGn_Acercade fills them. The captions, the object names, the label array and the argument
 * order share one index from 0 to 5, and that index is also what Texto takes. The OK button ends
 * the dialog by setting its modal result.
 */
#include "platform/suite/FrmGnAcerc.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace suite {

TFrmGnAcerc* FrmGnAcerc = nullptr;

namespace {
const char* const kCaptions[6] = {"Forma:", "Programa:", "Fecha cliente:", "Versión cliente:", "Fecha servidor:",
                                  "Versión servidor:"};
// Entry i names the value label beside kCaptions[i]; a change of order in one table needs the same
// change in the other and in PGn_Acercade.
const char* const kNames[6] = {"LblTitulo", "LblPrograma", "LblFechaCli", "LblVersionCli", "LblFechaSvr",
                               "LblVersionSvr"};
}  // namespace

TFrmGnAcerc::TFrmGnAcerc(QObject* owner) : TFrmCliAncestro(owner) {
    setObjectName("FrmGnAcerc");
    setWindowFlag(Qt::Dialog);
    SetCaption("Acerca de Trivona");
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(16, 16, 16, 12);
    auto* logo = new QLabel("TRIVONA", this);
    logo->setObjectName("LblProducto");
    QFont f = logo->font();
    f.setPointSize(f.pointSize() + 10);
    f.setBold(true);
    logo->setFont(f);
    logo->setStyleSheet("color: #1c3f7a;");
    logo->setAlignment(Qt::AlignCenter);
    root->addWidget(logo);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    root->addWidget(line);
    auto* grid = new QGridLayout();
    for (int i = 0; i < 6; ++i) {
        auto* caption = new QLabel(QString::fromUtf8(kCaptions[i]), this);
        values_[i] = new QLabel(this);
        values_[i]->setObjectName(kNames[i]);
        values_[i]->setTextInteractionFlags(Qt::TextSelectableByMouse);
        grid->addWidget(caption, i, 0);
        grid->addWidget(values_[i], i, 1);
    }
    root->addLayout(grid);
    auto* ok = new QPushButton("Aceptar", this);
    ok->setObjectName("BtnAceptar");
    ok->setDefault(true);
    root->addWidget(ok, 0, Qt::AlignRight);
    // findChildren sees just the widgets that exist by now, so this loop stays after the last one
    // is created.
    for (QObject* o : findChildren<QObject*>()) InsertComponent(o);
    connect(ok, &QPushButton::clicked, this, [this] { SetModalResult(vcl::mrOk); });
    resize(380, 280);
}

void TFrmGnAcerc::PGn_Acercade(const std::string& titulo, const std::string& programa, const std::string& fechaCliente,
                               const std::string& versionCliente, const std::string& fechaServidor,
                               const std::string& versionServidor) {
    const std::string* texts[6] = {&titulo, &programa, &fechaCliente, &versionCliente, &fechaServidor, &versionServidor};
    for (int i = 0; i < 6; ++i) values_[i]->setText(QString::fromStdString(*texts[i]));
    // An empty title keeps the caption already set; "Ventas" gives "Acerca de Ventas".
    if (!titulo.empty()) SetCaption("Acerca de " + titulo);
}

// An index outside 0 to 5 gives an empty string instead of reading past the array.
std::string TFrmGnAcerc::Texto(int index) const {
    return index >= 0 && index < 6 ? values_[index]->text().toStdString() : std::string();
}

}  // namespace suite
