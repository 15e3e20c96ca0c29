// The lookup dialog against an application server in this process: the
// column probe, the first open, titles, the accept with its configuration
// faults, the destination dataset, the searches and the double click.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QLineEdit>
#include <QTest>

#include "framework/DLLUFORM.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/data/SClientDataSet.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/suite/Buttons.h"
#include "platform/suite/QbeDialog.h"
#include "platform/suite/TrivonaDBgrid.h"
#include "platform/suite/VZDBQbe.h"
#include "platform/suite/VzCmbCodigo.h"
#include "platform/vcl/Application.h"
#include "tests/suite/SuiteServer.h"
#include "tests/support/ui/ScriptedDialogs.h"

namespace {

using testsupport::ScriptedDialogs;
using zafrel::TCaptura;
using Script = std::function<vcl::TModalResult(TCaptura&)>;

// The payroll classes of company 1 in the demo data, in code order.
const char* kClases = "SELECT COD_TNOM,NOM_TNOM FROM NM_TNOMI WHERE COD_EMPR = 1 ORDER BY COD_TNOM";

// Fixture around the process-wide dialog pointer zafrel::Captura and one lookup button. A test
// changes the button, runs the lookup through Mostrar with a script that plays the user, and then
// compares Valores, abiertas_ and errores_. Several globals are touched on the way, so SetUp and
// TearDown must stay symmetrical or one test changes the start of the next.
class CapturaTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::EnsureQtApp();
        // The format settings are process-wide and some tests overwrite them, so a copy is kept
        // here and put back in TearDown.
        formato_ = rtl::FormatSettings();
        rtl::FormatSettings() = rtl::TFormatSettings::Defaults();
        server_ = std::make_unique<suitetest::SuiteServer>(
            std::string("captura_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A fatal failure in SetUp keeps the test body from running, so no test continues with a
        // connection that is not signed on.
        ASSERT_EQ(server_->Login(1), "");
        // The lookup works on this global and throws when it is null. The same dialog object
        // serves every lookup of a test, including those that run several in a loop.
        zafrel::Captura = new TCaptura(&vcl::Application());
        boton_ = std::make_unique<suite::TVPField>();
        boton_->setObjectName("vpfltnomi");
        boton_->SetServidor(&server_->connection);
        boton_->Consulta.Add(kClases);
        boton_->Variables = {"cod_tnom", "nom_tnom"};
        boton_->Titulo = " Lista Tipo de Nómina";
        // A marker no query returns. A test that expects the button to be left alone checks that
        // "previo" is still there; an accepted row replaces the whole list.
        boton_->Valores = {"previo"};
        // Every command text the dialog's dataset is opened with.
        zafrel::Captura->CdsTmp->BeforeOpen = [this](data::TDataSet& ds) {
            // The cast relies on this handler being attached only to CdsTmp. The texts are kept in
            // opening order, so index 0 is the column probe and later entries are the real
            // queries.
            abiertas_.push_back(static_cast<data::TClientDataSet&>(ds).CommandText());
        };
        // Exceptions that escape an event handler end up here instead of in the script, so a
        // failed accept is seen as an entry in errores_ while the dialog is still open. A null
        // exception is recorded as "?".
        vcl::Application().OnException = [this](QObject*, const std::exception* e) {
            errores_.push_back(e ? e->what() : "?");
        };
    }
    // The order matters. The exception handler captures this fixture, so it goes first. The button
    // holds the address of the server's connection, so the dialog and the button go before the
    // server. The insert and edit switches are globals and are cleared so that a value set by one
    // test does not reach the next.
    void TearDown() override {
        vcl::Application().OnException = nullptr;
        delete zafrel::Captura;
        // Deleting the dialog must also clear the global pointer, since a stale one would pass for
        // a live dialog in the next lookup.
        EXPECT_EQ(zafrel::Captura, nullptr);
        boton_.reset();
        server_.reset();
        rtl::FormatSettings() = formato_;
        zafrel::gStInsertar.clear();
        zafrel::gStEditar.clear();
    }

    // Runs the button's lookup; the script sees the dialog once it shows.
    // luego: the questions expected while the dialog is open.
    bool Mostrar(ScriptedDialogs& dialogos, Script script, std::function<void(ScriptedDialogs&)> luego = {}) {
        // The expectation is queued before the lookup starts, because the call below returns only
        // when the dialog has ended. A script that returns mrNone leaves the result to whatever it
        // clicked; one that returns mrCancel ends the dialog itself.
        dialogos.ExpectForm("Captura", [script](vcl::TForm& f) {
            f.show();  // the user sees it: its show handler runs
            return script(dynamic_cast<TCaptura&>(f));
        });
        // Queued after the form, so these questions are expected while the dialog is open. A
        // question that comes before the form, such as one raised by the probe, cannot be
        // announced this way; the titles test therefore queues its own expectations.
        if (luego) luego(dialogos);
        return zafrel::MostrarCaptura(boton_.get());
    }
    static std::vector<std::string> Items(const TCaptura& c) {
        std::vector<std::string> out;
        for (int i = 0; i < c.CmbCampos->ItemsCount(); ++i) out.push_back(c.CmbCampos->Items(i));
        return out;
    }
    // Reads the current row, which is how the search tests see where the cursor went.
    static std::string Actual(const TCaptura& c, const char* campo) {
        return c.CdsTmp->FieldByName(campo).AsString();
    }

    rtl::TFormatSettings formato_;
    // Declared before the button, so that member destruction in reverse order also drops the
    // button before the connection it points to.
    std::unique_ptr<suitetest::SuiteServer> server_;
    std::unique_ptr<suite::TVPField> boton_;
    std::vector<std::string> abiertas_;
    std::vector<std::string> errores_;
};

TEST_F(CapturaTest, AcceptedRowComesBackInValores) {
    ScriptedDialogs dialogos;
    // Guards against a script that never ran: without it the checks inside the lambda would be
    // skipped silently.
    bool visto = false;
    EXPECT_TRUE(Mostrar(dialogos, [&](TCaptura& c) {
        visto = true;
        EXPECT_EQ(c.Caption(), " Lista Tipo de Nómina");
        EXPECT_EQ(c.CdsTmp->ProviderName, "DtsPTemporal");
        EXPECT_EQ(c.CdsTmp->RecordCount(), 4);
        EXPECT_TRUE(c.BitBtnAceptar->isEnabled());
        EXPECT_TRUE(c.DBGrid1->isEnabled());
        EXPECT_FALSE(c.VZDBQbe1->Flat());
        EXPECT_EQ(Items(c), (std::vector<std::string>{"cod_tnom", "nom_tnom"}));  // as the server names them
        EXPECT_EQ(c.CmbCampos->ItemIndex(), 0);
        EXPECT_TRUE(c.LblVersion->text().startsWith(QStringLiteral("Versión ")));
        // The cursor starts on code 1, so one step reaches code 2, the row expected in Valores
        // below.
        c.CdsTmp->Next();  // the second class
        c.BitBtnAceptar->click();
        return vcl::mrNone;
    }));
    EXPECT_TRUE(visto);
    EXPECT_EQ(boton_->Valores.Items(), (std::vector<std::string>{"2", "Nómina mensual"}));
    // Closing the lookup closes the dataset and hides the form but keeps the dialog object. The
    // two globals checked next still point at the button that was used last and at its titles.
    EXPECT_FALSE(zafrel::Captura->CdsTmp->Active());
    EXPECT_FALSE(zafrel::Captura->isVisible());
    EXPECT_EQ(zafrel::gCampoCaptura, boton_.get());
    EXPECT_EQ(zafrel::gSlTitulos, &boton_->Titulos);
    // The probe with its columns and no rows, then the whole query.
    ASSERT_EQ(abiertas_.size(), 2u);
    // The condition 1=0 matches no row, so the probe learns the columns without fetching data. The
    // second opening must not carry it any more.
    EXPECT_NE(abiertas_[0].find("1=0"), std::string::npos) << abiertas_[0];
    EXPECT_EQ(abiertas_[1].find("1=0"), std::string::npos) << abiertas_[1];
    // rfind with position 0 tests for a prefix. The line break belongs to it because the query is
    // sent as the text of a string list, where each line ends in CR LF.
    EXPECT_EQ(abiertas_[1].rfind(std::string(kClases) + "\r\n", 0), 0u) << abiertas_[1];
    EXPECT_TRUE(errores_.empty());
}

// The expected tag is 1 when the letters "where" occur in some line of the query, in either case,
// and 0 otherwise. The row counts show that the query was still run correctly: company 2 alone has
// 4 classes, and without a condition the 4 of company 1 join them to make 8.
TEST_F(CapturaTest, WhereOnAnyLineDecidesTheProbe) {
    struct Caso {
        std::vector<std::string> lineas;
        int tag;
        int filas;
    };
    const Caso casos[] = {
        {{"SELECT COD_TNOM, NOM_TNOM FROM NM_TNOMI", "where cod_empr = 2"}, 1, 4},
        {{"SELECT COD_TNOM, NOM_TNOM FROM NM_TNOMI"}, 0, 8},
        // The letters inside a longer word count too; the selection button
        // still fits its condition to the query.
        {{"SELECT COD_TNOM AS SOMEWHERE, NOM_TNOM FROM NM_TNOMI"}, 1, 8},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.lineas.front());
        // The button is shared by all cases, so the lines of the previous query have to go first.
        // The recorded openings are cleared for the same reason, to make index 0 the probe of this
        // case.
        boton_->Consulta.Clear();
        for (const auto& l : caso.lineas) boton_->Consulta.Add(l);
        abiertas_.clear();
        ScriptedDialogs dialogos;
        // Start values no case expects, so a script that did not run fails the comparisons below.
        int filas = -1, tag = -1;
        EXPECT_FALSE(Mostrar(dialogos, [&](TCaptura& c) {
            filas = c.CdsTmp->RecordCount();
            tag = vcl::GetTag(c.VZDBQbe1);
            return vcl::mrCancel;
        }));
        EXPECT_EQ(tag, caso.tag);
        EXPECT_EQ(filas, caso.filas);
        ASSERT_FALSE(abiertas_.empty());
        EXPECT_NE(abiertas_[0].find("1=0"), std::string::npos);
        // The message after the << is evaluated only when the check fails, so front() is not
        // called on an empty list.
        EXPECT_TRUE(errores_.empty()) << errores_.front();
    }
}

