// The frame's smaller services on a frame built alone (no sign-on): grid
// colour commands and the colours file at close, the text and XML export,
// the help list, the about box, the preview hook and the remote pass-through.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <QAction>
#include <QMenu>

#include "framework/UPARAREP.h"
#include "framework/UPARAREPVars.h"
#include "platform/data/ClientDataSet.h"
#include "platform/reportengine/PreviewWindow.h"
#include "platform/reportengine/core/Report.h"
#include "platform/rtl/IniFiles.h"
#include "platform/suite/FrmGnAcerc.h"
#include "platform/suite/TrivonaDBgrid.h"
#include "platform/suite/VNotas.h"
#include "platform/suite/VZDBQbe.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/Screen.h"
#include "tests/support/ui/ScriptedDialogs.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ScriptedDialogs;
using zafrel::TfrmFormaReporte;

// Binary mode keeps the bytes as written, so the tests can compare "\r\n" exactly. A file that
// cannot be opened gives an empty string, not an error, so a test that must tell a missing file
// from an empty one has to check fs::exists itself.
std::string Leer(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Gives each test its own directory, scripted dialogs and frame. The globals and Application
// fields that SetUp and TearDown assign are shared by the whole process, so a test that changes
// any others has to put them back itself.
class ServiciosTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::EnsureQtApp();
        // The process id and test name together keep test processes running side by side out of
        // each other's files.
        dir_ = fs::temp_directory_path() /
               ("zafrel_servicios_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "suite");
        ::setenv("ZAFREL_SUITE_DIR", (dir_ / "suite").c_str(), 1);
        zafrel::gStCodProg = "VZafrel";
        zafrel::gBoAdmin = false;
        zafrel::gBoColores = false;
        vcl::Application().Title = "Reporte de Transferencias";
        // Created before the frame and released after it, so the script is in place while the
        // frame is being built and destroyed.
        dialogos_ = std::make_unique<ScriptedDialogs>();
        frame_ = std::make_unique<TfrmFormaReporte>(nullptr);
        frame_->NotasTrivona->TituloForma = "Reporte de Transferencias";
    }
    void TearDown() override {
        // Released by hand because the fixture's members would otherwise live until after
        // TearDown, when the environment variable and the directory are already gone.
        frame_.reset();
        dialogos_.reset();
        ::unsetenv("ZAFREL_SUITE_DIR");
        zafrel::gBoColores = false;
        zafrel::gBoAdmin = false;
        vcl::Application().HelpFile.clear();
        // With an error code, a directory that cannot be removed does not throw out of TearDown.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    // A set as the frame's grid shows it: code, name, an audit field and a
    // calculated field; rows in code order.
    std::unique_ptr<data::TClientDataSet> Conjunto(const char* auditoria = "act_usua") {
        auto ds = std::make_unique<data::TClientDataSet>("CdsGrilla");
        ds->AddField("COD", data::ftInteger);
        ds->AddField("NOMBRE", data::ftString, 30);
        ds->AddField(auditoria, data::ftString, 10);
        ds->AddCalcField("DOBLE", data::ftInteger);
        // Code 3 gives DOBLE 6. The null check matters for the test that blanks COD: there DOBLE
        // is simply left unassigned.
        ds->OnCalcFields = [](data::TDataSet& d) {
            if (!d.FieldByName("COD").Value().IsNull())
                d.FieldByName("DOBLE").SetAsString(std::to_string(d.FieldByName("COD").AsInteger() * 2));
        };
        ds->CreateDataSet();
        struct Fila {
            const char* cod;
            const char* nombre;
            const char* usuario;
        };
        for (const Fila& f : {Fila{"1", "Ana", "u1"}, Fila{"2", "", "u2"}, Fila{"3", "José Núñez", ""}}) {
            ds->Append();
            ds->FieldByName("COD").SetAsString(f.cod);
            // Empty texts are skipped, not assigned, so row 2 has a NOMBRE that was never set and
            // row 3 an audit field that was never set. The expected exports rely on both gaps.
            if (*f.nombre) ds->FieldByName("NOMBRE").SetAsString(f.nombre);
            if (*f.usuario) ds->FieldByName(auditoria).SetAsString(f.usuario);
            ds->Post();
        }
        // The caller owns the set, while DtsFrm is handed only a bare pointer. Tests therefore
        // call SetDataSet(nullptr) before the set goes out of scope.
        return ds;
    }

    fs::path dir_;
    std::unique_ptr<ScriptedDialogs> dialogos_;
    std::unique_ptr<TfrmFormaReporte> frame_;
};

// ---- colours -------------------------------------------------------------------------------

TEST_F(ServiciosTest, ColourCommands) {
    auto& g = *frame_->DBGFrm;
    // Asserted, not just expected, because the cancelled dialog and the colours saved at close are
    // judged against these starting values.
    ASSERT_EQ(g.ColorFilaA, vcl::clWhite);  // as the frame's resource sets it
    ASSERT_EQ(g.ColorFoco, vcl::clBlue);

    // A cancelled colour dialog changes nothing, not even the flag.
    dialogos_->ExpectColor(std::nullopt);
    frame_->CustomColor(frame_->ColorFilaA1);
    EXPECT_FALSE(zafrel::gBoColores);
    EXPECT_EQ(g.ColorFilaA, vcl::clWhite);

    // Ties a menu item to its handler and to the grid property it must change. The member pointers
    // let one loop drive the three commands.
    struct Caso {
        QAction* item;
        void (TfrmFormaReporte::*comando)(QObject*);
        vcl::TColor TTrivonaDBgridColor;
        vcl::TColor suite::TTrivonaDBgrid::*propiedad;
    };
    const Caso casos[] = {
        {frame_->ColorFoco1, &TfrmFormaReporte::ColorFoco1Click, vcl::RGB(10, 20, 30), &suite::TTrivonaDBgrid::ColorFoco},
        {frame_->ColorFilaA1, &TfrmFormaReporte::ColorFilaA1Click, vcl::RGB(40, 50, 60), &suite::TTrivonaDBgrid::ColorFilaA},
        {frame_->ColorFilaB1, &TfrmFormaReporte::ColorFilaB1Click, vcl::RGB(70, 80, 90), &suite::TTrivonaDBgrid::ColorFilaB},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.item->objectName().toStdString());
        // Cleared on each pass; otherwise the flag left by the previous command would satisfy the
        // check below.
        zafrel::gBoColores = false;
        dialogos_->ExpectColor(c.TTrivonaDBgridColor);
        (frame_.get()->*c.comando)(c.item);
        EXPECT_EQ(g.*c.propiedad, c.TTrivonaDBgridColor);
        EXPECT_TRUE(zafrel::gBoColores);
    }
    // The dialog starts from the last colour chosen.
    EXPECT_EQ(frame_->ColorGrilla->Color, vcl::RGB(70, 80, 90));

    // Accepting sets the flag even when the sender is none of the items.
    zafrel::gBoColores = false;
    // Red differs from the three colours chosen above, so finding it in any of the properties
    // would mean that an unrelated sender had reached the grid.
    dialogos_->ExpectColor(vcl::clRed);
    frame_->CustomColor(frame_->Texto1);
    EXPECT_TRUE(zafrel::gBoColores);
    EXPECT_NE(g.ColorFilaA, vcl::clRed);
    EXPECT_NE(g.ColorFilaB, vcl::clRed);
    EXPECT_NE(g.ColorFoco, vcl::clRed);

    zafrel::gBoColores = false;
    frame_->DesactivarColores1Click(frame_->DesactivarColores1);
    EXPECT_FALSE(g.ColoresActivos);
    EXPECT_TRUE(zafrel::gBoColores);
    zafrel::gBoColores = false;
    // The command before this one switched the colours off and the loop replaced both row colours,
    // so these checks show that the defaults restore the active state as well as the values.
    frame_->ColoresDefault1Click(frame_->ColoresDefault1);
    EXPECT_TRUE(g.ColoresActivos);
    EXPECT_EQ(g.ColorFilaA, suite::TTrivonaDBgrid::DefaultFilaA);
    EXPECT_EQ(g.ColorFilaB, suite::TTrivonaDBgrid::DefaultFilaB);
    EXPECT_TRUE(zafrel::gBoColores);

    // The popup holds the five items, in the design's order.
    std::vector<std::string> items;
    for (QAction* a : frame_->PpMGrilla->actions()) items.push_back(a->text().toStdString());
    EXPECT_EQ(items, (std::vector<std::string>{"Color Foco", "Desactivar Colores", "Colores Default", "Color Fila A",
                                               "Color Fila B"}));
}

