/*
 * Carries one lookup from a button to a picked row and back. MostrarCaptura passes the button's
 * settings to EjecutarCaptura, which prepares CdsTmp with a condition that yields no rows and then
 * blocks in ShowModal. Inside that call FormShow starts the real query or the filter, the search
 * handlers move the current row, and Aceptar gathers that row's values into FValores and writes
 * the destination fields. EjecutarCaptura then copies FValores to the caller. The dialog, its
 * dataset and the module variables are shared by successive lookups, so one must end before
 * another begins.
 */
#include "framework/DLLUFORM.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>

#include "platform/data/DataSource.h"
#include "platform/data/SClientDataSet.h"
#include "platform/remote/SDCOMConnection.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/SysUtils.h"
#include "platform/suite/Buttons.h"
#include "platform/suite/Suite.h"
#include "platform/suite/TrivonaDBgrid.h"
#include "platform/suite/VNavegador.h"
#include "platform/suite/VZDBQbe.h"
#include "platform/suite/VzCmbCodigo.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/StdCtrls.h"

// Stands outside the namespace because Q_INIT_RESOURCE declares a function that must be found at
// global scope. The explicit call keeps the resources available when they are linked from a static
// library.
static void IniciarRecursosCaptura() { Q_INIT_RESOURCE(FrameworkForms); }

namespace zafrel {

// ---- module variables ---------------------------------------------------------
TCaptura* Captura = nullptr;
// The button of the current lookup, not owned. Aceptar reads its LookUpField and stores into its
// ValorLookUp.
suite::TVPField* gCampoCaptura = nullptr;
// Points at the caller's title list rather than a copy, so that list must live as long as the
// lookup runs.
const rtl::TStringList* gSlTitulos = nullptr;
// Tells EjecutarCaptura that a double click accepted the row, since that path closes the dialog
// without setting mrOk.
bool gBoDobleClic = false;
// The search text as it was before the latest key or button search; edtBusquedaChange falls back
// to it.
std::string gStBusquedaAnterior;
std::string gStInsertar, gStEditar;

namespace {

// Makes configured names and column names comparable regardless of case and outer blanks: " codigo
// " becomes "CODIGO".
std::string Normal(const std::string& s) { return rtl::UpperCase(rtl::Trim(s)); }

// The order matters: a null or closed dataset answers false before IsEmpty is asked.
bool TieneFilas(const data::TDataSet* ds) { return ds && ds->Active() && !ds->IsEmpty(); }

// The search-by-value glyph (a magnifier; normal, then disabled).
QPixmap GlifoBuscar() {
    QPixmap strip(32, 16);
    strip.fill(Qt::transparent);
    QPainter p(&strip);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 2; ++i) {
        QColor c = i == 0 ? QColor(0, 0, 128) : QColor(128, 128, 128);
        p.setPen(QPen(c, 2));
        p.setBrush(i == 0 ? QColor(200, 230, 255) : QColor(220, 220, 220));
        p.drawEllipse(QRectF(16 * i + 2, 2, 8, 8));
        p.drawLine(QPointF(16 * i + 9, 9), QPointF(16 * i + 14, 14));
    }
    return strip;
}

// A destination field's Tag reads 1000 more while the lookup writes it, so
// that the field's own handlers can tell a lookup's write from a user's; it
// comes back exactly, also when the write fails.
class TagDeEscritura {
public:
    // A Tag of 5 reads 1005 until the guard goes out of scope. The field is held by reference and
    // must outlive the guard.
    explicit TagDeEscritura(data::TField& f) : field_(f), tag_(f.Tag) { field_.Tag = tag_ + 1000; }
    ~TagDeEscritura() { field_.Tag = tag_; }
    TagDeEscritura(const TagDeEscritura&) = delete;
    TagDeEscritura& operator=(const TagDeEscritura&) = delete;

private:
    data::TField& field_;
    int tag_;
};

}  // namespace

// ---- creation ------------------------------------------------------------------