// The query dialog opens from inside the show handler of the lookup. Its expectation is therefore
// queued after the one for "Captura", and f.show() returns only once the condition COD_TNOM = 3
// has been accepted, which is why the script can count one row straight away.
TEST_F(CapturaTest, NonZeroTagStartsWithTheQueryByExample) {
    boton_->Tag = 7;
    ScriptedDialogs dialogos;
    dialogos.ExpectForm("Captura", [&](vcl::TForm& f) {
        auto& c = dynamic_cast<TCaptura&>(f);
        f.show();
        // The user narrowed the classes to code 3.
        EXPECT_EQ(c.CdsTmp->RecordCount(), 1);
        EXPECT_EQ(Actual(c, "COD_TNOM"), "3");
        c.BitBtnAceptar->click();
        return vcl::mrNone;
    });
    dialogos.ExpectForm("FrmQbe", [](vcl::TForm& f) {
        auto& d = dynamic_cast<suite::TQbeDialog&>(f);
        d.AddCondition("COD_TNOM", suite::QbeOperator::Equal, "3");
        EXPECT_TRUE(d.Accept());
        // The result is left to the Accept() call above, in the same way as a click on a button.
        return vcl::mrNone;
    });
    EXPECT_TRUE(zafrel::MostrarCaptura(boton_.get()));
    EXPECT_EQ(boton_->Valores.Items(), (std::vector<std::string>{"3", "Salario integral"}));
}

