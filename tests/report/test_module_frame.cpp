// The signed-on frame: company change, engine cell, dressing of the suite's
// buttons, notes, menu, hints and Tab, modal runs, the error display and the
// close handler; the resize entry points, the getters and the exports.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <sstream>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QLayout>
#include <QPlainTextEdit>

#include "ModuleFixture.h"
#include "framework/InicioSesion.h"
#include "platform/rtl/IniFiles.h"
#include "platform/suite/Buttons.h"
#include "platform/suite/TrivonaDBgrid.h"
#include "platform/suite/VNavegador.h"
#include "platform/suite/VNotas.h"
#include "platform/suite/VZDBQbe.h"
#include "platform/suite/VzCmbCodigo.h"
#include "platform/vcl/StdCtrls.h"

using namespace zafrel;
using moduletest::ModuloTest;
namespace fs = std::filesystem;

namespace {

// Status-bar panels that share one mark: clInfoBk while the chosen company is not the sign-on one,
// clBtnFace once it is again. The company-change test checks them as a group, so a panel that
// takes part in the mark belongs in this list.
std::vector<vcl::TPanel*> PanelesEmpresa(TFrmZafrel& f) {
    return {f.PnlHint, f.pnlUsuario, f.pnlPrograma, f.pnlEmpresa};
}

// ---- company change ---------------------------------------------------------------

TEST_F(ModuloTest, CompanyChangeMovesEveryPlaceThatHoldsTheCompany) {
    auto& f = Firmar();
    // A selection made in the first company...
    f.DBQbe1->Vquery(" AND a.cod_ccos = 5 ");
    // Proves the selection reached the command text first. Without this the later search for
    // "cod_ccos = 5" would come back empty even if the company change cleared nothing.
    ASSERT_NE(DtmZafrel->QryNulo.CommandText().find("cod_ccos = 5"), std::string::npos);

    // The argument is a position in the list, not a code: position 1 holds company 2 and position
    // 0 holds company 1, the sign-on company.
    f.cmbEmpresa->UserSelect(1);
    EXPECT_TRUE(Errores().empty()) << Errores().front();
    EXPECT_EQ(gStEmpresa, "2");
    EXPECT_EQ(vcl::Application().Tag, 2);
    EXPECT_EQ(f.DBQbe1->Empresa, "2");
    // ...is gone: the dataset is open with its columns and no rows.
    const std::string texto = DtmZafrel->QryNulo.CommandText();
    EXPECT_EQ(texto.find("cod_ccos = 5"), std::string::npos) << texto;
    // The condition 1=0 is what lets the dataset stay open with its fields while no row can match,
    // so bound controls keep their columns.
    EXPECT_NE(texto.find("1=0"), std::string::npos) << texto;
    EXPECT_TRUE(DtmZafrel->QryNulo.Active());
    EXPECT_TRUE(DtmZafrel->QryNulo.IsEmpty());
    EXPECT_NE(DtmZafrel->QryNulo.FindField("COD_CCOS"), nullptr);
    // The company record and the status bar.
    ASSERT_TRUE(f.CdsGnEmpre->Active());
    EXPECT_EQ(f.CdsGnEmpre->FieldByName("COD_EMPR").AsInteger(), 2);
    EXPECT_EQ(f.dbtEmpresa->text().toStdString(), "SUR");
    for (auto* p : PanelesEmpresa(f)) EXPECT_EQ(p->Color(), vcl::clInfoBk) << p->objectName().toStdString();

    // Back to the sign-on company: the panels lose their mark.
    f.cmbEmpresa->UserSelect(0);
    EXPECT_EQ(vcl::Application().Tag, 1);
    EXPECT_EQ(f.dbtEmpresa->text().toStdString(), "NORTE");
    for (auto* p : PanelesEmpresa(f)) EXPECT_EQ(p->Color(), vcl::clBtnFace) << p->objectName().toStdString();

    // The server worked in the chosen company: the exit is reported there.
    f.cmbEmpresa->UserSelect(1);
    // Unloading inside the test makes the exit report exist before Salidas() is read. The company
    // in it is 2, the last one chosen, not the company 1 of the sign-on.
    VOpUnLoadDll();
    const auto salidas = Salidas();
    ASSERT_EQ(salidas.size(), 1u);
    EXPECT_EQ(salidas[0].empresa, 2);
}

// A change that fails leaves the handler at the failing step; the error goes
// to the error display with its kind.
TEST_F(ModuloTest, CompanyChangeThatFailsStopsAtItsStep) {
    // The two rows stop at different steps. "x" fails the conversion to integer, so Tag keeps 1.
    // "9" converts, Tag becomes 9, and then the lack of rights over the company stops the handler.
    struct Caso {
        const char* codigo;
        const char* letra;
        const char* texto;
        int tag;  // what Tag holds afterwards
    } casos[] = {
        {"x", "C", "'x' is not a valid integer value", 1},
        {"9", "X", "no tiene derechos sobre la empresa 9", 9},
    };
    auto& f = Firmar();
    // Errores() accumulates over the test, so the expected size grows with the rows: 1 after "x",
    // 2 after "9". That is also why the last entry is the one examined.
    size_t vistos = 0;
    for (const auto& c : casos) {
        SCOPED_TRACE(c.codigo);
        // Codes and captions are separate lists matched by position. Both must grow together, or
        // the last caption would not select the code just added.
        f.cmbEmpresa->Codigos().Add(c.codigo);
        f.cmbEmpresa->ItemsAdd(std::string("Empresa ") + c.codigo);
        f.cmbEmpresa->UserSelect(f.cmbEmpresa->ItemsCount() - 1);
        const auto errores = Errores();
        ASSERT_EQ(errores.size(), ++vistos);
        EXPECT_EQ(errores.back().substr(0, 2), std::string(c.letra) + "\t");
        EXPECT_NE(errores.back().find(c.texto), std::string::npos) << errores.back();
        // The variables already hold the new code; the selection button and
        // the company record are still on the old company.
        EXPECT_EQ(gStEmpresa, c.codigo);
        // gStEmpresa takes the raw text before it is converted, so after "x" it reads "x" while
        // Tag is still 1. The two can disagree after a failed change.
        EXPECT_EQ(vcl::Application().Tag, c.tag);
        EXPECT_EQ(f.DBQbe1->Empresa, "1");
        EXPECT_EQ(f.dbtEmpresa->text().toStdString(), "NORTE");
    }
}

// LlenarEmpresas walks the codes and takes the caption at the same position. Surplus captions are
// ignored, while a missing caption raises an error halfway through the filling.
TEST_F(ModuloTest, CompanyListFollowsTheCodes) {
    auto& f = Firmar();
    // Builds numbered entries starting at 1: lista(3, "E") gives E1, E2, E3.
    auto lista = [](int n, const char* prefijo) {
        rtl::TStringList l;
        for (int i = 0; i < n; ++i) l.Add(prefijo + std::to_string(i + 1));
        return l;
    };
    // Ten codes against twelve captions: E11 and E12 have no code and are left out.
    f.LlenarEmpresas(lista(10, ""), lista(12, "E"));
    EXPECT_EQ(f.cmbEmpresa->Codigos().Count(), 10);
    EXPECT_EQ(f.cmbEmpresa->ItemsCount(), 10);
    EXPECT_EQ(f.cmbEmpresa->Items(9), "E10");
    // Codes 1 to 10 find their captions. Code 11 is added before its caption is looked up at
    // position 10, which does not exist, hence 11 codes against 10 captions. The 11 also shows
    // that the earlier ten codes were cleared first; otherwise there would be 21.
    EXPECT_THROW(f.LlenarEmpresas(lista(12, ""), lista(10, "E")), rtl::EListError);
    EXPECT_EQ(f.cmbEmpresa->Codigos().Count(), 11);
    EXPECT_EQ(f.cmbEmpresa->ItemsCount(), 10);
}

// ---- engine cell ----------------------------------------------------------------------

TEST_F(ModuloTest, EngineTextAndColour) {
    // For ORA the base name appears in the server place and the Base place stays blank; the other
    // engines show both values in their own places. SQLITE has no colour of its own, so its row
    // expects the white set beforehand.
    struct Caso {
        const char* motor;
        const char* texto;
        vcl::TColor color;
    } casos[] = {
        {"ORA", "    Motor :ORA  Base :   Servidor : BASE     Protocolo: LOCAL", vcl::RGB(255, 0, 0)},
        {"MSSQL", "    Motor :MSSQL  Base : BASE  Servidor : SRV     Protocolo: LOCAL", vcl::RGB(0, 0, 255)},
        {"PG", "    Motor :PG  Base : BASE  Servidor : SRV     Protocolo: LOCAL", vcl::RGB(0, 128, 0)},
        {"SQLITE", "    Motor :SQLITE  Base : BASE  Servidor : SRV     Protocolo: LOCAL", vcl::clWhite},
    };
    auto& f = Firmar();
    for (const auto& c : casos) {
        SCOPED_TRACE(c.motor);
        // Without this reset the SQLITE row would find the green left by the PG row.
        f.pnlMotor->SetColor(vcl::clWhite);  // another engine leaves the colour it finds
        f.MostrarInfoMotor(c.motor, "BASE", "SRV");
        EXPECT_EQ(f.InfoBde->text().toStdString(), c.texto);
        EXPECT_EQ(f.pnlMotor->Color(), c.color);
    }
}

// Trace mode and thread count come from the login answer's optional tail.
TEST_F(ModuloTest, TraceModeTurnsTheEngineCellYellow) {
    // The second row asks for 0 threads and expects 1, so a count of zero never reaches the form
    // as zero. The first row's 4 passes through unchanged.
    struct Caso {
        bool traza;
        int16_t hilos;
        int16_t esperados;
        vcl::TColor color;
    } casos[] = {
        {true, 4, 4, vcl::RGB(255, 255, 6)},
        {false, 0, 1, vcl::clBtnFace},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.traza);
        appserver::ServiceSettings s;
        s.Clock = moduletest::RelojFijo;
        s.TraceMode = c.traza;
        s.ThreadCount = c.hilos;
        s.Log = [](const std::string&) {};
        // Must come before Firmar(): the form takes both values from the login answer, so settings
        // changed after the sign-on would not show.
        appserver::SetLocalServiceSettings(s);
        auto& f = Firmar();
        EXPECT_EQ(f.TrazaActiva(), c.traza);
        EXPECT_EQ(f.gSmCantHilos, c.esperados);
        EXPECT_EQ(f.pnlMotor->Color(), c.color);
        // Unloading and resetting inside the loop makes the next row sign on afresh with its own
        // settings instead of reusing this form and service.
        VOpUnLoadDll();
        appserver::ResetLocalServices();
    }
}

