// The suite's server-bound parts against an application server in this
// process: the selection button's written command text opened by the
// provider, the notes button and its window, the remote function call; and
// the screenshots of the criteria dialog and the notes window.
#include <gtest/gtest.h>

#include <filesystem>

#include <QApplication>
#include <QImage>

#include "platform/data/SClientDataSet.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/suite/FrmCliAncestro.h"
#include "platform/suite/QbeDialog.h"
#include "platform/suite/VNotas.h"
#include "platform/suite/VZDBQbe.h"
#include "tests/suite/SuiteServer.h"
#include "tests/support/ui/ScriptedDialogs.h"

using namespace suite;
using suitetest::SuiteServer;
using testsupport::ScriptedDialogs;

namespace suitetest {
// Creates the folder on first use and leaves an existing one alone, so a test can save an image
// without any setup.
std::string ScreenshotPath(const std::string& file) {
    std::filesystem::path dir = std::filesystem::path(ZAFREL_BUILD_DIR) / "screenshots";
    std::filesystem::create_directories(dir);
    return (dir / file).string();
}
}  // namespace suitetest

namespace {

// Each test gets a server object of its own. The datasets a test makes are locals of its body, so
// they are gone before TearDown destroys the server whose connection they point to.
class ServerBoundTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::EnsureQtApp();
        // The format settings belong to the whole process. They are put back in TearDown, so that
        // tests elsewhere do not inherit the defaults the typed dates below rely on.
        saved_ = rtl::FormatSettings();
        rtl::FormatSettings() = rtl::TFormatSettings::Defaults();
        server_ = std::make_unique<SuiteServer>(::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Login answers with an error text, empty on success. A fatal failure here skips the test
        // body, but TearDown still runs.
        ASSERT_EQ(server_->Login(1), "");
    }
    void TearDown() override {
        server_.reset();
        rtl::FormatSettings() = saved_;
    }

    // A remote dataset that runs any select through the temporary provider.
    std::unique_ptr<data::SClientDataSet> Query(const std::string& sql) {
        // Returned closed: the caller opens it or lets a criteria button do so.
        auto q = std::make_unique<data::SClientDataSet>("QryPrueba");
        q->ProviderName = "DtsPTemporal";
        q->RemoteServer = &server_->connection;
        q->SetCommandText(sql);
        return q;
    }
    // Pastes the condition straight into a query of its own, so the expected counts do not depend
    // on the text the button builds.
    int Count(const std::string& where) {
        auto q = Query("select count(*) as n from nm_autol a where " + where);
        q->Open();
        return q->FieldByName("n").AsInteger();
    }

    rtl::TFormatSettings saved_;
    std::unique_ptr<SuiteServer> server_;
};

TEST_F(ServerBoundTest, SelectionWrittenByTheCriteriaDialogRunsOnTheServerWithinTheCompany) {
    auto qryNulo = std::make_unique<data::SClientDataSet>("QryNulo");
    qryNulo->ProviderName = "DtsPNulo";
    qryNulo->RemoteServer = &server_->connection;
    // The field is declared by hand to give it a label before the dataset opens; the dialog is
    // later expected to offer this label rather than the column name.
    qryNulo->AddField("COD_CCOS", data::ftSmallint).DisplayLabel = "Centro de Costos";
    qryNulo->SQL().Add("select a.cod_ccos from nm_autol a ");

    TVZDBQbe qbe;
    qbe.SetDataset(qryNulo.get());
    qbe.Inicializar(false);
    qbe.Empresa = "1";
    // The base select has no WHERE, so the company condition opens one and the caller's text
    // follows in parentheses without its leading AND. The 1=0 leaves no rows, yet the dataset is
    // open.
    qbe.Vquery(" AND 1=0 ");  // what every company change does
    EXPECT_EQ(qryNulo->CommandText(), "select a.cod_ccos from nm_autol a WHERE a.cod_empr = 1 AND (1=0) ");
    EXPECT_TRUE(qryNulo->Active());
    EXPECT_EQ(qryNulo->RecordCount(), 0);

    auto centres = Query("select distinct a.cod_ccos from nm_autol a where a.cod_empr = 1 order by a.cod_ccos");
    centres->Open();
    // Two centres are needed, since a single value would test neither the list nor the descending
    // order.
    ASSERT_GE(centres->RecordCount(), 2);
    const std::string first = centres->Fields()[0].AsString();
    centres->Next();
    const std::string second = centres->Fields()[0].AsString();

    ScriptedDialogs dialogs;
    std::vector<std::string> offered;
    dialogs.ExpectForm("FrmQbe", [&](vcl::TForm& f) {
        auto& d = dynamic_cast<TQbeDialog&>(f);
        for (const auto& field : d.Fields()) offered.push_back(field.Label);
        d.AddCondition("COD_CCOS", QbeOperator::InList, first + ";" + second);
        d.SetOrder(0, "COD_CCOS", true);
        EXPECT_TRUE(d.Accept());
        // mrNone tells RunModalForm to keep the modal result that Accept has set; another value
        // would overwrite it.
        return vcl::mrNone;
    });
    int handlerRuns = 0;
    qbe.OnClick = [&](QObject*) { ++handlerRuns; };
    qbe.click();
    EXPECT_EQ(offered, (std::vector<std::string>{"Centro de Costos"}));
    EXPECT_EQ(handlerRuns, 1);
    const std::string text = qryNulo->CommandText();
    EXPECT_EQ(text, "select a.cod_ccos from nm_autol a WHERE a.cod_empr = 1 AND a.cod_ccos IN (" + first + ", " + second +
                        ") ORDER BY a.cod_ccos DESC ");
    ASSERT_TRUE(qryNulo->Active());
    // Company 2 also has rows in these centres, as checked at the end, so losing the company
    // condition would raise the record count above this one.
    EXPECT_EQ(qryNulo->RecordCount(), Count("a.cod_empr = 1 and a.cod_ccos in (" + first + ", " + second + ")"));
    EXPECT_GT(qryNulo->RecordCount(), 0);
    qryNulo->First();
    EXPECT_EQ(qryNulo->Fields()[0].AsString(), second);  // descending order
    // The other company's rows of the same centres are not reached.
    EXPECT_GT(Count("a.cod_empr = 2 and a.cod_ccos in (" + first + ", " + second + ")"), 0);
}