TCaptura::TCaptura(QObject* owner) : vcl::TForm(owner) {
    IniciarRecursosCaptura();
    suite::RegisterSuiteClasses();
    suite::InitSuiteResources();
    // Handlers are registered by name before the form is loaded; BindHandlers runs further down,
    // once the dataset and data source that they use exist.
    RegisterHandler("FormShow", [this](QObject* s) { FormShow(s); });
    RegisterHandler("BitBtnAceptarClick", [this](QObject* s) { BitBtnAceptarClick(s); });
    RegisterHandler("DBGrid1DblClick", [this](QObject* s) { DBGrid1DblClick(s); });
    RegisterHandler("CmbCamposClick", [this](QObject* s) { CmbCamposClick(s); });
    RegisterKeyPressHandler("edtBusquedaKeyPress", [this](QObject* s, char16_t& k) { edtBusquedaKeyPress(s, k); });
    RegisterHandler("edtBusquedaChange", [this](QObject* s) { edtBusquedaChange(s); });
    RegisterHandler("SpeedButton1Click", [this](QObject* s) { SpeedButton1Click(s); });
    LoadFromUi(QStringLiteral(":/forms/DLLUFORM.ui"));

    Label3 = Component<QLabel>("Label3");
    CmbCampos = Component<suite::TVzCmbCodigo>("CmbCampos");
    Label4 = Component<QLabel>("Label4");
    edtBusqueda = Component<QLineEdit>("edtBusqueda");
    Label5 = Component<QLabel>("Label5");
    edtValor = Component<QLineEdit>("edtValor");
    SpeedButton1 = Component<vcl::TSpeedButton>("SpeedButton1");
    DBGrid1 = Component<suite::TTrivonaDBgrid>("DBGrid1");
    VNavegador1 = Component<suite::TVNavegador>("VNavegador1");
    Panel2 = Component<vcl::TPanel>("Panel2");
    BitBtnAceptar = Component<vcl::TBitBtn>("BitBtnAceptar");
    BitBtn2 = Component<vcl::TBitBtn>("BitBtn2");
    VZDBQbe1 = Component<suite::TVZDBQbe>("VZDBQbe1");
    BitBtn3 = Component<vcl::TBitBtn>("BitBtn3");
    PnlAcerca = Component<vcl::TPanel>("PnlAcerca");
    ImgTrivona = Component<vcl::TImage>("ImgTrivona");
    LblVersion = Component<QLabel>("LblVersion");
    SpeedButton1->SetGlyph(GlifoBuscar());
    // Without this a double click could open a cell editor instead of just picking the row.
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);

    auto cds = std::make_unique<data::SClientDataSet>("CdsTmp");
    cds->ProviderName = "DtsPTemporal";
    cds->Company = 0;
    cds->SetSAuditFields(false);
    cds->AfterOpen = [this](data::TDataSet& ds) { CdsTmpAfterOpen(ds); };
    CdsTmp = AddNonVisual("CdsTmp", std::move(cds));
    Datos1 = AddNonVisual("Datos1", std::make_unique<data::TDataSource>("Datos1", CdsTmp));
    Datos1->OnDataChange = [this](data::TDataSource& s, data::TField*) { Datos1DataChange(s); };
    // Grid and navigator share one source, so both work on the current row of CdsTmp, the row that
    // Aceptar reads.
    DBGrid1->SetDataSource(Datos1);
    VNavegador1->SetDataSource(Datos1);

    // A dialog border without border icons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(721, 409);
    BindHandlers();
    BitBtnAceptar->setEnabled(false);
    // Enter presses the default button (accept), Escape the cancel button,
    // wherever the focus is in the dialog.
    KeyPreview = true;
    // Setting Key to 0 consumes the key. Enter is consumed even while the accept button is
    // disabled, so it has no other effect then.
    OnKeyPress = [this](QObject*, char16_t& Key) {
        if (Key == 13) {
            Key = 0;
            if (BitBtnAceptar->isEnabled()) BitBtnAceptar->click();
        } else if (Key == 27) {
            Key = 0;
            BitBtn2->click();
        }
    };
    hide();
}

TCaptura::~TCaptura() {
    // Clears the module variable only if it refers to this instance; MostrarCaptura then raises
    // its own error instead of using a destroyed dialog.
    if (Captura == this) Captura = nullptr;
}

// ---- the lookup ------------------------------------------------------------------

bool MostrarCaptura(suite::TVPField* Button) {
    if (!Button) throw rtl::Exception("No hay botón de consulta para la captura.");
    if (!Captura) throw rtl::Exception("La ventana de captura no ha sido creada.");
    // Tag 0 makes FormShow run the full query at once; with another value it starts with the
    // filter component instead.
    Captura->FBoAbrir = (Button->Tag == 0);                                       // 1
    gCampoCaptura = Button;
    return Captura->EjecutarCaptura(Button->Servidor, Button->DataSetDestino, Button->Consulta,  // 2
                                    Button->Variables, Button->Destino, Button->Valores, Button->Titulos,
                                    Button->Titulo);
}