// ---- dressing ---------------------------------------------------------------------------

bool MismaImagen(const QPixmap& a, const QPixmap& b) {
    // A null first image never matches, so a glyph that failed to load cannot pass by being
    // compared with another null one. Both sides are brought to one pixel format because QImage
    // treats images of different formats as unequal.
    return !a.isNull() && a.toImage().convertToFormat(QImage::Format_ARGB32) ==
                              b.toImage().convertToFormat(QImage::Format_ARGB32);
}

// Asks for both handlers, since a control with only the enter handler would put its hint on the
// status bar and never take it off.
bool TieneHints(QObject* o) {
    return static_cast<bool>(vcl::GetNotifyEvent(o, "OnMouseEnter")) &&
           static_cast<bool>(vcl::GetNotifyEvent(o, "OnMouseLeave"));
}

// The table fixes, for each button class, the glyph resource, the number of images in it and
// whether hint handlers are attached. The date, political division, time and level buttons are
// dressed without hint handlers.
TEST_F(ModuloTest, SuiteButtonsAreDressedWithTheirGlyphsAndOneSize) {
    auto& f = Firmar();
    struct Caso {
        const char* clase;
        std::function<vcl::TSpeedButton*(QWidget*)> crear;
        const char* glifo;
        int imagenes;
        bool hints;
    } casos[] = {
        {"TVPField", [](QWidget* p) { return new suite::TVPField(p); }, "VPFIELD", 2, true},
        {"TVNotas", [](QWidget* p) { return new suite::TVNotas(p); }, "NOTAS", 1, true},
        {"TVzFecha", [](QWidget* p) { return new suite::TVzFecha(p); }, "Fecha", 2, false},
        {"TVPQuery", [](QWidget* p) { return new suite::TVPQuery(p); }, "VPQUERY", 2, true},
        {"TVzDivPol", [](QWidget* p) { return new suite::TVzDivPol(p); }, "VzDivPol", 2, false},
        {"TVzHora", [](QWidget* p) { return new suite::TVzHora(p); }, "VzHora", 2, false},
        {"TVZDBQbe", [](QWidget* p) { return new suite::TVZDBQbe(p); }, "QBE", 2, true},
        {"TVNivel", [](QWidget* p) { return new suite::TVNivel(p); }, "VNivel", 2, false},
    };
    std::vector<vcl::TSpeedButton*> botones;
    for (const auto& c : casos) {
        vcl::TSpeedButton* b = c.crear(f.Panel2);
        b->setObjectName(QString("Btn") + c.clase);
        // Differs from the 28 by 28 expected later, so that the check proves a resize took place.
        b->resize(22, 22);
        // A glyph of another button, so that the dressing's own shows.
        b->SetNumGlyphs(1);
        b->SetGlyph(vcl::LoadBitmapResource("NOTASB"));
        // Being a child of Panel2 places the button on the screen; this call makes it a component
        // of the form as well. The tests here register new controls this way before running the
        // form's own passes over them.
        f.InsertComponent(b);
        botones.push_back(b);
    }
    // Glyphs and sizes are taken before the call to PrepararComponentes, to be compared with what
    // it leaves behind.
    const QPixmap glifoQbe = f.DBQbe1->Glyph();
    const QSize tamanoQbe = f.DBQbe1->size();
    const QSize tamanoNotas = f.NotasTrivona->size();
    const QPixmap glifoNotas = f.NotasTrivona->Glyph();

    f.PrepararComponentes();
    for (size_t i = 0; i < botones.size(); ++i) {
        SCOPED_TRACE(casos[i].clase);
        EXPECT_EQ(botones[i]->width(), 28);
        EXPECT_EQ(botones[i]->height(), 28);
        // The starting value is 1 for every button, so the rows that expect 2 show that the count
        // was set. The notes row expects 1 and cannot show it.
        EXPECT_EQ(botones[i]->NumGlyphs(), casos[i].imagenes);
        EXPECT_TRUE(MismaImagen(botones[i]->Glyph(), vcl::LoadBitmapResource(casos[i].glifo)));
        EXPECT_EQ(TieneHints(botones[i]), casos[i].hints);
    }
    // The frame's own selection and notes buttons are left as they are.
    EXPECT_TRUE(MismaImagen(f.DBQbe1->Glyph(), glifoQbe));
    EXPECT_EQ(f.DBQbe1->size(), tamanoQbe);
    EXPECT_EQ(f.NotasTrivona->size(), tamanoNotas);
    EXPECT_TRUE(MismaImagen(f.NotasTrivona->Glyph(), glifoNotas));
}