TEST_F(CapturaTest, Titles) {
    struct Caso {
        rtl::TStringList titulos;
        bool aviso;
        std::vector<std::string> items, cabeceras;
    };
    const Caso casos[] = {
        {{}, false, {"cod_tnom", "nom_tnom"}, {"cod_tnom", "nom_tnom"}},
        {{"Código", "Nombre"}, false, {"Código", "Nombre"}, {"Código", "Nombre"}},
        // One title short: the message at every open (probe and first open),
        // the grid keeps the field names; the chooser takes what there is.
        {{"Código"}, true, {"Código", "nom_tnom"}, {"cod_tnom", "nom_tnom"}},
    };
    for (const auto& caso : casos) {
        boton_->Titulos = caso.titulos;
        const char* aviso = "[Error en TITULOS][Falta definicion de titulos]";
        ScriptedDialogs dialogos;
        // The probe runs before the form appears, so its message is queued before the form. The
        // second message comes from the opening inside f.show() and is queued after it. Swapping
        // the two would break the expected order.
        if (caso.aviso) dialogos.ExpectMessage(aviso);  // the probe
        std::vector<std::string> items, cabeceras;
        dialogos.ExpectForm("Captura", [&](vcl::TForm& f) {
            f.show();
            auto& c = dynamic_cast<TCaptura&>(f);
            items = Items(c);
            // The headings are collected inside the script because the dataset is closed again
            // once the lookup ends.
            for (int i = 0; i < c.DBGrid1->VisibleColumnCount(); ++i) cabeceras.push_back(c.DBGrid1->ColumnTitle(i));
            return vcl::mrCancel;
        });
        if (caso.aviso) dialogos.ExpectMessage(aviso);  // the first open
        EXPECT_FALSE(zafrel::MostrarCaptura(boton_.get()));
        // With one title for two columns the calls are the probe's message, the form and the
        // message of the first opening, 3 in all. With matching or no titles only the form is
        // seen.
        EXPECT_EQ(dialogos.Calls().size(), caso.aviso ? 3u : 1u);
        EXPECT_EQ(items, caso.items);
        EXPECT_EQ(cabeceras, caso.cabeceras);
    }
}