TEST_F(ServiciosTest, ChosenColoursAreWrittenAtClose) {
    // Only row B is changed here, yet the three colours are expected in the file: closing writes
    // the whole group, not just the one that was altered.
    dialogos_->ExpectColor(vcl::RGB(1, 2, 3));
    frame_->ColorFilaB1Click(frame_->ColorFilaB1);
    dialogos_->ExpectMessageBox("Desea Guardar La Nueva Configuración de Colores de La Grilla", vcl::IDYES);
    // Starts as caFree and must still be caFree afterwards, so neither the question nor the failed
    // exit report may stop the close.
    vcl::TCloseAction accion = vcl::caFree;
    frame_->FormClose(frame_.get(), accion);  // the exit report fails quietly: no server
    EXPECT_EQ(accion, vcl::caFree);
    rtl::TIniFile ini((dir_ / "suite" / "textos.ini").string());
    EXPECT_EQ(ini.ReadString("GRILLA", "ColorFilaA", ""), "clWhite");
    // Goes through ColorToString, so the test does not fix how an unnamed colour is spelled; the
    // two untouched colours are expected by name.
    EXPECT_EQ(ini.ReadString("GRILLA", "ColorFilaB", ""), vcl::ColorToString(vcl::RGB(1, 2, 3)));
    EXPECT_EQ(ini.ReadString("GRILLA", "ColorFoco", ""), "clBlue");
}