bool TCaptura::EjecutarCaptura(remote::TSDCOMConnection* Servidor, data::TDataSet* DataSetDestino,
                               const rtl::TStringList& Consulta, const rtl::TStringList& Variables,
                               const rtl::TStringList& Destino, rtl::TStringList& Valores,
                               const rtl::TStringList& Titulos, const std::string& Titulo) {
    bool aceptado = false;                                                         // 1
    // A flag left over from an earlier double click would turn a cancel into an accept.
    gBoDobleClic = false;
    FVariables.Clear();                                                            // 2
    FValores.Clear();
    FDestino.Clear();
    // Copies, because Aceptar rewrites the names in place and the button's lists must stay as
    // configured.
    FVariables.AddStrings(Variables);
    FDestino.AddStrings(Destino);
    FDataSet = DataSetDestino;
    SetCaption(Titulo);                                                            // 3

    // The dataset is closed whatever happens below, so the next lookup
    // starts from a closed one.
    struct Cierre {
        data::SClientDataSet* cds;
        // The destructor may run while another exception is on its way, and a second one leaving
        // it would end the program, so errors from Close are swallowed.
        ~Cierre() {
            try {
                cds->Close();
            } catch (...) {
            }
        }
    } cierre{CdsTmp};

    CdsTmp->Close();
    CdsTmp->RemoteServer = Servidor;                                               // 4
    CdsTmp->SetCommandText("");
    std::string texto;
    for (const std::string& linea : Consulta) texto += linea + "\r\n";
    CdsTmp->SetCommandText(texto);
    VZDBQbe1->SetDataset(CdsTmp);                                                  // 5
    // Set before the query below, because opening the dataset calls CdsTmpAfterOpen, which reads
    // the titles.
    gSlTitulos = &Titulos;

    bool conWhere = false;                                                         // 6
    for (const std::string& linea : Consulta) {
        if (rtl::AnsiUpperCase(linea).find("WHERE") != std::string::npos) {
            conWhere = true;
            break;
        }
    }
    vcl::SetTag(VZDBQbe1, conWhere ? 1 : 0);

    if (rtl::Trim(rtl::FormatSettings().ShortDateFormat).empty())                 // 7
        rtl::FormatSettings().ShortDateFormat = "dd/MM/yyyy";
    VZDBQbe1->FormatoFecha = rtl::FormatSettings().ShortDateFormat;
    VZDBQbe1->SQLUpperCase = true;
    VZDBQbe1->Inicializar(false);

    // No row can satisfy 1=0, so this asks for the columns without fetching data. A query that
    // already has a WHERE gets the condition with AND, any other gets its own WHERE.
    VZDBQbe1->Vquery(conWhere ? " AND 1=0" : " WHERE 1=0");                        // 8

    DBGrid1->setEnabled(true);                                                     // 9
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    // Blocks until the dialog closes; FormShow and the other handlers run within this call.
    if (ShowModal() == vcl::mrOk) aceptado = true;
    if (gBoDobleClic) aceptado = true;
    hide();

    // An accept without Variables lines collects nothing: the result is still true, but the
    // caller's Valores keep their former content.
    if (aceptado && FValores.Count() > 0) {                                        // 10
        Valores.Clear();
        Valores.AddStrings(FValores);
    }
    return aceptado;                                                               // 11
}

// ---- handlers ----------------------------------------------------------------------

void TCaptura::FormShow(QObject* /*Sender*/) {
    VZDBQbe1->SetFlat(false);                                                      // 1
    const rtl::TDateTime hoy = rtl::Date();                                        // 2
    LblVersion->setText(QString::fromStdString("Versión " + rtl::FormatDateTime("yy", hoy) + ".0 " +
                                               rtl::FormatDateTime("yyyy", hoy)));
    // Replaces the rowless result prepared by EjecutarCaptura, before the column list below is
    // filled from the dataset.
    if (FBoAbrir)                                                                  // 3
        VZDBQbe1->Vquery("");
    else
        VZDBQbe1->Click();

    // Two parallel lists: Codigos holds the field name to search by, the items hold the text
    // shown. They are cleared and filled together so that one index fits both.
    CmbCampos->Codigos().Clear();                                                  // 4
    CmbCampos->ItemsClear();
    const bool conTitulos = gSlTitulos && gSlTitulos->Count() > 0;
    if (CdsTmp->Active()) {
        for (int i = 0; i < CdsTmp->FieldCount(); ++i) {
            const std::string& nombre = CdsTmp->Fields()[i].FieldName;
            CmbCampos->Codigos().Add(nombre);
            // A title list shorter than the columns leaves the field name
            // for the columns it does not reach.
            CmbCampos->ItemsAdd(conTitulos && i < gSlTitulos->Count() ? (*gSlTitulos)[i] : nombre);
        }
    }
    if (CmbCampos->ItemsCount() > 0) CmbCampos->SetItemIndex(0);

    edtBusqueda->clear();                                                          // 5
    edtValor->clear();
}