TEST_F(CapturaTest, EmptyResultCannotBeAccepted) {
    boton_->Consulta.Clear();
    boton_->Consulta.Add("SELECT COD_TNOM,NOM_TNOM FROM NM_TNOMI WHERE COD_EMPR = 99");
    ScriptedDialogs dialogos;
    EXPECT_FALSE(Mostrar(dialogos, [&](TCaptura& c) {
        EXPECT_EQ(c.CdsTmp->RecordCount(), 0);
        EXPECT_FALSE(c.BitBtnAceptar->isEnabled());
        // Fired directly at the grid's event, so the handler is reached whatever the state of the
        // accept button. With no row it must neither set the double click flag nor end the dialog.
        vcl::FireNotifyEvent(c.DBGrid1, "OnDblClick");  // does nothing
        EXPECT_FALSE(zafrel::gBoDobleClic);
        return vcl::mrCancel;
    }));
    EXPECT_EQ(boton_->Valores.Items(), (std::vector<std::string>{"previo"}));
}

TEST_F(CapturaTest, CancelKeepsValores) {
    ScriptedDialogs dialogos;
    EXPECT_FALSE(Mostrar(dialogos, [&](TCaptura& c) {
        c.BitBtn2->click();
        return vcl::mrNone;
    }));
    EXPECT_EQ(boton_->Valores.Items(), (std::vector<std::string>{"previo"}));
}

TEST_F(CapturaTest, EnterAcceptsAndEscapeCancels) {
    struct Caso {
        Qt::Key tecla;
        bool aceptado;
    };
    for (const Caso& caso : {Caso{Qt::Key_Return, true}, Caso{Qt::Key_Escape, false}}) {
        // The first pass accepts a row and overwrites the list, so the marker is set again before
        // the Escape pass.
        boton_->Valores = {"previo"};
        ScriptedDialogs dialogos;
        EXPECT_EQ(Mostrar(dialogos,
                          [&](TCaptura& c) {
                              c.CdsTmp->Last();
                              // The key goes to the form itself, not to a button, so it is the
                              // form's own key handling that accepts or cancels.
                              QTest::keyClick(&c, caso.tecla);
                              return vcl::mrNone;
                          }),
                  caso.aceptado);
        EXPECT_EQ(boton_->Valores.Items(), caso.aceptado ? (std::vector<std::string>{"4", "Aprendices SENA"})
                                                         : (std::vector<std::string>{"previo"}));
    }
    // Enter does nothing while there is no row to accept.
    boton_->Consulta.Clear();
    boton_->Consulta.Add("SELECT COD_TNOM,NOM_TNOM FROM NM_TNOMI WHERE COD_EMPR = 99");
    ScriptedDialogs dialogos;
    EXPECT_FALSE(Mostrar(dialogos, [&](TCaptura& c) {
        QTest::keyClick(&c, Qt::Key_Return);
        // No result was set, so the dialog is still open and the script has to end it with
        // mrCancel.
        EXPECT_EQ(c.ModalResult(), vcl::mrNone);
        return vcl::mrCancel;
    }));
}