// Two navigators cover both cases: one without hints receives the twelve standard ones, while one
// that already has a hint keeps its list, even though it holds a single entry.
TEST_F(ModuloTest, NavigatorsGetTheirHeightHintsAndHandlers) {
    auto& f = Firmar();
    auto* vacio = new suite::TVNavegador(f.Panel2);
    vacio->setObjectName("NavVacio");
    auto* conHints = new suite::TVNavegador(f.Panel2);
    conHints->setObjectName("NavConHints");
    conHints->AddHint("Al primero");
    f.InsertComponent(vacio);
    f.InsertComponent(conHints);
    f.PrepararComponentes();

    EXPECT_EQ(vacio->height(), 28);
    // Stops the test here if the count is wrong, because the next line indexes all twelve
    // positions.
    ASSERT_EQ(vacio->Hints().Count(), 12);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(vacio->Hints()[i], suite::BtnHintOpcion[i]);
    ASSERT_EQ(conHints->Hints().Count(), 1);
    EXPECT_EQ(conHints->Hints()[0], "Al primero");
    for (auto* nav : {vacio, conHints})
        for (auto k : {suite::nbFirst, suite::nbPrior, suite::nbNext, suite::nbLast})
            EXPECT_TRUE(TieneHints(nav->Button(k))) << nav->objectName().toStdString() << " " << k;
}