// ---- export --------------------------------------------------------------------------------

TEST_F(ServiciosTest, TextExportLeavesOutAuditAndCalculatedFields) {
    struct Caso {
        const char* nombre;
        bool admin;
        bool mayusculas;         // the selection button's upper-case option
        const char* auditoria;   // the audit field's name in the set
        const char* esperado;
    };
    // Fields are separated by tabs and an empty one keeps its place. Row 2 has no name, so a user
    // gets "2\t" and an administrator "2\t\tu2"; row 3 has no audit value, so its line ends in a
    // tab when that field goes out. DOBLE is absent even for the administrator.
    const Caso casos[] = {
        {"user", false, false, "act_usua", "1\tAna\r\n2\t\r\n3\tJosé Núñez\r\n"},
        {"administrator", true, false, "act_usua", "1\tAna\tu1\r\n2\t\tu2\r\n3\tJosé Núñez\t\r\n"},
        // The names compare exactly: an upper-case audit field goes out
        // unless the upper-case option is on.
        {"upper-case field", false, false, "ACT_USUA", "1\tAna\tu1\r\n2\t\tu2\r\n3\tJosé Núñez\t\r\n"},
        {"upper-case option", false, true, "ACT_USUA", "1\tAna\r\n2\t\r\n3\tJosé Núñez\r\n"},
        {"upper-case option, lower-case field", false, true, "act_usua",
         "1\tAna\tu1\r\n2\t\tu2\r\n3\tJosé Núñez\t\r\n"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        zafrel::gBoAdmin = c.admin;
        frame_->DBQbe1->SQLUpperCase = c.mayusculas;
        auto ds = Conjunto(c.auditoria);
        frame_->DtsFrm->SetDataSet(ds.get());
        // Row 2 of three is neither the first nor the last, so a set left at either end of the
        // export loop would fail the RecNo check.
        ds->SetRecNo(2);
        const fs::path archivo = dir_ / (std::string(c.nombre) + ".txt");
        frame_->ExportarDatos(1, archivo.string());
        EXPECT_EQ(Leer(archivo), c.esperado);
        EXPECT_EQ(ds->RecNo(), 2);  // the grid keeps its row
        EXPECT_FALSE(ds->ControlsDisabled());
        EXPECT_EQ(vcl::Screen().Cursor(), vcl::crDefault);
        // Detached inside the loop because the set is destroyed at the end of each pass.
        frame_->DtsFrm->SetDataSet(nullptr);
    }
}

TEST_F(ServiciosTest, FirstExportableFieldEmptyStartsTheLineWithATab) {
    auto ds = Conjunto();
    ds->First();
    ds->Edit();
    // The line must still open with the separator, which keeps "Ana" in the second column instead
    // of sliding into the place of the code.
    ds->FieldByName("COD").SetAsString("");
    ds->Post();
    frame_->DtsFrm->SetDataSet(ds.get());
    const fs::path archivo = dir_ / "tab.txt";
    frame_->ExportarDatos(1, archivo.string());
    const std::string texto = Leer(archivo);
    // Only the text before the first "\r\n" is compared; the other rows are covered by the tests
    // above.
    EXPECT_EQ(texto.substr(0, texto.find("\r\n")), "\tAna");
    frame_->DtsFrm->SetDataSet(nullptr);
}

TEST_F(ServiciosTest, ExportThroughTheSaveDialog) {
    auto ds = Conjunto();
    frame_->DtsFrm->SetDataSet(ds.get());
    const fs::path archivo = dir_ / "datos.txt";
    dialogos_->ExpectSave(archivo.string());
    frame_->Texto1Click(frame_->Texto1);
    // Must stop the test on failure, since the next lines index the first call.
    ASSERT_EQ(dialogos_->Calls().size(), 1u);
    EXPECT_EQ(dialogos_->Calls()[0].Save.Title, "Trivona - Exportar ");
    EXPECT_EQ(dialogos_->Calls()[0].Save.DefaultExt, "txt");
    EXPECT_EQ(dialogos_->Calls()[0].Save.Filter, "*.txt|Texto");
    EXPECT_EQ(Leer(archivo), "1\tAna\r\n2\t\r\n3\tJosé Núñez\r\n");

    // Cancelled: no file.
    fs::remove(archivo);
    // The file from the accepted export has just been deleted, so finding one afterwards could
    // only mean that the cancelled command wrote it.
    dialogos_->ExpectSave(std::nullopt);
    frame_->Texto1Click(frame_->Texto1);
    EXPECT_FALSE(fs::exists(archivo));
    frame_->DtsFrm->SetDataSet(nullptr);
}

TEST_F(ServiciosTest, EmptySetWritesAnEmptyFile) {
    auto ds = Conjunto();
    ds->EmptyDataSet();
    frame_->DtsFrm->SetDataSet(ds.get());
    const fs::path archivo = dir_ / "vacio.txt";
    frame_->ExportarDatos(1, archivo.string());
    // Leer could not tell a missing file from an empty one, and file_size throws when there is no
    // file, so existence is asserted first.
    ASSERT_TRUE(fs::exists(archivo));
    EXPECT_EQ(fs::file_size(archivo), 0u);
    frame_->DtsFrm->SetDataSet(nullptr);
}

TEST_F(ServiciosTest, ErrorInTheMiddleSavesWhatWasGatheredAndRestores) {
    auto ds = Conjunto();
    ds->SetRecNo(1);
    frame_->DtsFrm->SetDataSet(ds.get());
    // From now on the third row cannot be read.
    bool ilegible = true;
    // Replaces the handler set by Conjunto. Reading rows 1 and 2 works and row 3 throws, which
    // places the failure after some lines have already been gathered.
    ds->OnCalcFields = [&ilegible](data::TDataSet& d) {
        if (ilegible && d.FieldByName("COD").AsInteger() == 3) throw rtl::EConvertError("fila ilegible");
    };
    const fs::path archivo = dir_ / "parcial.txt";
    // The error must reach the caller even though a partial file is written: the two readable rows
    // are saved, and row, controls and cursor are restored.
    EXPECT_THROW(frame_->ExportarDatos(1, archivo.string()), rtl::EConvertError);
    // Switched off at once so that any later recalculation of row 3 does not throw during the
    // remaining checks.
    ilegible = false;
    EXPECT_EQ(Leer(archivo), "1\tAna\r\n2\t\r\n");
    EXPECT_EQ(ds->RecNo(), 1);
    EXPECT_FALSE(ds->ControlsDisabled());
    EXPECT_EQ(vcl::Screen().Cursor(), vcl::crDefault);
    frame_->DtsFrm->SetDataSet(nullptr);
}

TEST_F(ServiciosTest, UnwritableFileRestoresAndFails) {
    auto ds = Conjunto();
    ds->SetRecNo(3);
    frame_->DtsFrm->SetDataSet(ds.get());
    // The folder is never created, so opening the file fails whatever permissions the test runs
    // with.
    EXPECT_THROW(frame_->ExportarDatos(1, (dir_ / "no-existe" / "x.txt").string()), rtl::EOSError);
    EXPECT_EQ(ds->RecNo(), 3);
    EXPECT_FALSE(ds->ControlsDisabled());
    frame_->DtsFrm->SetDataSet(nullptr);
    // Without a set in the grid there is nothing to export.
    EXPECT_THROW(frame_->ExportarDatos(1, (dir_ / "y.txt").string()), rtl::Exception);
    EXPECT_FALSE(fs::exists(dir_ / "y.txt"));
}

TEST_F(ServiciosTest, XmlExportAndOtherModes) {
    auto ds = Conjunto();
    frame_->DtsFrm->SetDataSet(ds.get());
    const fs::path xml = dir_ / "datos.xml";
    frame_->ExportarDatos(2, xml.string());
    const std::string texto = Leer(xml);
    // Checks only that the field name and the accented text are present, leaving the layout of the
    // XML open.
    EXPECT_NE(texto.find("NOMBRE"), std::string::npos);
    EXPECT_NE(texto.find("José Núñez"), std::string::npos);
    EXPECT_EQ(vcl::Screen().Cursor(), vcl::crDefault);
    // Searching backwards from position 0 can match only at the very start, so nothing may come
    // before the XML declaration.
    EXPECT_EQ(texto.rfind("<?xml", 0), 0u);

    EXPECT_THROW(frame_->ExportarDatos(2, (dir_ / "no-existe" / "d.xml").string()), rtl::Exception);
    EXPECT_EQ(vcl::Screen().Cursor(), vcl::crDefault);

    // A mode other than 1 or 2, here 3, is expected to return without an exception and without
    // creating a file.
    frame_->ExportarDatos(3, (dir_ / "tres.txt").string());
    EXPECT_FALSE(fs::exists(dir_ / "tres.txt"));
    frame_->DtsFrm->SetDataSet(nullptr);
}

// ---- help ----------------------------------------------------------------------------------

TEST_F(ServiciosTest, Help) {
    const fs::path lista = dir_ / "suite" / "help.ini";
    struct Caso {
        const char* nombre;
        const char* contenido;  // nullptr: no list
        const char* mensaje;    // "" : no message, the help opens
    };
    const std::string ruta = lista.string();
    const std::string sinArchivo = "Archivo " + ruta + "\rNo Existe en el Disco Duro!!";
    const std::string sinSeccion = "No Existe Seccion en Archivo " + ruta + "\rPara Modulo ZA";
    // A missing ZA key and a ZA key with no value must give the same message; only a non-empty
    // path opens the help.
    const Caso casos[] = {
        {"no list", nullptr, sinArchivo.c_str()},
        {"no entry", "[AYUDAS]\nNO=otro.chm\n", sinSeccion.c_str()},
        {"empty entry", "[AYUDAS]\nZA=\n", sinSeccion.c_str()},
        {"entry", "[AYUDAS]\nZA=/opt/trivona/zafrel.chm\n", ""},
    };
    // A recognisable value to find again in LastHelpContext. TearDown does not reset it, so the
    // test sets it back to 0 at the end.
    vcl::Application().MainFormHelpContext = 77;
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        fs::remove(lista);
        // The temporary stream closes at the end of this statement, so the list is complete on
        // disk before the handler reads it.
        if (c.contenido) std::ofstream(lista) << c.contenido;
        vcl::Application().HelpFile.clear();
        vcl::Application().LastHelpFile.clear();
        // Starts from the busy cursor so that finding the default one after a message shows that
        // the handler changed it.
        vcl::Screen().SetCursor(vcl::crHourGlass);
        // A separate script for each case starts with no recorded calls, so the size check and
        // index 0 refer to this case alone.
        ScriptedDialogs dialogos;
        if (*c.mensaje) dialogos.ExpectMessageBox(c.mensaje, vcl::IDOK);
        frame_->BitBtnAyudaClick(frame_->BitBtnAyuda);
        if (*c.mensaje) {
            ASSERT_EQ(dialogos.Calls().size(), 1u);
            EXPECT_EQ(dialogos.Calls()[0].Text, c.mensaje);
            EXPECT_EQ(dialogos.Calls()[0].TypeOrIcon & vcl::MB_ICONMASK, static_cast<int>(vcl::MB_ICONINFORMATION));
            EXPECT_EQ(dialogos.Calls()[0].Buttons & vcl::MB_TYPEMASK, vcl::MB_OK);
            EXPECT_EQ(vcl::Screen().Cursor(), vcl::crDefault);
            EXPECT_TRUE(vcl::Application().LastHelpFile.empty());
        } else {
            EXPECT_EQ(vcl::Application().HelpFile, "/opt/trivona/zafrel.chm");
            EXPECT_EQ(vcl::Application().LastHelpFile, "/opt/trivona/zafrel.chm");
            EXPECT_EQ(vcl::Application().LastHelpContext, 77);
        }
    }
    vcl::Application().MainFormHelpContext = 0;
}