// Runs after each opening of CdsTmp. Titles are applied all or none: with 3 titles for 4 columns
// the message appears and the columns keep their labels.
void TCaptura::CdsTmpAfterOpen(data::TDataSet& DataSet) {
    if (gSlTitulos && gSlTitulos->Count() > 0) {
        if (gSlTitulos->Count() != DataSet.FieldCount()) {                         // 1
            vcl::ShowMessage("[Error en TITULOS][Falta definicion de titulos]");
        } else {                                                                   // 2
            for (int i = 0; i < gSlTitulos->Count(); ++i) DataSet.Fields()[i].DisplayLabel = (*gSlTitulos)[i];
        }
    }
    // The grid lays its columns out anew with the new titles.                    // 3
    DBGrid1->resize(DBGrid1->width() + 1, DBGrid1->height());
    DBGrid1->resize(DBGrid1->width() - 1, DBGrid1->height());
    DBGrid1->Refresh();
    DBGrid1->resizeColumnsToContents();
}

// Keeps accept disabled while there is no row to take, which also blocks the Enter key's route to
// it.
void TCaptura::Datos1DataChange(data::TDataSource& /*Sender*/) {
    BitBtnAceptar->setEnabled(CdsTmp->Active() && CdsTmp->RecordCount() > 0);
}

// Works in two passes over FVariables: the first checks and normalises the names, the second reads
// the current row and writes. The destination dataset is put into edit or insert state but never
// posted here, so that stays with the caller.
bool TCaptura::Aceptar() {
    FValores.Clear();
    const bool conDestino = FDataSet != nullptr;
    // Every line is checked before anything is collected or written, so a
    // faulty configuration leaves neither half a set of values nor half a
    // written destination row behind.
    for (int i = 0; i < FVariables.Count(); ++i) {
        const std::string nombre = Normal(FVariables[i]);
        if (nombre.empty()) {
            vcl::ShowMessage("[Error en VARIABLES][Linea (" + rtl::IntToStr(i + 1) + ") vacia ]");
            return false;
        }
        FVariables[i] = nombre;
        if (conDestino) {
            bool existe = false;
            for (const auto& f : CdsTmp->Fields())
                if (Normal(f->FieldName) == nombre) existe = true;
            if (!existe) {
                vcl::ShowMessage("[Error en VARIABLES][no existe variable <" + nombre + "> en Query ]");
                return false;
            }
            const std::string destino = i < FDestino.Count() ? Normal(FDestino[i]) : std::string();
            if (i < FDestino.Count()) FDestino[i] = destino;
            if (destino.empty()) {
                vcl::ShowMessage("[Error en DESTINO][Linea (" + rtl::IntToStr(i + 1) + ") vacia ]");
                return false;
            }
        } else {
            // Without a destination a name that is no column is the
            // dataset's own field-not-found error.
            (void)CdsTmp->FieldByName(nombre);
        }
    }

    rtl::TStringList valores;
    for (int i = 0; i < FVariables.Count(); ++i) {
        const std::string& nombre = FVariables[i];
        valores.Add(CdsTmp->FieldByName(nombre).AsString());                       // 3
        if (!conDestino) continue;
        data::TDataSet& ds = *FDataSet;                                            // 4
        // The first line switches the state if the S settings allow it; later lines find the
        // dataset already in edit or insert state and go straight to writing. A dataset that the
        // caller had already put into either state is used as it is.
        if (ds.State() != data::dsEdit && ds.State() != data::dsInsert) {
            if (ds.IsEmpty() && gStInsertar == "S")
                ds.Insert();
            else if (!ds.IsEmpty() && gStEditar == "S")
                ds.Edit();
        }
        // A destination that may not be changed is no error: the value has been collected above
        // and the accept still succeeds, with the field left untouched.
        if (ds.State() != data::dsEdit && ds.State() != data::dsInsert) continue;
        if (gCampoCaptura) {
            const std::string campo = rtl::Trim(gCampoCaptura->LookUpField);
            if (!gCampoCaptura->LookUpField.empty()) {
                // A missing lookup column is reported but does not stop the accept.
                if (data::TField* f = CdsTmp->FindField(campo)) {
                    gCampoCaptura->ValorLookUp = f->AsString();
                } else {
                    vcl::MessageDlg(" Error de parametrización de componente [" + gCampoCaptura->Name() +
                                        "] campo LookUpField [" + gCampoCaptura->LookUpField +
                                        "] no encontrado en query de consulta ",
                                    vcl::mtError, vcl::Btns({vcl::mbOK}));
                }
            } else {
                gCampoCaptura->ValorLookUp.clear();
            }
        }
        data::TField& destino = ds.FieldByName(FDestino[i]);
        TagDeEscritura tag(destino);
        destino.SetAsString(CdsTmp->FieldByName(nombre).AsString());
    }
    // Assigned last, so an exception during the writes leaves FValores empty instead of partly
    // filled.
    FValores = valores;
    return true;
}