TEST_F(ModuloTest, ButtonsThatWorkOverTheServerAreAttachedToTheConnection) {
    auto& f = Firmar();
    auto* consulta = new suite::TVPQuery(f.Panel2);
    auto* campo = new suite::TVPField(f.Panel2);
    auto* notas = new suite::TVNotas(f.Panel2);
    for (auto* b : std::initializer_list<QWidget*>{consulta, campo, notas}) f.InsertComponent(b);
    // The query button gets the connection, the program name and the user. The notes button gets
    // the form's name too, the same "FrmZafrel" under which the next test files its note on the
    // server.
    f.AsignarServidor();
    EXPECT_EQ(consulta->Servidor, f.DCOMCnction);
    EXPECT_EQ(consulta->Programa, "VZafrel");
    EXPECT_EQ(consulta->Usuario, "ana");
    EXPECT_EQ(campo->Servidor, f.DCOMCnction);
    EXPECT_EQ(notas->Servidor, f.DCOMCnction);
    EXPECT_EQ(notas->Forma, "FrmZafrel");
    EXPECT_EQ(notas->Usuario, "ana");
    // The start-up did the same to the frame's notes button.
    EXPECT_EQ(f.NotasTrivona->Servidor, f.DCOMCnction);
    // The hint is the word Notas followed by the form's title.
    EXPECT_EQ(f.NotasTrivona->Hint(), "Notas Reporte de Transferencias");
    EXPECT_TRUE(f.NotasTrivona->property("ShowHint").toBool());
}

TEST_F(ModuloTest, NotesGlyphFollowsTheServersNotes) {
    auto& f = Firmar();
    EXPECT_TRUE(MismaImagen(f.NotasTrivona->Glyph(), vcl::LoadBitmapResource("NOTAS")));
    // The note is put on the server without going through the button, so the glyph is compared
    // again after a click on it.
    suite::ServerAddNote(*f.DCOMCnction, "FrmZafrel", "Revisar el periodo de marzo");
    vcl::FireNotifyEvent(f.NotasTrivona, "OnClick");
    EXPECT_TRUE(MismaImagen(f.NotasTrivona->Glyph(), vcl::LoadBitmapResource("NOTASB")));
}

// ---- menu, hints, Tab, modal runs -------------------------------------------------------