// ---- about box -----------------------------------------------------------------------------

TEST_F(ServiciosTest, LogoClickShowsTheAboutBoxAndFreesIt) {
    zafrel::gStFechaCli = "15/03/2024 10:20:00";
    zafrel::gStVersionCli = "2.0";
    // The click below is fired by event name on the image instead of calling a method, so the
    // handlers have to be bound first.
    frame_->BindHandlers();
    std::vector<std::string> textos;
    // Runs while the box is open. The texts are copied out here because the box is gone, and its
    // global pointer null, by the time the click returns.
    dialogos_->ExpectForm("FrmGnAcerc", [&](vcl::TForm& f) {
        EXPECT_EQ(&f, suite::FrmGnAcerc);
        EXPECT_EQ(f.Owner(), frame_.get());
        for (int i = 0; i < 6; ++i) textos.push_back(suite::FrmGnAcerc->Texto(i));
        return vcl::mrOk;
    });
    vcl::Screen().SetCursor(vcl::crHourGlass);
    vcl::FireNotifyEvent(frame_->ImgTrivona, "OnClick");
    // Without a sign-on the server's date and version are empty.
    EXPECT_EQ(textos, (std::vector<std::string>{"Reporte de Transferencias", "VZafrel", "15/03/2024 10:20:00", "2.0",
                                                "", ""}));
    EXPECT_EQ(suite::FrmGnAcerc, nullptr);
    EXPECT_EQ(vcl::Screen().Cursor(), vcl::crDefault);
}