TEST_F(ServerBoundTest, TypedConditionsOnNumbersDatesAndTextsOpenOnTheServer) {
    auto rows = Query("select a.cod_empl, a.nro_cont, a.fec_proc, a.cop_empl from nm_autol a");
    TVZDBQbe qbe;
    qbe.SetDataset(rows.get());
    qbe.Empresa = "1";
    // No fields are declared on this dataset, so this empty opening is what brings them in before
    // ApplySelection refers to them by name.
    qbe.Vquery(" AND 1=0");
    // Ties the date and the employee to an existing row. The test still needs a row of that day
    // with cop_empl above 0.5.
    auto probe = Query("select a.fec_proc, a.cod_empl from nm_autol a where a.cod_empr = 1 "
                       "order by a.fec_proc, a.cod_empl limit 1");
    probe->Open();
    rtl::TDateTime day = probe->FieldByName("fec_proc").AsDateTime();
    std::string dayText = rtl::DateToStr(day);  // dd/MM/yyyy, the button's format
    const std::string employee = probe->FieldByName("cod_empl").AsString();

    QbeRequest r;
    r.Conditions = {{"FEC_PROC", QbeOperator::Equal, dayText, "", false},
                    {"COD_EMPL", QbeOperator::GreaterEqual, employee, "", false},
                    {"COP_EMPL", QbeOperator::Greater, "0.5", "", false}};
    qbe.ApplySelection(r);
    ASSERT_TRUE(rows->Active());
    uint16_t y, m, d;
    rtl::DecodeDate(day, y, m, d);
    char iso[32];
    std::snprintf(iso, sizeof iso, "%04u-%02u-%02u", unsigned(y), unsigned(m), unsigned(d));
    // An equal date is expected to mean the whole day. For 2024-11-30 the bounds are 2024-11-30
    // 00:00:00, included, and 2024-12-01 00:00:00, excluded, with date() carrying the month over.
    // Zero-padded text in this form sorts in time order.
    int expected = Count(std::string("a.cod_empr = 1 and a.fec_proc >= '") + iso + " 00:00:00' and a.fec_proc < date('" +
                         iso + "', '+1 day') || ' 00:00:00' and a.cod_empl >= " + employee + " and a.cop_empl > 0.5");
    EXPECT_EQ(rows->RecordCount(), expected);
    EXPECT_GT(rows->RecordCount(), 0);

    // A text with a quote in it is a value, never SQL: the query still opens.
    QbeRequest quoted;
    quoted.Conditions = {{"NRO_CONT", QbeOperator::Equal, "1' OR '1'='1", "", false}};
    qbe.ApplySelection(quoted);
    EXPECT_TRUE(rows->Active());
    // Pasted in raw, the value would end its literal after the 1 and add OR '1'='1', which holds
    // for every row. Zero rows shows it was compared as one text.
    EXPECT_EQ(rows->RecordCount(), 0);
    EXPECT_NE(rows->CommandText().find("'1'' OR ''1''=''1'"), std::string::npos) << rows->CommandText();
}