TEST_F(ModuloTest, MenuGetsTheTwoItemsAtTheEndOfExport) {
    auto& f = Firmar();
    const auto acciones = f.Exportar1->actions();
    // The next line indexes size minus 2, which would be out of range with fewer than two actions.
    ASSERT_GE(acciones.size(), 2);
    QAction* admon = acciones[acciones.size() - 2];
    QAction* qbe = acciones.back();
    EXPECT_EQ(admon->text().toStdString(), "Administrador de Tareas");
    EXPECT_EQ(admon->shortcut(), QKeySequence(Qt::ALT | Qt::Key_Q));
    EXPECT_EQ(qbe->text().toStdString(), "QBE");
    EXPECT_EQ(qbe->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    // The help cursor is number 5; the screen is back on the default one.
    EXPECT_TRUE(vcl::Screen().HasCursorShape(5));
    EXPECT_EQ(vcl::Screen().Cursor(), vcl::crDefault);

    // No task administrator is known: the item does nothing.
    admon->trigger();
    // This check must precede the QBE step, whose dialog is recorded in the same list of calls.
    EXPECT_TRUE(dialogos_->Calls().empty());
    EXPECT_TRUE(Errores().empty());

    // QBE opens the selection's criteria dialog; while it runs, the form
    // and its grid are disabled.
    bool deshabilitados = false;
    // The state is read inside the callback because the form is enabled again by the time
    // trigger() returns. If the dialog never opened, the flag would stay false and the check after
    // it would fail.
    dialogos_->ExpectForm("", [&](vcl::TForm&) {
        deshabilitados = !f.isEnabled() && !f.DBGFrm->isEnabled();
        return vcl::mrCancel;
    });
    qbe->trigger();
    EXPECT_TRUE(deshabilitados);
    EXPECT_TRUE(f.isEnabled());
    EXPECT_TRUE(f.DBGFrm->isEnabled());
    EXPECT_TRUE(Errores().empty()) << Errores().front();
}

TEST_F(ModuloTest, HintsGoToTheStatusBar) {
    auto& f = Firmar();
    // Whatever the panel shows at rest is kept here, since leaving a control must bring back that
    // text and not an empty one.
    const std::string reposo = f.PnlHint->Caption();
    f.BitBtnPrelimin->setToolTip("");
    f.ObjectMouseEnter(f.DBQbe1);
    EXPECT_EQ(f.PnlHint->Caption(), "Selección y ordenamientos");
    f.ObjectMouseEnter(f.BitBtnPrelimin);  // no hint of its own: the panel keeps its text
    EXPECT_EQ(f.PnlHint->Caption(), "Selección y ordenamientos");
    f.ObjectMouseLeave(f.DBQbe1);
    EXPECT_EQ(f.PnlHint->Caption(), reposo);
    // Hints set through the application reach the same panel as those of the mouse handlers.
    vcl::Application().SetHint("Ayuda del control");
    EXPECT_EQ(f.PnlHint->Caption(), "Ayuda del control");
}

// The form handles Tab in FormKeyPress: it moves the focus and sets the key to 0 so that the
// control does not receive it. With the grid active the key is left at 9 for the grid to use.
TEST_F(ModuloTest, TabMovesAlongTheTabStopsExceptInAGrid) {
    auto& f = Firmar();
    auto* texto = new QPlainTextEdit(f.Panel2);  // a box that would keep the Tab for itself
    texto->setTabChangesFocus(false);
    f.Panel2->layout()->addWidget(texto);
    f.activateWindow();
    // Lets the activation of the window be processed before the focus is moved.
    QApplication::processEvents();
    f.SetActiveControl(texto);
    QWidget* siguiente = f.FindNextControl(texto, true, true, false);
    QWidget* anterior = f.FindNextControl(texto, false, true, false);
    ASSERT_NE(siguiente, nullptr);
    // If both neighbours were the same control, the Shift row could not tell backward from
    // forward.
    ASSERT_NE(siguiente, anterior);

    struct Caso {
        bool shift;
        QWidget* destino;
    } casos[] = {{false, siguiente}, {true, anterior}};
    for (const auto& c : casos) {
        // The previous row moved the focus away, so the starting point is set again.
        f.SetActiveControl(texto);
        // FormKeyPress receives just the character, so the state of Shift has to be noted
        // beforehand through this call.
        vcl::NoteKeyModifiers(c.shift);
        char16_t tecla = 9;
        f.FormKeyPress(&f, tecla);
        EXPECT_EQ(tecla, 0) << c.shift;
        EXPECT_EQ(f.ActiveControl(), c.destino) << c.shift;
    }
    // The noted Shift state outlives the loop; it is cleared so the grid step tests a plain Tab.
    vcl::NoteKeyModifiers(false);

    // In the grid the key is the grid's.
    f.DBGFrm->show();
    f.SetActiveControl(f.DBGFrm);
    char16_t tecla = 9;
    f.FormKeyPress(&f, tecla);
    EXPECT_EQ(tecla, 9);
    // Other keys pass.
    f.SetActiveControl(texto);
    char16_t letra = u'a';
    f.FormKeyPress(&f, letra);
    EXPECT_EQ(letra, u'a');
}

// ---- error display ------------------------------------------------------------------------

struct CasoError {
    const char* nombre;
    std::function<std::exception_ptr()> error;  // null: no error object
    const char* letra;                           // "" when it is not shown
    const char* texto;
};

class ErrorDisplay : public ModuloTest, public ::testing::WithParamInterface<CasoError> {};

TEST_P(ErrorDisplay, EachErrorClassHasItsKind) {
    const auto& c = GetParam();
    auto& f = Firmar();
    // A busy cursor is left on purpose, so that finding the default one afterwards shows the error
    // display restored it.
    vcl::Screen().SetCursor(vcl::crHourGlass);
    if (c.error) {
        // Through the application, as an error of an event handler arrives.
        vcl::Application().HandleException(&f, c.error());
    } else {
        f.AppException(&f, nullptr);
    }
    EXPECT_EQ(vcl::Screen().Cursor(), vcl::crDefault);
    const auto errores = Errores();
    ASSERT_EQ(errores.size(), 1u);
    // Kind, the form's window, the title, then the error's text (the
    // display words the missing error object itself).
    const std::string cabeza =
        std::string(c.letra) + "\t" + std::to_string(f.Handle()) + "\tReporte de Transferencias\t";
    // Searching backwards from position 0 matches at the very start or not at all, which makes
    // this a prefix test. For the conversion row the line is C, the window handle, the title and
    // "no es un número", separated by tabs.
    ASSERT_EQ(errores[0].rfind(cabeza, 0), 0u) << errores[0];
    if (*c.texto) {
        EXPECT_EQ(errores[0].substr(cabeza.size()), c.texto);
    }
}

// One row per kind letter: R for exhausted resources, D for database, C for conversion, X for
// other errors and G when there is no error object. EListError stands for the errors without a
// class of their own, so a new kind needs its own row.
INSTANTIATE_TEST_SUITE_P(
    Tabla, ErrorDisplay,
    ::testing::Values(
        CasoError{"ResourceExhaustion", [] { return std::make_exception_ptr(rtl::EOutOfResources("sin recursos")); },
                  "R", "sin recursos"},
        CasoError{"DatabaseError", [] { return std::make_exception_ptr(rtl::EDatabaseError("consulta fallida")); },
                  "D", "consulta fallida"},
        CasoError{"ConversionError", [] { return std::make_exception_ptr(rtl::EConvertError("no es un número")); },
                  "C", "no es un número"},
        CasoError{"AnyOtherError", [] { return std::make_exception_ptr(rtl::EListError("fuera de la lista")); },
                  "X", "fuera de la lista"},
        CasoError{"NoErrorObject", nullptr, "G", ""}),
    [](const auto& info) { return std::string(info.param.nombre); });

// The table above raises its database error by hand; here it comes from opening a dataset, which
// shows that a refused request arrives as the class that maps to D.
TEST_F(ModuloTest, RealDatabaseErrorOfAQueryIsShownAsKindD) {
    auto& f = Firmar();
    // A provider request the server refuses (it writes).
    vcl::Guarded(&f, [&] {
        // Guarded treats the lambda like the body of an event handler: the exception from Open
        // goes to the error display instead of ending the test. The dataset is closed before its
        // command text is replaced.
        DtmZafrel->QryNulo.Close();
        DtmZafrel->QryNulo.SetCommandText("delete from nm_autol");
        DtmZafrel->QryNulo.Open();
    });
    const auto errores = Errores();
    ASSERT_EQ(errores.size(), 1u);
    EXPECT_EQ(errores[0].substr(0, 2), "D\t") << errores[0];
}

TEST_F(ModuloTest, OutOfMemoryIsNotShownButRaisedAgain) {
    auto& f = Firmar();
    vcl::Screen().SetCursor(vcl::crHourGlass);
    const rtl::EOutOfMemory sinMemoria("sin memoria");
    // The exception leaves AppException as std::bad_alloc, so a caller has to expect it from this
    // one class of error. The cursor is restored before it leaves.
    EXPECT_THROW(f.AppException(&f, &sinMemoria), std::bad_alloc);
    EXPECT_EQ(vcl::Screen().Cursor(), vcl::crDefault);
    EXPECT_TRUE(Errores().empty());
}

// Start and end of a modal run arrive as application events, so the form reacts to any dialog that
// raises them, not just to those it opens itself.
TEST_F(ModuloTest, ModalRunsDisableTheFormAndItsGrids) {
    auto& f = Firmar();
    vcl::Application().ModalStarted();
    EXPECT_FALSE(f.isEnabled());
    EXPECT_FALSE(f.DBGFrm->isEnabled());
    vcl::Application().ModalFinished();
    EXPECT_TRUE(f.isEnabled());
    EXPECT_TRUE(f.DBGFrm->isEnabled());
}

// ---- close ----------------------------------------------------------------------------------

// Colours changed once stay changed for the library's life: a later load
// does not clear the flag, so its close asks again.
TEST_F(ModuloTest, ChangedColoursAreAskedAboutAfterAReloadToo) {
    auto& f = Firmar();
    dialogos_->ExpectColor(vcl::RGB(10, 20, 30));
    // Choosing a colour through the colour dialog is what sets gBoColores; the flag alone decides
    // whether the close asks.
    f.CustomColor(f.ColorFilaA1);
    ASSERT_TRUE(gBoColores);
    // Each expectation is queued before the unload that consumes it. Firmar() then loads again and
    // the flag is still set. The reference f belongs to the first load and must not be used after
    // the first unload.
    for (int carga = 0; carga < 2; ++carga) {
        SCOPED_TRACE(carga);
        dialogos_->ExpectMessageBox("Desea Guardar La Nueva Configuración de Colores de La Grilla", vcl::IDNO);
        VOpUnLoadDll();
        EXPECT_EQ(dialogos_->Pending(), 0u);
        Firmar();
        EXPECT_TRUE(gBoColores);
    }
    dialogos_->ExpectMessageBox("Desea Guardar", vcl::IDNO);  // the last unload, at the test's end
}

struct CasoCierre {
    const char* nombre;
    bool coloresCambiados;
    int respuesta;        // to the colour question (0: not asked)
    bool carpetaValida;   // the settings folder can be written
    bool conServidor;     // the connection is still open
    bool archivo;         // the colours file is written
    bool salida;          // the exit is reported
    const char* error;    // what reaches the error display ("" nothing)
};

class Cierre : public ModuloTest, public ::testing::WithParamInterface<CasoCierre> {};

// The close runs in a fixed order: the colour question, the saving, then the exit report. A
// failure while saving therefore also suppresses the report, yet the three global pointers are
// null afterwards in all the rows.
TEST_P(Cierre, AsksAboutColoursAndReportsTheExit) {
    const auto& c = GetParam();
    // This local name hides the namespace suite for the rest of the test body.
    const fs::path suite = dir_ / "suite";
    if (!c.carpetaValida) {
        // A file where the folder should be.
        std::ofstream(suite.string()) << "x";
    }
    auto& f = Firmar();
    if (c.coloresCambiados) {
        // Changes row colour A and sets the flag by hand, which avoids the colour dialog that
        // CustomColor would open.
        f.DBGFrm->EstablecerColores(false, 'A', rtl::Variant(int32_t(vcl::RGB(1, 2, 3))));
        gBoColores = true;
    }
    if (!c.conServidor) f.DCOMCnction->Close();
    // Queued before the unload, because the question is asked during it. A zero answer queues
    // nothing, and the list of calls is then expected to be empty.
    if (c.respuesta) dialogos_->ExpectMessageBox("Desea Guardar La Nueva Configuración de Colores de La Grilla",
                                                 c.respuesta);
    VOpUnLoadDll();
    if (c.respuesta) {
        ASSERT_EQ(dialogos_->Calls().size(), 1u);
        // The mask drops icon and default-button bits, so the check concerns just the Yes and No
        // pair.
        EXPECT_EQ(dialogos_->Calls()[0].Buttons & vcl::MB_TYPEMASK, vcl::MB_YESNO);
    } else {
        EXPECT_TRUE(dialogos_->Calls().empty());
    }
    EXPECT_EQ(FrmZafrel, nullptr);
    EXPECT_EQ(DtmZafrel, nullptr);
    EXPECT_EQ(Captura, nullptr);

    const fs::path ini = suite / "textos.ini";
    EXPECT_EQ(fs::exists(ini), c.archivo);
    if (c.archivo) {
        rtl::TIniFile leido(ini.string());
        // Colours are stored as text in the form ColorToString gives: a name such as clWhite where
        // one exists, otherwise a number.
        EXPECT_EQ(leido.ReadString("GRILLA", "ColorFilaA", ""), vcl::ColorToString(vcl::RGB(1, 2, 3)));
        // The other two as the frame's resource sets them.
        EXPECT_EQ(leido.ReadString("GRILLA", "ColorFilaB", ""), "clWhite");
        EXPECT_EQ(leido.ReadString("GRILLA", "ColorFoco", ""), "clBlue");
    }
    const auto salidas = Salidas();
    // The assertion also protects the indexing below when a report is expected.
    ASSERT_EQ(salidas.size(), c.salida ? 1u : 0u);
    if (c.salida) {
        EXPECT_EQ(salidas[0].usuario, "ana");
        EXPECT_EQ(salidas[0].programa, "VZafrel");
        EXPECT_EQ(salidas[0].empresa, 1);
    }
    const auto errores = Errores();
    if (*c.error) {
        ASSERT_EQ(errores.size(), 1u);
        EXPECT_NE(errores[0].find(c.error), std::string::npos) << errores[0];
    } else {
        EXPECT_TRUE(errores.empty()) << errores.front();
    }
}

// The last two rows both lack an exit report, for different reasons: in one the failed saving ends
// the close and shows an error, in the other the connection is already closed and nothing is
// shown.
INSTANTIATE_TEST_SUITE_P(
    Tabla, Cierre,
    ::testing::Values(
        CasoCierre{"NoColourChangeAsksNothing", false, 0, true, true, false, true, ""},
        CasoCierre{"ChangedColoursSavedOnYes", true, vcl::IDYES, true, true, true, true, ""},
        CasoCierre{"ChangedColoursNotSavedOnNo", true, vcl::IDNO, true, true, false, true, ""},
        // Saving fails: the close stops there, without the exit report.
        CasoCierre{"SavingFailsStopsBeforeTheExitReport", true, vcl::IDYES, false, true, false, false, "suite"},
        CasoCierre{"ServerGoneClosesQuietly", false, 0, true, false, false, false, ""}),
    [](const auto& info) { return std::string(info.param.nombre); });

// ---- resize ------------------------------------------------------------------------------------

TEST_F(ModuloTest, ResizeEntryPointsBoundTheForm) {
    // The maxima are the requested size less 18 in height and less 2 in width: 600 by 800 gives
    // 582 by 798. A result of 0, as from height 18 or width "2", means no limit. The steps build
    // on each other, so CambiarAltura keeps the 798 set by the first one.
    Firmar();
    ASSERT_NE(gFrmReporte, nullptr);
    struct Paso {
        const char* nombre;
        std::function<void()> llamar;
        int alto, ancho;  // maxima afterwards (QWIDGETSIZE_MAX: no limit)
    } pasos[] = {
        {"CambiarTamano(600, 800)", [] { CambiarTamano(600, 800); }, 582, 798},
        {"CambiarAltura(700)", [] { CambiarAltura(700); }, 682, 798},
        {"CambiarAltura(18)", [] { CambiarAltura(18); }, QWIDGETSIZE_MAX, 798},
        {"CambiarTamanoW(\"500\", \"2\")",
         [] {
             // The strings are held in local variables so that their reference counts can be read
             // after the call; a count above 1 would mean the entry point kept a reference.
             host::UString a = host::UString::FromUtf8("500"), b = host::UString::FromUtf8("2");
             CambiarTamanoW(a.Get(), b.Get());
             EXPECT_EQ(a.RefCount(), 1);  // the entry point gave its reference back
         },
         482, QWIDGETSIZE_MAX},
    };
    for (const auto& p : pasos) {
        SCOPED_TRACE(p.nombre);
        p.llamar();
        EXPECT_EQ(gFrmReporte->maximumHeight(), p.alto);
        EXPECT_EQ(gFrmReporte->maximumWidth(), p.ancho);
    }
    // A width that is no number fails before either maximum changes.
    host::UString alto = host::UString::FromUtf8("700"), malo = host::UString::FromUtf8("ancho");
    // Height 700 is valid and would give 682. The maximum stays at 482 from the last step because
    // both texts are converted before either is applied. The references are given back on this
    // failing path too.
    EXPECT_THROW(CambiarTamanoW(alto.Get(), malo.Get()), rtl::EConvertError);
    EXPECT_EQ(gFrmReporte->maximumHeight(), 482);
    EXPECT_EQ(alto.RefCount(), 1);
    EXPECT_EQ(malo.RefCount(), 1);
}

// ---- getters and exports -------------------------------------------------------------------------

void GettersDanLasIdentidades() {
    // Must start as null: the getters free the string the variable already holds before storing
    // the new one, so an uninitialised pointer would be freed.
    ZfBSTR texto = nullptr;
    getServerGuidNet(&texto);
    EXPECT_EQ(host::BstrToUtf8(texto), "{74A88C72-8B0F-436E-A69C-37936FD3B4B4}");
    getServerNameNet(&texto);  // frees what the variable held
    EXPECT_EQ(host::BstrToUtf8(texto), "VZafrelBD.VZafrel");
    getServerPublicT(&texto);
    EXPECT_EQ(host::BstrToUtf8(texto), kSvrPublicT);
    // The last string belongs to the caller, who frees it. The pointers from the W getters below
    // are overwritten and dropped without being freed.
    ZfSysFreeString(texto);
    const char16_t* w = nullptr;
    getServerGuidNetW(&w);
    EXPECT_EQ(host::Utf16ToUtf8(w), "{74A88C72-8B0F-436E-A69C-37936FD3B4B4}");
    getServerNameNetW(&w);
    EXPECT_EQ(host::Utf16ToUtf8(w), "VZafrelBD.VZafrel");
    getServerPublicTW(&w);
    const std::string token = host::Utf16ToUtf8(w);
    EXPECT_EQ(token, kSvrPublicT);
    // The token has sixteen characters, all of them digits or lowercase letters from a to f.
    EXPECT_EQ(token.size(), 16u);
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
}

TEST_F(ModuloTest, GettersGiveTheSameValuesBeforeDuringAndAfterALoad) {
    {
        SCOPED_TRACE("before");
        // Runs before any load in this test, so the getters must not depend on the form or on
        // variables filled by the sign-on.
        GettersDanLasIdentidades();
    }
    Firmar();
    {
        SCOPED_TRACE("loaded");
        GettersDanLasIdentidades();
        EXPECT_EQ(gStSvrPublicT, kSvrPublicT);
        // The variables of the loaded module hold another identifier and name than the getters
        // return: VZafrel.VZafrelDmr here, VZafrelBD.VZafrel there. One pair cannot replace the
        // other.
        EXPECT_EQ(gStSvrGuid, "{F58FFA75-9C72-467A-9961-79BB0B11CD89}");
        EXPECT_EQ(gStSvrName, "VZafrel.VZafrelDmr");
    }
    VOpUnLoadDll();
    {
        SCOPED_TRACE("after");
        GettersDanLasIdentidades();
    }
}

// The built shared object exports the twelve entry points and nothing else.
TEST(ModuloExportaciones, OnlyTheTwelveEntryPoints) {
    const std::string so = std::string(ZAFREL_BUILD_DIR) + "/bin/VZafrel.omvl";
    ASSERT_TRUE(fs::exists(so)) << so;
    // Lists the defined dynamic symbols, which are the ones a host can look up. Error output is
    // merged in, so a complaint from nm also lands in the text being read.
    const std::string cmd = "nm -D --defined-only " + so + " 2>&1";
    FILE* p = ::popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::vector<std::string> nombres;
    char buf[512];
    while (fgets(buf, sizeof buf, p)) {
        std::istringstream linea(buf);
        std::string direccion, tipo, nombre;
        // A line of nm holds address, type and name, and the third field is kept. Lines with fewer
        // than three fields are skipped.
        if (linea >> direccion >> tipo >> nombre) nombres.push_back(nombre);
    }
    // A status of 0 means nm ran and succeeded; otherwise the list of names could not be relied
    // on.
    EXPECT_EQ(::pclose(p), 0);
    std::sort(nombres.begin(), nombres.end());
    std::vector<std::string> esperados;
    for (const auto& e : host::kModuleExports) esperados.push_back(e.name);
    std::sort(esperados.begin(), esperados.end());
    // Both lists are sorted because nm and the table may use different orders. Whole-list equality
    // catches an extra export as well as a missing one, so a new entry point has to be added to
    // kModuleExports too.
    EXPECT_EQ(nombres, esperados);
}

}  // namespace