// After a successful Aceptar the modal result is left alone; EjecutarCaptura counts mrOk as
// accepted.
void TCaptura::BitBtnAceptarClick(QObject* /*Sender*/) {
    bool hecho = false;
    try {
        hecho = Aceptar();
    } catch (...) {
        // A failed write keeps the dialog open: the user may pick another
        // row or cancel; the error goes to the application's display.
        FValores.Clear();
        SetModalResult(vcl::mrNone);
        throw;
    }
    // A configuration fault ends the lookup as cancelled: the caller keeps
    // its former values instead of an incomplete set.
    if (!hecho) SetModalResult(vcl::mrCancel);
}

void TCaptura::DBGrid1DblClick(QObject* Sender) {
    if (!TieneFilas(CdsTmp)) return;
    bool hecho = false;
    try {
        hecho = Aceptar();
    } catch (...) {
        FValores.Clear();
        throw;
    }
    // Reached after a configuration fault too, where the flag stays false and the lookup counts as
    // cancelled. An exception skips it, so the dialog stays open.
    Close();
    if (hecho) gBoDobleClic = true;
    (void)Sender;
}

void TCaptura::CmbCamposClick(QObject* /*Sender*/) {
    // The old text was meant for the column selected before.
    edtBusqueda->clear();
    edtValor->clear();
}

void TCaptura::edtBusquedaKeyPress(QObject* /*Sender*/, char16_t& /*Key*/) {
    // Runs before the key changes the edit, so this is the last text the column could be searched
    // with.
    gStBusquedaAnterior = edtBusqueda->text().toStdString();
}

void TCaptura::edtBusquedaChange(QObject* /*Sender*/) {
    const std::string texto = edtBusqueda->text().toStdString();
    // buscando_ stops a search from starting inside another one while Locate moves the row.
    if (texto.empty() || buscando_) return;
    if (!TieneFilas(CdsTmp) || CmbCampos->ItemIndex() < 0) return;
    const std::string columna = CmbCampos->Codigo();
    const rtl::Variant actual = CdsTmp->FieldByName(columna).Value();
    rtl::Variant clave(texto);
    if (!actual.IsNull() && !actual.IsEmpty()) {
        try {
            // The current row's value supplies the type to convert to. On an integer column "12"
            // becomes 12, while "12x" fails and leaves the key empty, which brings the former text
            // back. If the current value is null, the text itself is the key.
            clave = rtl::VarAsType(rtl::Variant(texto), actual.Type());
        } catch (const rtl::EVariantError&) {
            clave = rtl::Variant::Empty();
        } catch (const rtl::EConvertError&) {
            clave = rtl::Variant::Empty();
        }
    }
    if (clave.IsEmpty()) {
        // A text that the column cannot hold: the previous text comes back
        // (which searches again with it), silently.
        edtBusqueda->setText(QString::fromStdString(gStBusquedaAnterior));
        edtValor->clear();
        return;
    }
    buscando_ = true;
    try {
        // A partial, case-insensitive match, so "gar" can stop at "Garza" while the user is still
        // typing.
        CdsTmp->Locate(columna, clave, {data::loCaseInsensitive, data::loPartialKey});
    } catch (...) {
        // Without the reset one failed search would disable all later ones.
        buscando_ = false;
        throw;
    }
    buscando_ = false;
}

void TCaptura::SpeedButton1Click(QObject* /*Sender*/) {
    // No key press precedes this change, so the fallback text is saved here. Setting the text then
    // triggers edtBusquedaChange, which does the search.
    gStBusquedaAnterior = edtBusqueda->text().toStdString();
    edtBusqueda->setText(edtValor->text());
}

}  // namespace zafrel