TEST_F(CapturaTest, DoubleClickAccepts) {
    ScriptedDialogs dialogos;
    EXPECT_TRUE(Mostrar(dialogos, [&](TCaptura& c) {
        c.CdsTmp->Last();
        vcl::FireNotifyEvent(c.DBGrid1, "OnDblClick");
        // The flag tells a double click from the other ways of accepting. It has to be read here,
        // while the dialog is still open.
        EXPECT_TRUE(zafrel::gBoDobleClic);
        return vcl::mrNone;
    }));
    EXPECT_EQ(boton_->Valores.Items(), (std::vector<std::string>{"4", "Aprendices SENA"}));
}

// Configuration faults stop the accept before anything is collected or
// written: the lookup ends as cancelled and the button keeps its values.
TEST_F(CapturaTest, ConfigurationFaultsCancelTheAccept) {
    data::TClientDataSet destino("CdsDestino", {{"CODIGO", data::ftInteger}, {"NOMBRE", data::ftString, 40}});
    struct Caso {
        const char* nombre;
        rtl::TStringList variables;
        rtl::TStringList destinos;  // with a destination dataset when not empty
        bool conDestino;
        const char* mensaje;
    };
    const Caso casos[] = {
        {"empty first line", {"  ", "nom_tnom"}, {}, false, "[Error en VARIABLES][Linea (1) vacia ]"},
        {"empty later line", {"cod_tnom", ""}, {}, false, "[Error en VARIABLES][Linea (2) vacia ]"},
        {"no such column", {"cod_tnom", "nom_xxx "}, {"CODIGO", "NOMBRE"}, true,
         "[Error en VARIABLES][no existe variable <NOM_XXX> en Query ]"},
        {"empty destination", {"cod_tnom", "nom_tnom"}, {"CODIGO", " "}, true, "[Error en DESTINO][Linea (2) vacia ]"},
        {"missing destination", {"cod_tnom", "nom_tnom"}, {"CODIGO"}, true, "[Error en DESTINO][Linea (2) vacia ]"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        boton_->Variables = caso.variables;
        boton_->Destino = caso.destinos;
        // The check for unknown columns is expected only with a destination dataset. Without one
        // the same mistake takes another path, covered by the next test.
        boton_->DataSetDestino = caso.conDestino ? &destino : nullptr;
        destino.EmptyDataSet();
        // Each case starts with a fresh record in insert state whose fields are null. The accept
        // could write into it, so a field that is still null afterwards proves that the check came
        // before the first write.
        destino.Append();
        ScriptedDialogs dialogos;
        EXPECT_FALSE(Mostrar(
            dialogos,
            [&](TCaptura& c) {
                c.BitBtnAceptar->click();
                // The click itself has already cancelled the dialog, which is why the script can
                // return mrNone.
                EXPECT_EQ(c.ModalResult(), vcl::mrCancel);
                return vcl::mrNone;
            },
            [&](ScriptedDialogs& d) { d.ExpectMessage(caso.mensaje); }));
        EXPECT_EQ(dialogos.Calls().back().Text, caso.mensaje);
        EXPECT_EQ(boton_->Valores.Items(), (std::vector<std::string>{"previo"}));
        EXPECT_TRUE(destino.FieldByName("CODIGO").Value().IsNull());
        EXPECT_TRUE(errores_.empty());
        // Drops the pending record so that the next case can empty the dataset from browse state.
        destino.Cancel();
    }
}

TEST_F(CapturaTest, NameThatIsNoColumnWithoutDestinationIsTheDatasetsError) {
    boton_->Variables = {"cod_tnom", "no_existe"};
    ScriptedDialogs dialogos;
    EXPECT_FALSE(Mostrar(dialogos, [&](TCaptura& c) {
        c.BitBtnAceptar->click();
        // The exception left the click handler without a modal result, so the user can still act;
        // the second click cancels. Exactly one error is recorded, and Valores keeps its old
        // content even though the first variable was valid.
        EXPECT_EQ(c.ModalResult(), vcl::mrNone);  // the dialog stays open
        c.BitBtn2->click();
        return vcl::mrNone;
    }));
    ASSERT_EQ(errores_.size(), 1u);
    EXPECT_NE(errores_[0].find("NO_EXISTE"), std::string::npos) << errores_[0];
    EXPECT_EQ(boton_->Valores.Items(), (std::vector<std::string>{"previo"}));
}

// With no variables the accept still succeeds, but the list is left as it was rather than emptied.
// A caller cannot take true to mean that Valores holds new data.
TEST_F(CapturaTest, EmptyVariablesCollectNothing) {
    boton_->Variables.Clear();
    ScriptedDialogs dialogos;
    EXPECT_TRUE(Mostrar(dialogos, [&](TCaptura& c) {
        c.BitBtnAceptar->click();
        return vcl::mrNone;
    }));
    EXPECT_EQ(boton_->Valores.Items(), (std::vector<std::string>{"previo"}));
}

TEST_F(CapturaTest, AcceptedRowFlowsIntoTheDestinationFields) {
    data::TClientDataSet destino("CdsDestino", {{"CODIGO", data::ftInteger}, {"NOMBRE", data::ftString, 40}});
    // A tag other than zero makes the change during the write visible: each field is expected to
    // carry 5 + 1000 = 1005 while its value is set and 5 again afterwards. Handlers on the
    // destination can tell a write by the lookup from typing by this.
    destino.FieldByName("CODIGO").Tag = 5;
    destino.FieldByName("NOMBRE").Tag = 5;
    data::TDataSource fuente("DtsDestino", &destino);
    std::vector<int> tagsDuranteEscritura;
    fuente.OnDataChange = [&](data::TDataSource&, data::TField* f) {
        // A notification without a field carries no tag and is ignored, so the list holds one
        // entry for each field written.
        if (f) tagsDuranteEscritura.push_back(f->Tag);
    };
    boton_->DataSetDestino = &destino;
    // The stray blanks and mixed case are deliberate: both the variables and the destination names
    // must be matched trimmed and without regard to case.
    boton_->Variables = {" cod_tnom", "NOM_TNOM "};
    boton_->Destino = {"codigo ", " nombre"};
    boton_->LookUpField = "NOM_TNOM";

    struct Caso {
        const char* nombre;
        const char* insertar;
        bool enEdicion;  // the destination is put in insert state first
        bool escrito;
    };
    // Valores is filled in each case, but the destination is written only if it can take a value.
    // In browse state with no switch it stays empty. The switch "S" makes the lookup put the empty
    // set into insert state itself, and a set already in insert state is used as it is.
    const Caso casos[] = {
        {"browse state, no switch", "", false, false},
        {"insert switch on an empty set", "S", false, true},
        {"already in insert state", "", true, true},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        destino.EmptyDataSet();
        zafrel::gStInsertar = caso.insertar;
        if (caso.enEdicion) destino.Append();
        tagsDuranteEscritura.clear();
        // Marks the lookup value as untouched. It is replaced only together with a destination
        // write, then by the NOM_TNOM of the accepted row.
        boton_->ValorLookUp = "sin tocar";
        ScriptedDialogs dialogos;
        EXPECT_TRUE(Mostrar(dialogos, [&](TCaptura& c) {
            c.CdsTmp->Next();
            c.BitBtnAceptar->click();
            return vcl::mrNone;
        }));
        EXPECT_EQ(boton_->Valores.Items(), (std::vector<std::string>{"2", "Nómina mensual"}));
        if (caso.escrito) {
            EXPECT_EQ(destino.State(), data::dsInsert);
            EXPECT_EQ(destino.FieldByName("CODIGO").AsInteger(), 2);
            EXPECT_EQ(destino.FieldByName("NOMBRE").AsString(), "Nómina mensual");
            EXPECT_EQ(boton_->ValorLookUp, "Nómina mensual");
            EXPECT_EQ(tagsDuranteEscritura, (std::vector<int>{1005, 1005}));
        } else {
            EXPECT_EQ(destino.State(), data::dsBrowse);
            EXPECT_TRUE(destino.IsEmpty());
            EXPECT_EQ(boton_->ValorLookUp, "sin tocar");
        }
        EXPECT_EQ(destino.FieldByName("CODIGO").Tag, 5);
        EXPECT_EQ(destino.FieldByName("NOMBRE").Tag, 5);
        // A written record is still pending, since the lookup does not post it. It is discarded so
        // that the next case begins in browse state.
        if (destino.State() != data::dsBrowse) destino.Cancel();
    }
}

TEST_F(CapturaTest, WrongLookUpFieldIsShownOncePerWrittenLineAndTheAcceptGoesOn) {
    data::TClientDataSet destino("CdsDestino", {{"CODIGO", data::ftInteger}, {"NOMBRE", data::ftString, 40}});
    destino.Append();
    boton_->DataSetDestino = &destino;
    // Two destination lines pair with the two variables from SetUp, so the wrong lookup field is
    // noticed twice. Both messages are queued, and with the form they make the 3 calls checked
    // below.
    boton_->Destino = {"CODIGO", "NOMBRE"};
    boton_->LookUpField = "COD_XXX";
    ScriptedDialogs dialogos;
    const char* texto =
        " Error de parametrización de componente [vpfltnomi] campo LookUpField [COD_XXX] no encontrado en query de "
        "consulta ";
    EXPECT_TRUE(Mostrar(
        dialogos,
        [&](TCaptura& c) {
            c.BitBtnAceptar->click();
            return vcl::mrNone;
        },
        [&](ScriptedDialogs& d) { d.ExpectMessageDlg(texto, vcl::mrOk).ExpectMessageDlg(texto, vcl::mrOk); }));
    ASSERT_EQ(dialogos.Calls().size(), 3u);
    EXPECT_EQ(dialogos.Calls()[1].TypeOrIcon, vcl::mtError);
    EXPECT_EQ(boton_->Valores.Items(), (std::vector<std::string>{"1", "Nómina quincenal"}));
    EXPECT_EQ(destino.FieldByName("NOMBRE").AsString(), "Nómina quincenal");
}

// The name of a class cannot be converted to an integer, so the assignment throws after the tag
// was raised. The tag must be back at 5 all the same, otherwise later edits of the field would
// look like writes by the lookup. The error reaches the application handler, and Valores is not
// updated.
TEST_F(CapturaTest, FailedDestinationWriteRestoresTheTagAndKeepsTheDialogOpen) {
    data::TClientDataSet destino("CdsDestino", {{"CODIGO", data::ftInteger}});
    destino.FieldByName("CODIGO").Tag = 5;
    destino.Append();
    boton_->DataSetDestino = &destino;
    boton_->Variables = {"nom_tnom"};
    boton_->Destino = {"codigo"};  // a name into a number: the write fails
    ScriptedDialogs dialogos;
    EXPECT_FALSE(Mostrar(dialogos, [&](TCaptura& c) {
        c.BitBtnAceptar->click();
        EXPECT_EQ(c.ModalResult(), vcl::mrNone);
        return vcl::mrCancel;
    }));
    EXPECT_EQ(destino.FieldByName("CODIGO").Tag, 5);
    EXPECT_EQ(errores_.size(), 1u);
    EXPECT_EQ(boton_->Valores.Items(), (std::vector<std::string>{"previo"}));
}

TEST_F(CapturaTest, Searches) {
    ScriptedDialogs dialogos;
    EXPECT_TRUE(Mostrar(dialogos, [&](TCaptura& c) {
        // A numeric column: a number finds its row, letters bring the
        // previous text back and leave the row.
        c.CmbCampos->UserSelect(0);
        // keyClicks sends one key at a time, so the search runs after each character, as it does
        // for a user. The later "x" would make "3x", which is not a number, and so only that key
        // is undone.
        QTest::keyClicks(c.edtBusqueda, "3");
        EXPECT_EQ(Actual(c, "COD_TNOM"), "3");
        QTest::keyClicks(c.edtBusqueda, "x");
        EXPECT_EQ(c.edtBusqueda->text().toStdString(), "3");
        EXPECT_EQ(Actual(c, "COD_TNOM"), "3");
        // Choosing a column clears both boxes.
        c.edtValor->setText("algo");
        c.CmbCampos->UserSelect(1);
        EXPECT_TRUE(c.edtBusqueda->text().isEmpty());
        EXPECT_TRUE(c.edtValor->text().isEmpty());
        // A text column: the first row beginning with the text, any case.
        QTest::keyClicks(c.edtBusqueda, "nÓMINA");
        EXPECT_EQ(Actual(c, "COD_TNOM"), "1");
        QTest::keyClicks(c.edtBusqueda, " m");
        EXPECT_EQ(Actual(c, "COD_TNOM"), "2");
        QTest::keyClicks(c.edtBusqueda, "zz");  // nothing matches: the row stays
        EXPECT_EQ(Actual(c, "COD_TNOM"), "2");
        // Search by value.
        c.edtValor->setText("apren");
        // The button moves the value into the search box, replacing what was typed there, and the
        // search then lands on "Aprendices SENA", code 4.
        c.SpeedButton1->Click();
        EXPECT_EQ(c.edtBusqueda->text().toStdString(), "apren");
        EXPECT_EQ(Actual(c, "COD_TNOM"), "4");
        c.BitBtnAceptar->click();
        return vcl::mrNone;
    }));
    EXPECT_EQ(boton_->Valores.Items(), (std::vector<std::string>{"4", "Aprendices SENA"}));
    EXPECT_TRUE(errores_.empty());
}

TEST_F(CapturaTest, BlankDateFormatBecomesTheDefault) {
    // A format of blanks counts as missing. The dialog writes the default back into the global
    // settings as well as into its own query component, so the change outlives the lookup. A
    // format with content is taken over unchanged, as the second lookup shows.
    rtl::FormatSettings().ShortDateFormat = "  ";
    ScriptedDialogs dialogos;
    Mostrar(dialogos, [&](TCaptura& c) {
        EXPECT_EQ(c.VZDBQbe1->FormatoFecha, "dd/MM/yyyy");
        EXPECT_TRUE(c.VZDBQbe1->SQLUpperCase);
        return vcl::mrCancel;
    });
    EXPECT_EQ(rtl::FormatSettings().ShortDateFormat, "dd/MM/yyyy");
    rtl::FormatSettings().ShortDateFormat = "yyyy-MM-dd";
    Mostrar(dialogos, [&](TCaptura& c) {
        EXPECT_EQ(c.VZDBQbe1->FormatoFecha, "yyyy-MM-dd");
        return vcl::mrCancel;
    });
    EXPECT_EQ(rtl::FormatSettings().ShortDateFormat, "yyyy-MM-dd");
}

TEST_F(CapturaTest, WithoutTheDialogTheLookupIsRefused) {
    delete zafrel::Captura;
    EXPECT_THROW(zafrel::MostrarCaptura(boton_.get()), rtl::Exception);
    // Puts a live dialog back, so TearDown deletes one as it does after the other tests.
    zafrel::Captura = new TCaptura(&vcl::Application());
}

TEST_F(CapturaTest, VersionLabelAndScreenshot) {
    // The whole part counts days and .4 of a day is 09:36. With the clock fixed, the expected
    // label does not depend on the day the test runs.
    rtl::SetClock([] { return rtl::TDateTime(45366.4); });  // 15 March 2024
    boton_->Titulos = {"Código", "Nombre"};
    ScriptedDialogs dialogos;
    Mostrar(dialogos, [&](TCaptura& c) {
        EXPECT_EQ(c.LblVersion->text().toStdString(), "Versión 24.0 2024");
        c.CdsTmp->Next();
        // Lets pending paint and layout events run, so the picture shows the second row as
        // current.
        vcl::Application().ProcessMessages();
        const std::filesystem::path dir = std::filesystem::path(ZAFREL_BUILD_DIR) / "screenshots";
        std::filesystem::create_directories(dir);
        EXPECT_TRUE(c.grab().save(QString::fromStdString((dir / "lookup_dialog.png").string())));
        return vcl::mrCancel;
    });
    // The clock is process-wide, so the fixed one has to be removed before other tests run.
    rtl::SetClock(nullptr);
}

}  // namespace