TEST_F(ServerBoundTest, ABadNumberKeepsTheDialogOpenAndChangesNothing) {
    auto qry = Query("select a.cod_ccos from nm_autol a ");
    TVZDBQbe qbe;
    qbe.SetDataset(qry.get());
    qbe.Empresa = "1";
    qbe.Vquery(" AND 1=0 ");
    const std::string before = qry->CommandText();
    ScriptedDialogs dialogs;
    std::string error;
    dialogs.ExpectForm("FrmQbe", [&](vcl::TForm& f) {
        auto& d = dynamic_cast<TQbeDialog&>(f);
        d.AddCondition("cod_ccos", QbeOperator::Equal, "12; DROP TABLE nm_autol");
        // The form's own step has already left the script, so this message becomes the next one
        // expected. It must be queued before Accept, which asks it at once.
        dialogs.ExpectMessageDlg("no es un número entero", vcl::mrOk);
        EXPECT_FALSE(d.Accept());
        EXPECT_EQ(d.ModalResult(), vcl::mrNone) << "the dialog closed on a bad value";
        error = d.LastError();
        d.Cancel();
        return vcl::mrNone;
    });
    qbe.click();
    EXPECT_NE(error.find("12; DROP TABLE nm_autol"), std::string::npos) << error;
    EXPECT_EQ(qry->CommandText(), before);
    // Calls are kept in the order asked: the form at index 0, the error raised within it at index
    // 1.
    ASSERT_EQ(dialogs.Calls().size(), 2u);
    EXPECT_EQ(dialogs.Calls()[1].TypeOrIcon, vcl::mtError);
    EXPECT_EQ(dialogs.Calls()[1].ModalLevel, 2);  // asked from inside the criteria dialog's run
}

TEST_F(ServerBoundTest, VqueryGivesValidSqlWithAndWithoutABaseWhere) {
    // A base select with or without its own WHERE meets an addition that starts with AND or WHERE
    // or is empty. A second WHERE has to become an AND, and a leading AND has to become a WHERE
    // where the base has none.
    struct Case {
        const char* base;
        const char* text;
        bool rows;
    } cases[] = {
        {"select a.cod_ccos from nm_autol a ", " AND 1=0 ", false},
        {"select a.cod_ccos from nm_autol a ", " WHERE 1=0", false},
        {"select a.cod_ccos from nm_autol a ", "", true},
        {"SELECT COD_TNOM,NOM_TNOM FROM NM_TNOMI WHERE COD_EMPR = 1", " AND 1=0", false},
        {"SELECT COD_TNOM,NOM_TNOM FROM NM_TNOMI WHERE COD_EMPR = 1", " WHERE 1=0", false},
        {"SELECT COD_TNOM,NOM_TNOM FROM NM_TNOMI WHERE COD_EMPR = 1", "", true},
    };
    for (const auto& c : cases) {
        auto q = Query(c.base);
        TVZDBQbe qbe;
        qbe.SetDataset(q.get());
        qbe.Inicializar(false);
        EXPECT_NO_THROW(qbe.Vquery(c.text)) << c.base << " + " << c.text << " -> " << q->CommandText();
        EXPECT_TRUE(q->Active()) << q->CommandText();
        EXPECT_GT(q->FieldCount(), 0);
        EXPECT_EQ(q->RecordCount() > 0, c.rows) << q->CommandText();
    }
}

TEST_F(ServerBoundTest, ARefusedSelectionLeavesTheDatasetsTextAsItWas) {
    auto q = Query("select a.cod_ccos from nm_autol_no_existe a ");
    TVZDBQbe qbe;
    qbe.SetDataset(q.get());
    const std::string before = q->CommandText();
    // The table does not exist, so the server refuses the select. Vquery must then put back the
    // text it replaced, or a later call would build on the failed one.
    EXPECT_THROW(qbe.Vquery(" AND 1=0"), rtl::EDatabaseError);
    EXPECT_EQ(q->CommandText(), before);
}