// ---- preview hook and remote functions -------------------------------------------------------

TEST_F(ServiciosTest, PreviewHookDressesThePreviewOfEveryReportFound) {
    vcl::TForm forma(nullptr);
    auto* enForma = forma.AddNonVisual("RptForma", std::make_unique<reportengine::Report>());
    QObject modulo;  // a data module: its reports are its children
    // The parent, modulo, deletes the holder, and the holder owns the report, so nothing is freed
    // by hand.
    auto* holder = new vcl::THolder<reportengine::Report>(std::make_unique<reportengine::Report>(), &modulo);
    holder->setObjectName("RptZafrelP");
    // Belongs to neither container passed to the hook, so it must stay without a handler.
    reportengine::Report suelto;

    frame_->FvAsignarRptPreview({&forma, &modulo});
    EXPECT_TRUE(static_cast<bool>(enForma->OnPreview));
    // Asserted because this handler is called further down.
    ASSERT_TRUE(static_cast<bool>(holder->Get()->OnPreview));
    EXPECT_FALSE(static_cast<bool>(suelto.OnPreview));

    reportengine::PreviewWindow ventana{reportengine::PreparedReport{}};
    // Both buttons are switched on explicitly, so their absence later is the work of the hook and
    // not a default.
    ventana.setWindowFlags(Qt::Window | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    vcl::Application().Title = "Reporte de Transferencias";
    holder->Get()->OnPreview(*holder->Get());  // no window yet: nothing happens
    holder->Get()->SetPreviewForm(&ventana);
    holder->Get()->OnPreview(*holder->Get());
    EXPECT_EQ(ventana.windowTitle().toStdString(), "Reporte de Transferencias");
    EXPECT_FALSE(ventana.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(ventana.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(ventana.windowFlags() & Qt::WindowSystemMenuHint);
    // The window is declared after the module and so is destroyed first; clearing the pointer
    // keeps the report from holding a dead window.
    holder->Get()->SetPreviewForm(nullptr);
}

TEST_F(ServiciosTest, RemoteFunctionWithoutServerFailsWithItsText) {
    // Both outputs start with old content, so the checks show that a failed call replaces them:
    // the result is emptied and the error gets a text of its own. The return value 1 is the
    // failure.
    rtl::Variant salida("viejo");
    std::string error = "viejo";
    EXPECT_EQ(frame_->ExecRemoteFunction("FuncionX", rtl::Variant(1), salida, error), 1);
    EXPECT_FALSE(error.empty());
    EXPECT_NE(error, "viejo");
    EXPECT_TRUE(salida.IsEmpty() || salida.IsNull());
}

}  // namespace