TEST_F(ServerBoundTest, NotesAreListedAndAddedOnTheServer) {
    TVNotas notas;
    notas.SetServidor(&server_->connection);
    notas.Forma = "FrmZafrel";
    notas.TituloForma = "Reporte de Transferencias";
    notas.Usuario = "admin";
    EXPECT_FALSE(notas.ExistenNotas());

    ScriptedDialogs dialogs;
    int rowsAfter = -1;
    dialogs.ExpectForm("FrmNotas", [&](vcl::TForm& f) {
        auto& w = dynamic_cast<TFrmNotas&>(f);
        EXPECT_EQ(w.Caption(), "Notas - Reporte de Transferencias");
        EXPECT_EQ(w.FilasMostradas(), 0);
        EXPECT_TRUE(w.AgregarNota("  Revisar el centro de costos 3 antes del cierre.  "));
        // Queued only after the first note: had that one raised a question, the empty script would
        // have failed the test. Spaces alone count as no text.
        dialogs.ExpectMessage("Escriba el texto");
        EXPECT_FALSE(w.AgregarNota("   "));
        rowsAfter = w.FilasMostradas();
        return vcl::mrOk;
    });
    int handlerRuns = 0;
    notas.OnClick = [&](QObject*) { ++handlerRuns; };
    notas.click();
    EXPECT_EQ(rowsAfter, 1);
    EXPECT_EQ(handlerRuns, 1);
    EXPECT_TRUE(notas.ExistenNotas());
    auto listed = ServerListNotes(server_->connection, "FrmZafrel");
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].Texto, "Revisar el centro de costos 3 antes del cierre.");
    EXPECT_EQ(listed[0].Usuario, "admin");
    // Notes belong to their form.
    EXPECT_TRUE(ServerListNotes(server_->connection, "FrmOtra").empty());
}

TEST_F(ServerBoundTest, RemoteFunctionsReportFailuresAsResultAndText) {
    TFrmCliAncestro form;
    rtl::Variant out;
    std::string error;
    // The result is 1 for failure and 0 for success. An unknown function name is reported this way
    // instead of by an exception.
    EXPECT_EQ(form.ExecRemoteFunction(&server_->connection, "NoExisteEnElServidor", rtl::Variant(1), out, error), 1);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(form.ExecRemoteFunction(nullptr, "NotasExisten", rtl::Variant("x"), out, error), 1);
    EXPECT_NE(error.find("conexión"), std::string::npos);
    // A function the server has: its result comes back.
    EXPECT_EQ(form.ExecRemoteFunction(&server_->connection, "NotasExisten", rtl::Variant("FrmZafrel"), out, error), 0);
    // error still held the previous failure's text, so a successful call has to clear it.
    EXPECT_EQ(error, "");
}

TEST_F(ServerBoundTest, ScreenshotsOfTheCriteriaDialogAndTheNotesWindow) {
    auto rows = Query("select a.cod_empl, a.nro_cont, a.fec_proc, a.cop_empl, a.cod_ccos from nm_autol a");
    TVZDBQbe qbe;
    qbe.SetDataset(rows.get());
    qbe.Empresa = "1";
    qbe.Vquery(" AND 1=0");
    const char* labels[] = {"Empleado", "Contrato", "Fecha de proceso", "Aporte empleado", "Centro de Costos"};
    // The labels go by position, one for each of the five columns in the select's order, so the
    // two lists have to change together.
    for (int i = 0; i < rows->FieldCount(); ++i) rows->Fields()[i].DisplayLabel = labels[i];

    // Built by hand and opened with show, which returns at once; a modal run would hold the test
    // until something closed the dialog.
    TQbeDialog dialog(nullptr, qbe.SelectableFields(), qbe.Builder());
    dialog.AddCondition("FEC_PROC", QbeOperator::Between, "01/11/2024", "30/11/2024");
    dialog.AddCondition("COD_CCOS", QbeOperator::InList, "3;5;8");
    dialog.AddCondition("NRO_CONT", QbeOperator::BeginsWith, "C-", "", true);
    dialog.SetOrder(0, "COD_CCOS", false);
    dialog.SetOrder(1, "COD_EMPL", true);
    dialog.show();
    // Handles the pending layout and paint events before the window is grabbed.
    QApplication::processEvents();
    const std::string qbePath = suitetest::ScreenshotPath("qbe_criteria_dialog.png");
    ASSERT_TRUE(dialog.grab().save(QString::fromStdString(qbePath)));
    dialog.hide();

    for (const char* text : {"Revisar el centro de costos 3 antes del cierre.",
                             "Las transferencias de noviembre ya fueron enviadas a las entidades de salud."})
        ServerAddNote(server_->connection, "FrmZafrel", text);
    TFrmNotas window(nullptr, &server_->connection, "FrmZafrel", "Reporte de Transferencias", "admin");
    // Fills the entry field without adding a note, so the count below stays at two.
    window.SetTextoNuevo("Pendiente: confirmar el pago de la entidad 230201.");
    window.show();
    QApplication::processEvents();
    const std::string notesPath = suitetest::ScreenshotPath("notes_window.png");
    ASSERT_TRUE(window.grab().save(QString::fromStdString(notesPath)));
    window.hide();
    EXPECT_EQ(window.FilasMostradas(), 2);
    for (const auto& p : {qbePath, notesPath}) {
        // Loads the saved file back. An image that cannot be read has width and height 0 and so
        // fails both checks.
        QImage img(QString::fromStdString(p));
        EXPECT_GT(img.width(), 300) << p;
        EXPECT_GT(img.height(), 200) << p;
    }
}

}  // namespace
