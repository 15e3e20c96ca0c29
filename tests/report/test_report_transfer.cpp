// The transfer report through the signed-on parameters form: the concept
// lists of the company change, the parameter controls, the checks of the
// report request with their order and messages, the assembled queries, and
// the pension and health work sets against a reckoning made from the
// fixture's rows.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>

#include "ReportFixture.h"
#include "framework/DLLUFORM.h"
#include "framework/UINFOP50.h"
#include "report/RptZafrel.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"
#include "platform/suite/Buttons.h"
#include "platform/suite/VInfoAyuda.h"
#include "platform/suite/VZDBQbe.h"
#include "platform/suite/VzCmbCodigo.h"

using namespace zafrel;
using namespace reporttest;

namespace {

// 15 March 2024, the day the module believes it is.
rtl::TDateTime Hoy() { return rtl::EncodeDate(2024, 3, 15); }
rtl::TDateTime EnFebrero() { return rtl::EncodeDate(2024, 2, 10); }

std::string Dia(const std::string& iso) {
    const uint16_t y = std::stoi(iso.substr(0, 4)), m = std::stoi(iso.substr(5, 2)), d = std::stoi(iso.substr(8, 2));
    return rtl::DateToStr(rtl::EncodeDate(y, m, d));
}

Pedido Ped(int empresa, const char* d, const char* h, int origen, bool ocultas = false, int clase = 0,
           bool sinPens = false, int centro = 0) {
    return Pedido{empresa, d, h, origen, ocultas || origen == 0, clase, sinPens, centro};
}

class Transferencias : public moduletest::ModuloTest {
protected:
    void SetUp() override {
        ModuloTest::SetUp();
        rtl::SetClock(&Hoy);
        if (!PrepararBase()) return;
        EscribirNomina(Base());
    }
    void TearDown() override {
        ModuloTest::TearDown();
        rtl::SetClock(nullptr);
    }

    // The database the server works on: the fixture's SQLite file here.
    virtual bool PrepararBase() { return true; }
    virtual std::string Base() const { return db_; }
    TFrmZafrel& FirmarEnLaBase() {
        Cargar("ana", moduletest::kClaveAna, "1ASSSSS", "LOCAL", Base());
        EXPECT_NE(FrmZafrel, nullptr);
        EXPECT_TRUE(Errores().empty()) << Errores().front();
        return *FrmZafrel;
    }

    // One request, and its work sets against the reckoning of the fixture.
    void ProbarCalculo(const Pedido& p) {
        // Every case has pension rows to compare (from the self-settlement or from the contracts).
        ASSERT_FALSE(PensionEsperada(p).empty());
        auto& f = FirmarEnLaBase();
        Preparar(f, p);
        int vistas = 0;
        Dm().OnMostrarReporte = [&] {
            // By the time the report shows, both sections are complete.
            ++vistas;
            Comparar(Leer(Dm().CdsPensiones), PensionEsperada(p), "pension");
            Comparar(Leer(Dm().CdsSalud), SaludEsperada(p), "health");
        };
        f.BtnReporteClick(nullptr);
        EXPECT_EQ(vistas, 1);
        EXPECT_TRUE(Errores().empty()) << Errores().front();
        EXPECT_EQ(f.gBoRegAFP, AutolPension(p).empty());
        EXPECT_EQ(f.gBoRegEPS, p.ocultas || p.origen == 0);
    }

    TDtmZafrel& Dm() { return *DtmZafrel; }

    // The user's selection: every row of the company, or one cost centre.
    void Seleccionar(TFrmZafrel& f, int centro) {
        suite::QbeRequest r;
        if (centro == 0)
            r.AllRows = true;
        else
            r.Conditions.push_back({"COD_CCOS", suite::QbeOperator::Equal, std::to_string(centro), "", false});
        f.DBQbe1->ApplySelection(r);
    }

    // Sets the form as a user would for the request.
    void Preparar(TFrmZafrel& f, const Pedido& p) {
        if (vcl::Application().Tag != p.empresa) f.cmbEmpresa->UserSelect(p.empresa - 1);
        f.EdtFecDesd->setText(QString::fromStdString(Dia(p.desde)));
        f.EdtFecHast->setText(QString::fromStdString(Dia(p.hasta)));
        f.CmbBoxTabla->setCurrentIndex(p.origen);
        f.CmbBoxTablaChange(f.CmbBoxTabla);
        if (p.origen == 1) f.ChkMostTranf->setChecked(p.ocultas);
        f.ChkPenJub->setChecked(p.sinPensionados);
        f.ChkTipNomina->setChecked(p.claseExcluida != 0);
        if (p.claseExcluida) f.Edtcodtnom->setText(QString::number(p.claseExcluida));
        Seleccionar(f, p.centro);
    }

    static std::vector<Fila> Leer(data::TClientDataSet& ds) {
        std::vector<Fila> out;
        for (ds.First(); !ds.Eof(); ds.Next()) {
            Fila f{ds.FieldByName("OBS_ERVA").AsString(), ds.FieldByName("ENT_PENS").AsFloat(),
                   ds.FieldByName("NOM_PENS").AsString(), ds.FieldByName("VAL_SERV").AsFloat(), std::nullopt};
            if (!ds.FieldByName("VAL_TRANS").IsNull()) f.transferencia = ds.FieldByName("VAL_TRANS").AsFloat();
            EXPECT_TRUE(ds.FieldByName("VAL_TOTA").IsNull());
            out.push_back(f);
        }
        return out;
    }

    static void Comparar(const std::vector<Fila>& hechas, const std::vector<Fila>& esperadas, const char* seccion) {
        ASSERT_EQ(hechas.size(), esperadas.size()) << seccion;
        for (size_t i = 0; i < hechas.size(); ++i) {
            SCOPED_TRACE(std::string(seccion) + " row " + std::to_string(i) + " " + esperadas[i].llave);
            EXPECT_EQ(hechas[i].llave, esperadas[i].llave);
            EXPECT_EQ(hechas[i].nit, esperadas[i].nit);
            EXPECT_EQ(hechas[i].nombre, esperadas[i].nombre);
            EXPECT_NEAR(hechas[i].servicios, esperadas[i].servicios, 1e-9);
            ASSERT_EQ(hechas[i].transferencia.has_value(), esperadas[i].transferencia.has_value());
            if (esperadas[i].transferencia) {
                EXPECT_NEAR(*hechas[i].transferencia, *esperadas[i].transferencia, 1e-9);
            }
        }
    }
};

// ---- company change and concept lists ------------------------------------------------------

std::vector<std::pair<int, std::string>> Lista(data::TClientDataSet& ds) {
    std::vector<std::pair<int, std::string>> out;
    for (ds.First(); !ds.Eof(); ds.Next())
        out.push_back({ds.FieldByName("cod_conc").AsInteger(), ds.FieldByName("tip_conc").AsString()});
    return out;
}

TEST_F(Transferencias, CompanyChangeRefillsTheConceptListsOfTheNewCompany) {
    auto& f = Firmar();
    EXPECT_EQ(Lista(Dm().CdsActConcepto), ListaConceptos(1, false));
    EXPECT_EQ(Lista(Dm().CdsActConcAfp), ListaConceptos(1, true));
    std::string letras;
    for (const auto& [c, t] : Lista(Dm().CdsActConcAfp)) letras += t;
    EXPECT_EQ(letras, "EEIEEIEEIEEIE");
    // Company 2's salary concept is of type "I": entry 1 takes the type from the data.
    f.cmbEmpresa->UserSelect(1);
    EXPECT_EQ(Lista(Dm().CdsActConcepto), ListaConceptos(2, false));
    EXPECT_EQ(Lista(Dm().CdsActConcepto).front().second, "I");
    f.cmbEmpresa->UserSelect(0);
    EXPECT_EQ(Lista(Dm().CdsActConcepto), ListaConceptos(1, false));
    EXPECT_EQ(Lista(Dm().CdsActConcAfp), ListaConceptos(1, true));
    ASSERT_TRUE(Dm().QryGnEmpre.Active());
    EXPECT_EQ(Dm().QryGnEmpre.FieldByName("NOM_EMPR").AsString(), "Empresa del Norte");
    EXPECT_TRUE(Errores().empty()) << Errores().front();
}

TEST_F(Transferencias, CompanyWithoutParametersGetsZeroCodes) {
    {
        auto db = appserver::OpenDatabase(db_);
        db->Execute("DELETE FROM nm_parco WHERE cod_empr = 2", {});
        db->Execute("DELETE FROM nm_parss WHERE cod_empr = 2", {});
    }
    auto& f = Firmar();
    f.cmbEmpresa->UserSelect(1);
    const std::vector<std::pair<int, std::string>> salud{{0, ""}, {0, "E"}, {0, "I"}, {0, "E"}};
    EXPECT_EQ(Lista(Dm().CdsActConcepto), salud);
    auto afp = Lista(Dm().CdsActConcAfp);
    ASSERT_EQ(afp.size(), 13u);
    for (size_t i = 0; i < 12; ++i) EXPECT_EQ(afp[i].first, 0) << i;
    EXPECT_EQ(afp[12].first, 70);  // the sub-account table still has its row
}

TEST_F(Transferencias, HelpLinkOfTheClassLabelTakesTheServersLocations) {
    {
        auto db = appserver::OpenDatabase(db_);
        db->Execute("INSERT INTO sv_programs (cod_prog, pat_prog) VALUES ('VLoskarn', 'Nomina, Clases')", {});
    }
    auto& f = Firmar();
    const auto entradas = f.VInfoAyuda1->Entradas(f.Label5);
    ASSERT_EQ(entradas.size(), 1u);
    EXPECT_EQ(entradas[0], "Nomina, Clases");
    EXPECT_EQ(gStUsuario, "ana");
}

TEST(InsertaConcepto, AppendsToTheListOfItsLetterOnly) {
    testsupport::EnsureQtApp();
    TDtmZafrel dm(nullptr);
    struct Caso {
        const char* lista;
        int salud, pension;
    } casos[] = {{"S", 1, 0}, {"P", 0, 1}, {"s", 0, 0}, {"p", 0, 0}, {"", 0, 0}, {"X", 0, 0}};
    for (const auto& c : casos) {
        dm.CdsActConcepto.EmptyDataSet();
        dm.CdsActConcAfp.EmptyDataSet();
        dm.InsertaCdsActConc(c.lista, 120, "E");
        EXPECT_EQ(dm.CdsActConcepto.RecordCount(), c.salud) << c.lista;
        EXPECT_EQ(dm.CdsActConcAfp.RecordCount(), c.pension) << c.lista;
    }
    for (auto* ds : {&dm.CdsActConcepto, &dm.CdsActConcAfp, &dm.CdsTblLocal, &dm.CdsPensiones, &dm.CdsSalud})
        EXPECT_TRUE(ds->Active()) << ds->Name;
}

// ---- parameters form ------------------------------------------------------------------------------

TEST_F(Transferencias, StartUpSetsTheCurrentMonthAndLocksTheClassControls) {
    rtl::SetClock(&EnFebrero);
    auto& f = Firmar();
    EXPECT_EQ(f.EdtFecDesd->text().toStdString(), "01/02/2024");
    EXPECT_EQ(f.EdtFecHast->text().toStdString(), "29/02/2024");
    EXPECT_EQ(f.VzFecDesd->TextoFecha, "01/02/2024");
    EXPECT_EQ(f.VzFecHast->TextoFecha, "29/02/2024");
    EXPECT_EQ(f.CmbBoxTabla->currentIndex(), -1);
    EXPECT_FALSE(f.ChkMostTranf->isChecked());
    EXPECT_TRUE(f.ChkMostTranf->isEnabled());
    for (QWidget* w : std::initializer_list<QWidget*>{f.Edtcodtnom, f.Edtnomtnom, f.vpfltnomi})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_FALSE(f.gBoRegAFP);
    EXPECT_FALSE(f.gBoRegEPS);
    EXPECT_EQ(f.CodiUsua(), "ana");
    // The panel sits above the frame's buttons in the scroll box.
    EXPECT_EQ(f.Panel5->parentWidget(), f.Panel2);
    EXPECT_LT(f.Panel2->layout()->indexOf(f.Panel5), f.Panel2->layout()->indexOf(f.PnlOkCancel));
}

TEST_F(Transferencias, DataSourceLocksTransfersForThePrePayroll) {
    auto& f = Firmar();
    f.ChkMostTranf->setChecked(true);
    struct Paso {
        int indice;
        bool marcada, activa;
    } pasos[] = {{0, true, false}, {1, false, true}, {0, true, false}, {1, false, true}};
    for (const auto& p : pasos) {
        f.CmbBoxTabla->setCurrentIndex(p.indice);
        f.CmbBoxTablaChange(f.CmbBoxTabla);
        EXPECT_EQ(f.ChkMostTranf->isChecked(), p.marcada) << p.indice;
        EXPECT_EQ(f.ChkMostTranf->isEnabled(), p.activa) << p.indice;
    }
}

TEST_F(Transferencias, ClassExclusionEmptiesAndSwitchesItsControls) {
    auto& f = Firmar();
    for (bool marcar : {true, false, true}) {
        f.Edtcodtnom->setText("7");
        f.Edtnomtnom->setText("algo");
        f.ChkTipNomina->setChecked(marcar);  // the box's click handler runs
        EXPECT_TRUE(f.Edtcodtnom->text().isEmpty());
        EXPECT_TRUE(f.Edtnomtnom->text().isEmpty());
        for (QWidget* w : std::initializer_list<QWidget*>{f.Edtcodtnom, f.Edtnomtnom, f.vpfltnomi})
            EXPECT_EQ(w->isEnabled(), marcar) << w->objectName().toStdString();
    }
}

TEST_F(Transferencias, LeavingTheClassCodeLooksTheClassUp) {
    auto& f = Firmar();
    f.ChkTipNomina->setChecked(true);
    struct Caso {
        const char* codigo;
        const char* nombre;
    } casos[] = {{"2", "Clase 1-2"}, {"9", ""}, {"1", "Clase 1-1"}};
    for (const auto& c : casos) {
        f.Edtcodtnom->setText(c.codigo);
        f.EdtcodtnomExit(f.Edtcodtnom);
        EXPECT_EQ(f.Edtcodtnom->text().toStdString(), c.codigo);
        EXPECT_EQ(f.Edtnomtnom->text().toStdString(), c.nombre) << c.codigo;
    }
    EXPECT_EQ(f.DBEdit1->text().toStdString(), "1");
    for (const char* malo : {"", "dos"}) {
        f.Edtcodtnom->setText(malo);
        EXPECT_THROW(f.EdtcodtnomExit(f.Edtcodtnom), rtl::EConvertError) << malo;
        EXPECT_EQ(f.Edtnomtnom->text().toStdString(), "Clase 1-1");
    }
}

// The class lookup lists the classes of the company current at the click.
TEST_F(Transferencias, ClassLookupFillsTheBoxesOnlyWhenARowIsAccepted) {
    auto& f = Firmar();
    f.cmbEmpresa->UserSelect(1);
    f.ChkTipNomina->setChecked(true);
    f.Edtcodtnom->setText("1");
    f.Edtnomtnom->setText("antes");
    dialogos_->ExpectForm("Captura", [](vcl::TForm& c) {
        c.show();
        return vcl::mrCancel;
    });
    f.vpfltnomi->Click();
    EXPECT_EQ(f.Edtcodtnom->text().toStdString(), "1");
    EXPECT_EQ(f.Edtnomtnom->text().toStdString(), "antes");
    ASSERT_EQ(f.vpfltnomi->Consulta.Count(), 1);
    EXPECT_EQ(f.vpfltnomi->Consulta[0], "SELECT COD_TNOM,NOM_TNOM FROM NM_TNOMI WHERE COD_EMPR = 2");
    dialogos_->ExpectForm("Captura", [](vcl::TForm& forma) {
        auto& c = dynamic_cast<TCaptura&>(forma);
        c.show();
        c.CdsTmp->Locate("cod_tnom", rtl::Variant(int32_t(2)));
        c.BitBtnAceptar->click();
        return vcl::mrNone;
    });
    f.vpfltnomi->Click();
    EXPECT_EQ(f.Edtcodtnom->text().toStdString(), "2");
    EXPECT_EQ(f.Edtnomtnom->text().toStdString(), "Clase 2-2");
    ASSERT_TRUE(Dm().QryTnomi.Active());
    EXPECT_EQ(Dm().QryTnomi.FieldByName("NOM_TNOM").AsString(), "Clase 2-2");
    EXPECT_TRUE(Errores().empty()) << Errores().front();
}

TEST_F(Transferencias, PeriodChangesCloseTheReportQueries) {
    auto& f = Firmar();
    Preparar(f, {1, "2024-03-01", "2024-03-31"});
    f.BtnReporteClick(nullptr);
    ASSERT_TRUE(Dm().QryNmAutol.Active());
    ASSERT_TRUE(Dm().QryNmAutolS.Active());
    // Emptying a box closes them and keeps the picker's date.
    f.EdtFecDesd->clear();
    EXPECT_FALSE(Dm().QryNmAutol.Active());
    EXPECT_FALSE(Dm().QryNmAutolS.Active());
    EXPECT_EQ(f.VzFecDesd->TextoFecha, "01/03/2024");
    // A picker closed without a date leaves its box and still closes them.
    f.EdtFecDesd->setText("01/03/2024");
    f.BtnReporteClick(nullptr);
    dialogos_->ExpectCalendar(std::nullopt);
    f.VzFecHast->Click();
    EXPECT_EQ(f.EdtFecHast->text().toStdString(), "31/03/2024");
    EXPECT_FALSE(Dm().QryNmAutol.Active());
    // A picked date lands in its box.
    dialogos_->ExpectCalendar(rtl::EncodeDate(2024, 3, 20));
    f.VzFecHast->Click();
    EXPECT_EQ(f.EdtFecHast->text().toStdString(), "20/03/2024");
}

// ---- report request: checks -----------------------------------------------------------------------

TEST_F(Transferencias, RequestChecksInOrderAndTouchesNothingWhenOneFails) {
    auto& f = Firmar();
    struct Caso {
        const char* nombre;
        std::function<void(TFrmZafrel&)> romper;
        std::string mensaje;
    };
    const std::vector<Caso> casos = {
        // Every parameter wrong: the first check speaks.
        {"todo mal",
         [](TFrmZafrel& f) {
             f.EdtFecDesd->clear();
             f.EdtFecHast->setText("xx");
             f.CmbBoxTabla->setCurrentIndex(-1);
             f.ChkTipNomina->setChecked(true);
         },
         kMsgSinFechaDesde},
        {"desde no es fecha", [](TFrmZafrel& f) { f.EdtFecDesd->setText("31/02/2024"); },
         "La Fecha [31/02/2024] Asignada como Desde ... No Corresponde al Formato."},
        {"desde con letras", [](TFrmZafrel& f) { f.EdtFecDesd->setText("marzo"); },
         "La Fecha [marzo] Asignada como Desde ... No Corresponde al Formato."},
        {"sin hasta", [](TFrmZafrel& f) { f.EdtFecHast->clear(); f.CmbBoxTabla->setCurrentIndex(-1); }, kMsgSinFechaHasta},
        {"hasta no es fecha", [](TFrmZafrel& f) { f.EdtFecHast->setText("2024-03-31"); },
         "La Fecha [2024-03-31] Asignada como Hasta ... No Corresponde al Formato."},
        {"sin origen", [](TFrmZafrel& f) { f.CmbBoxTabla->setCurrentIndex(-1); }, kMsgSinOrigen},
        {"sin clase", [](TFrmZafrel& f) { f.ChkTipNomina->setChecked(true); }, kMsgSinClaseNomina},
    };
    const rtl::TDateTime antes = gDtFecDesd;
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        Preparar(f, {1, "2024-03-01", "2024-03-31"});
        c.romper(f);
        Dm().QryNmAutol.Close();
        Dm().CdsPensiones.EmptyDataSet();
        int vistas = 0;
        Dm().OnMostrarReporte = [&] { ++vistas; };
        try {
            f.BtnReporteClick(nullptr);
            ADD_FAILURE() << "no error";
        } catch (const rtl::Exception& e) {
            EXPECT_EQ(e.Message(), c.mensaje);
        }
        EXPECT_EQ(gDtFecDesd, antes);
        EXPECT_FALSE(Dm().QryNmAutol.Active());
        EXPECT_TRUE(Dm().CdsPensiones.IsEmpty());
        EXPECT_EQ(vistas, 0);
    }
}

TEST_F(Transferencias, RequestNeedsASelectionAfterStartUpAndAfterACompanyChange) {
    auto& f = Firmar();
    Preparar(f, {1, "2024-03-01", "2024-03-31"});
    f.cmbEmpresa->UserSelect(1);
    f.cmbEmpresa->UserSelect(0);
    EXPECT_THROW(
        {
            try {
                f.BtnReporteClick(nullptr);
            } catch (const rtl::Exception& e) {
                EXPECT_EQ(e.Message(), kMsgSinSeleccion);
                throw;
            }
        },
        rtl::Exception);
    // A selection that finds nothing is no selection either.
    suite::QbeRequest r;
    r.Conditions.push_back({"COD_CCOS", suite::QbeOperator::Equal, "99", "", false});
    f.DBQbe1->ApplySelection(r);
    EXPECT_THROW(f.BtnReporteClick(nullptr), rtl::Exception);
    Seleccionar(f, 0);
    int vistas = 0;
    Dm().OnMostrarReporte = [&] { ++vistas; };
    f.BtnReporteClick(nullptr);
    EXPECT_EQ(vistas, 1);
    EXPECT_EQ(gDtFecDesd, rtl::EncodeDate(2024, 3, 1));
    EXPECT_EQ(gDtFecHast, rtl::EncodeDate(2024, 3, 31));
}

TEST_F(Transferencias, EveryReportCommandRunsTheRequest) {
    auto& f = Firmar();
    Preparar(f, {1, "2024-03-01", "2024-03-31"});
    int vistas = 0;
    Dm().OnMostrarReporte = [&] { ++vistas; };
    for (QObject* orden : std::initializer_list<QObject*>{f.BitBtnPrelimin, f.BitBtnImprimir, f.PresentacinPreliminar1,
                                                          f.Imprimir1})
        vcl::FireNotifyEvent(orden, "OnClick");
    EXPECT_EQ(vistas, 4);
    EXPECT_FALSE(f.ReporteEnCurso());
    EXPECT_TRUE(f.BitBtnPrelimin->isEnabled());
}

// The progress windows let the form handle clicks while a request runs: its
// commands are locked until it ends, and a request reached by code meanwhile
// is not started inside the running one.
TEST_F(Transferencias, CommandsAreLockedWhileARequestRuns) {
    auto& f = Firmar();
    Preparar(f, {1, "2024-03-01", "2024-03-31"});
    int vistas = 0;
    Dm().OnMostrarReporte = [&] {
        ++vistas;
        EXPECT_TRUE(f.ReporteEnCurso());
        for (QWidget* w : std::initializer_list<QWidget*>{f.Panel5, f.BitBtnPrelimin, f.BitBtnImprimir})
            EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
        EXPECT_FALSE(f.PresentacinPreliminar1->isEnabled());
        const int filas = Dm().CdsPensiones.RecordCount();
        f.BtnReporteClick(nullptr);
        EXPECT_EQ(Dm().CdsPensiones.RecordCount(), filas);
    };
    f.BtnReporteClick(nullptr);
    EXPECT_EQ(vistas, 1);
    EXPECT_FALSE(f.ReporteEnCurso());
    EXPECT_TRUE(f.Panel5->isEnabled());
    EXPECT_TRUE(f.BitBtnPrelimin->isEnabled());
    EXPECT_TRUE(f.Imprimir1->isEnabled());
}

// Each pass shows its own progress window while it works through its rows:
// the window is seen from the rows' entity look-ups, which run as the pass
// moves to the next row.
TEST_F(Transferencias, EachPassShowsItsProgressWindow) {
    auto& f = Firmar();
    struct Visto {
        std::string mensaje, item;
    };
    auto espiar = [](data::TDataSet& ds, std::vector<Visto>& vistos) {
        auto original = ds.OnCalcFields;
        ds.OnCalcFields = [original, &vistos](data::TDataSet& d) {
            original(d);
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* v = dynamic_cast<TFrmInfoP50*>(w); v && v->isVisible())
                    vistos.push_back({v->LMensajeDelProceso->text().toStdString(), v->LItemActual->text().toStdString()});
        };
    };
    struct Caso {
        Pedido pedido;
        const char* totalPension;  // the count the pension window shows
    } casos[] = {{Ped(1, "2024-03-01", "2024-03-31", 1), " de 5"}, {Ped(1, "2024-04-01", "2024-04-30", 1, true), " de 1"}};
    std::vector<Visto> pension, salud;
    espiar(Dm().QryNmAutol, pension);
    espiar(Dm().QryNmAutolS, salud);
    for (const auto& c : casos) {
        pension.clear();
        salud.clear();
        Preparar(f, c.pedido);
        f.BtnReporteClick(nullptr);
        const size_t filasSalud = SaludEsperada(c.pedido).size();
        ASSERT_FALSE(salud.empty());
        for (const auto& v : salud) {
            EXPECT_EQ(v.mensaje, kMsgCalculoSalud);
            EXPECT_TRUE(v.item.ends_with(" de " + std::to_string(Dm().QryNmAutolS.RecordCount()))) << v.item;
        }
        EXPECT_GE(Dm().QryNmAutolS.RecordCount(), static_cast<int>(filasSalud));
        for (const auto& v : pension) {
            EXPECT_EQ(v.mensaje, kMsgCalculoPension);
            EXPECT_TRUE(v.item.ends_with(c.totalPension)) << v.item;
        }
    }
    // The self-settlement pass was seen; the contracts pass has no rows of QryNmAutol to watch.
    Preparar(f, casos[0].pedido);
    pension.clear();
    f.BtnReporteClick(nullptr);
    EXPECT_FALSE(pension.empty());
}

// ---- queries ------------------------------------------------------------------------------------------

TEST_F(Transferencias, QueriesCarryTheExclusionsInTheirOrderAndTheSelection) {
    auto& f = Firmar();
    Pedido p{1, "2024-03-01", "2024-03-31"};
    p.claseExcluida = 2;
    p.sinPensionados = true;
    p.centro = 1;
    Preparar(f, p);
    f.BtnReporteClick(nullptr);
    const std::string pension = Dm().QryNmAutol.CommandText();
    const size_t clase = pension.find("  and c.cod_tnom <> :COD_TNOM ");
    const size_t jub = pension.find("   and c.ind_acti <> 'J' and c.ind_acti <> 'P' and c.ind_acti <> 'B'");
    const size_t sel = pension.find(" and ( a.cod_empr = 1 AND a.cod_ccos = 1 )");
    const size_t orden =
        pension.find(" order by b.obs_erva nulls first, a.ent_pens, a.cod_empl, a.nro_cont, a.fec_proc");
    ASSERT_NE(clase, std::string::npos) << pension;
    ASSERT_NE(jub, std::string::npos) << pension;
    ASSERT_NE(sel, std::string::npos) << pension;
    ASSERT_NE(orden, std::string::npos) << pension;
    EXPECT_LT(clase, jub);
    EXPECT_LT(jub, sel);
    EXPECT_LT(sel, orden);
    EXPECT_EQ(Dm().QryNmAutol.ParamByName("COD_TNOM").AsInteger(), 2);
    const std::string salud = Dm().QryNmAutolS.CommandText();
    EXPECT_NE(salud.find(" and c.cod_tnom <> :COD_TNOM and c.ind_acti <> 'J'"), std::string::npos) << salud;
    EXPECT_NE(salud.find(":pfecdesd"), std::string::npos);
    // Transfers hidden: the health accounts, without the period.
    p.ocultas = true;
    Preparar(f, p);
    f.BtnReporteClick(nullptr);
    const std::string cuentas = Dm().QryNmAutolS.CommandText();
    EXPECT_NE(cuentas.find("from nm_cuent a"), std::string::npos) << cuentas;
    EXPECT_EQ(cuentas.find(":pfecdesd"), std::string::npos) << cuentas;
    EXPECT_TRUE(f.gBoRegEPS);
    EXPECT_FALSE(f.gBoRegAFP);
}

TEST_F(Transferencias, SelectionFragmentEndsBeforeGroupingAndOrdering) {
    auto& f = Firmar();
    data::SClientDataSet ds("Prueba");
    struct Caso {
        const char* texto;
        const char* where;
    } casos[] = {
        {"select a.x from t a where a.x = 1 order by a.x", "where a.x = 1 "},
        {"select a.x from t a WHERE a.x = 1 GROUP BY a.x", "WHERE a.x = 1 "},
        // An ORDER BY bounds the part even after a GROUP BY.
        {"select a.x from t a WHERE a.x = 1 GROUP BY a.x ORDER BY a.x", "WHERE a.x = 1 GROUP BY a.x "},
        {"select a.x from t a where a.x = 1", "where a.x = 1"},  // the last character stays
        {"select a.x from t a", ""},
        {"select a.x from t a where a.n = 'see order by' order by a.x", "where a.n = 'see order by' "},
        {"select a.x from t a order by a.x where", ""},
    };
    for (const auto& c : casos) {
        ds.SetCommandText(c.texto);
        EXPECT_EQ(f.SentenciaWhere(ds), c.where) << c.texto;
    }
}

// ---- the work sets ----------------------------------------------------------------------------------------

struct CasoCalculo {
    const char* nombre;
    Pedido pedido;
};
void PrintTo(const CasoCalculo& c, std::ostream* os) { *os << c.nombre; }

class Calculos : public Transferencias, public ::testing::WithParamInterface<CasoCalculo> {};

TEST_P(Calculos, WorkSetsMatchTheReckoningOfTheFixture) { ProbarCalculo(GetParam().pedido); }

// The same reckoning with the server on PostgreSQL (ZAFREL_PG_URL names a
// database from which a private one is made).
class CalculosPostgres : public Calculos {
protected:
    bool LlenaBase() const override { return false; }
    bool PrepararBase() override {
        const char* base = std::getenv("ZAFREL_PG_URL");
        if (!base || !*base) {
            omitir_ = true;
            return false;
        }
        base_ = base;
        nombre_ = "zrep_" + std::to_string(::getpid());
        url_ = moduletest::CrearBasePostgres(base_, nombre_);
        moduletest::LlenarBase(url_);
        return true;
    }
    std::string Base() const override { return url_; }
    void TearDown() override {
        if (!nombre_.empty()) {
            VOpUnLoadDll();
            appserver::ResetLocalServices();
            moduletest::BorrarBasePostgres(base_, nombre_);
        }
        Calculos::TearDown();
    }
    bool omitir_ = false;
    std::string base_, nombre_, url_;
};

TEST_P(CalculosPostgres, WorkSetsMatchTheReckoningOfTheFixture) {
    if (omitir_) GTEST_SKIP() << "ZAFREL_PG_URL is not set";
    ProbarCalculo(GetParam().pedido);
}


const auto kCasosCalculo = ::testing::Values(CasoCalculo{"AccumulatedMarch", Ped(1, "2024-03-01", "2024-03-31", 1)},
                      CasoCalculo{"PrePayrollMarch", Ped(1, "2024-03-01", "2024-03-31", 0)},
                      CasoCalculo{"AccumulatedMarchNoTransfers", Ped(1, "2024-03-01", "2024-03-31", 1, true)},
                      CasoCalculo{"ClassTwoLeftOut", Ped(1, "2024-03-01", "2024-03-31", 1, false, 2)},
                      CasoCalculo{"PensionersLeftOut", Ped(1, "2024-03-01", "2024-03-31", 1, false, 0, true)},
                      CasoCalculo{"BothExclusions", Ped(1, "2024-03-01", "2024-03-31", 1, false, 1, true)},
                      CasoCalculo{"BothExclusionsPrePayroll", Ped(1, "2024-03-01", "2024-03-31", 0, true, 1, true)},
                      CasoCalculo{"OneCostCentre", Ped(1, "2024-03-01", "2024-03-31", 1, false, 0, false, 1)},
                      CasoCalculo{"OneCostCentreNoTransfers", Ped(1, "2024-03-01", "2024-03-31", 1, true, 0, false, 2)},
                      CasoCalculo{"AprilTakesTheContracts", Ped(1, "2024-04-01", "2024-04-30", 1)},
                      CasoCalculo{"AprilPrePayrollWithoutPensioners", Ped(1, "2024-04-01", "2024-04-30", 0, true, 0, true)},
                      CasoCalculo{"AprilClassOneLeftOut", Ped(1, "2024-04-01", "2024-04-30", 1, false, 1)},
                      CasoCalculo{"TwoMonthsSumTheServicesOnce", Ped(1, "2024-02-01", "2024-03-31", 1)},
                      CasoCalculo{"TwoMonthsPrePayroll", Ped(1, "2024-02-01", "2024-03-31", 0)},
                      CasoCalculo{"StartAfterEnd", Ped(1, "2024-03-31", "2024-03-01", 1)},
                      CasoCalculo{"SecondCompany", Ped(2, "2024-03-01", "2024-03-31", 1)},
                      CasoCalculo{"SecondCompanyPrePayroll", Ped(2, "2024-03-01", "2024-03-31", 0)});
std::string NombreCaso(const ::testing::TestParamInfo<CasoCalculo>& i) { return i.param.nombre; }
INSTANTIATE_TEST_SUITE_P(Tabla, Calculos, kCasosCalculo, NombreCaso);
INSTANTIATE_TEST_SUITE_P(Tabla, CalculosPostgres, kCasosCalculo, NombreCaso);

// A contract whose self-settlement rows of February and March name other
// entities: each row carries the services of its own month, so a report
// over both months is the sum of the two one-month reports, entity by entity.
TEST_F(Transferencias, TwoMonthsAreTheSumOfTheirMonthsEntityByEntity) {
    auto& f = Firmar();
    using Montos = std::map<std::pair<std::string, double>, std::pair<double, double>>;
    auto pedir = [&](const Pedido& p) {
        Preparar(f, p);
        f.BtnReporteClick(nullptr);
        EXPECT_TRUE(Errores().empty()) << Errores().front();
        Montos m;
        for (auto* ds : {&Dm().CdsPensiones, &Dm().CdsSalud})
            for (const auto& fila : Leer(*ds))
                m[{fila.llave, fila.nit}] = {fila.servicios, fila.transferencia.value_or(0)};
        return m;
    };
    for (int origen : {1, 0}) {
        SCOPED_TRACE(origen);
        const Montos feb = pedir(Ped(1, "2024-02-01", "2024-02-29", origen));
        const Montos mar = pedir(Ped(1, "2024-03-01", "2024-03-31", origen));
        const Montos ambos = pedir(Ped(1, "2024-02-01", "2024-03-31", origen));
        Montos suma = mar;
        for (const auto& [k, v] : feb) {
            suma[k].first += v.first;
            suma[k].second += v.second;
        }
        ASSERT_EQ(ambos.size(), suma.size());
        for (const auto& [k, v] : ambos) {
            SCOPED_TRACE(k.first + " " + std::to_string(k.second));
            ASSERT_EQ(suma.count(k), 1u);
            EXPECT_NEAR(v.first, suma[k].first, 1e-9);
            EXPECT_NEAR(v.second, suma[k].second, 1e-9);
        }
        // Fondo Dos carries employee 101's February services only (41 or 40 of
        // concept 20), Fondo Uno its March services.
        const double febServ = origen == 1 ? 40 : 41;
        EXPECT_NEAR(feb.at({"ENTIDAD   FONDOS PRIVADOS   PENSIÓN", 800002}).first, febServ, 1e-9);
        EXPECT_NEAR(ambos.at({"ENTIDAD   FONDOS PRIVADOS   PENSIÓN", 800002}).first,
                    febServ + mar.at({"ENTIDAD   FONDOS PRIVADOS   PENSIÓN", 800002}).first, 1e-9);
    }
}

// ---- one payroll, two backends ------------------------------------------------------------------

// Beside the fixture: an entity of each kind without a group text, and an
// employee whose two March self-settlement rows name that entity and one
// of a group, so that the row carrying the month's services depends on
// where the order puts a null group; three rows of one entity whose
// contributions add up near a half.
void EscribirCasoOrden(const std::string& url) {
    auto db = appserver::OpenDatabase(url);
    auto exec = [&](const std::string& sql) { db->Execute(sql, {}); };
    exec("INSERT INTO nm_entid (cod_empr, tip_enti, cod_enti, cod_sucu, nit_enti, nom_enti, obs_erva) VALUES "
         "(1, 'AFP', 4, 0, 800004, 'Fondo Cuatro', NULL)");
    exec("INSERT INTO nm_entid (cod_empr, tip_enti, cod_enti, cod_sucu, nit_enti, nom_enti, obs_erva) VALUES "
         "(1, 'EPS', 4, 0, 860004, 'Salud Cuatro', NULL)");
    for (const char* tip : {"AFP", "EPS"})
        exec(std::string("INSERT INTO nm_entid (cod_empr, tip_enti, cod_enti, cod_sucu, nit_enti, nom_enti, obs_erva) "
                         "VALUES (1, '") + tip + "', 5, 0, 5, 'Cinco', 'MEDIOS')");
    for (int e : {107, 108, 109, 110}) {
        exec("INSERT INTO nm_contr (cod_empr, cod_empl, nro_cont, ind_acti, cod_tnom) VALUES (1, " + std::to_string(e) +
             ", 'C1', 'A', 1)");
        for (const char* tip : {"AFP", "EPS"})
            exec(std::string("INSERT INTO nm_cuent (cod_empr, cod_empl, nro_cont, tip_enti, cod_enti, ind_camb, "
                             "cod_ccos) VALUES (1, ") + std::to_string(e) + ", 'C1', '" + tip + "', " +
                 (e == 107 ? "4" : "3") + ", 'N', 1)");
    }
    auto autol = [&](int empl, const char* proc, int pens, int salu, const std::string& patr, const char* nove = "N") {
        exec("INSERT INTO nm_autol (cod_empr, cod_empl, nro_cont, fec_proc, ent_pens, ent_salu, cop_patr, cop_paar, "
             "cop_empl, var_fsps, csa_empl, csa_patr, sin_nove, cod_ccos) VALUES (1, " + std::to_string(empl) +
             ", 'C1', '" + proc + " 00:00:00', " + std::to_string(pens) + ", " + std::to_string(salu) + ", " + patr +
             ", 0, 0, 0, " + patr + ", 0, '" + nove + "', 1)");
    };
    autol(107, "2024-03-15", 4, 4, "60");
    autol(107, "2024-03-31", 1, 1, "70");
    // Entity 5 of either kind: 0.2 + 0.7 + 0.6 is 1.5 in this order and
    // 1.4999999999999998 in some others, which prints 1 instead of 2.
    autol(108, "2024-03-31", 5, 5, "0.2", "S");
    autol(109, "2024-03-31", 5, 5, "0.7", "S");
    autol(110, "2024-03-31", 5, 5, "0.6", "S");
    for (bool ac : {false, true})
        for (int conc : {20, 10})
            exec(std::string("INSERT INTO ") + (ac ? "nm_acumu" : "nm_preno") +
                 " (cod_empr, cod_empl, nro_cont, cod_conc, fec_acum, val_acum, cod_ccos) VALUES (1, 107, 'C1', " +
                 std::to_string(conc) + ", '2024-03-15 00:00:00', " + (conc == 20 ? "25" : "15") + ", 1)");
}

// The printed texts of the prepared report, with their page and place.
std::vector<std::string> Impreso() {
    std::vector<std::string> out;
    const auto& pags = RptZafrelDe(*DtmZafrel).RptZafrelP().Prepared().Pages;
    for (size_t i = 0; i < pags.size(); ++i)
        for (const auto& c : pags[i].Commands)
            if (c.Kind == reportengine::CommandKind::Text && !c.Text.empty())
                out.push_back(std::to_string(i) + " " + std::to_string(c.X) + "," + std::to_string(c.Y) + " " + c.Text);
    return out;
}

class AmbasBases : public Transferencias {
protected:
    std::vector<std::vector<std::string>> Reportes(const std::string& base, const std::vector<Pedido>& pedidos) {
        Cargar("ana", moduletest::kClaveAna, "1ASSSSS", "LOCAL", base);
        EXPECT_NE(FrmZafrel, nullptr);
        std::vector<std::vector<std::string>> out;
        for (const auto& p : pedidos) {
            Preparar(*FrmZafrel, p);
            FrmZafrel->BtnReporteClick(nullptr);
            out.push_back(Impreso());
            // The null group comes first: its entity carries employee 107's March services.
            EXPECT_TRUE(Dm().CdsPensiones.Locate(
                "OBS_ERVA;ENT_PENS", rtl::VarArrayOf({rtl::Variant("ENTIDAD      PENSIÓN"), rtl::Variant(800004.0)})));
            if (p.origen == 1 && !p.ocultas) {
                EXPECT_DOUBLE_EQ(Dm().CdsPensiones.FieldByName("VAL_SERV").AsFloat(), 25.0) << base;
                // Added by employee: 0.2, 0.7, 0.6.
                EXPECT_TRUE(Dm().CdsSalud.Locate("OBS_ERVA;ENT_PENS", rtl::VarArrayOf({rtl::Variant("ENTIDAD   MEDIOS   SALUD"),
                                                                                    rtl::Variant(5.0)})));
                EXPECT_EQ(Dm().CdsSalud.FieldByName("VAL_TRANS").AsFloat(), 1.5) << base;
            }
        }
        EXPECT_TRUE(Errores().empty()) << Errores().front();
        VOpUnLoadDll();
        appserver::ResetLocalServices();
        return out;
    }
};

TEST_F(AmbasBases, OnePayrollPrintsTheSameReportOnSqliteAndPostgres) {
    const char* pg = std::getenv("ZAFREL_PG_URL");
    if (!pg || !*pg) GTEST_SKIP() << "ZAFREL_PG_URL is not set";
    const std::vector<Pedido> pedidos = {Ped(1, "2024-03-01", "2024-03-31", 1), Ped(1, "2024-03-01", "2024-03-31", 0),
                                         Ped(1, "2024-02-01", "2024-03-31", 1),
                                         Ped(1, "2024-03-01", "2024-03-31", 1, true)};
    EscribirCasoOrden(db_);
    const auto enSqlite = Reportes(db_, pedidos);
    const std::string nombre = "zrep_orden_" + std::to_string(::getpid());
    const std::string url = moduletest::CrearBasePostgres(pg, nombre);
    struct Borrar {
        std::string base, nombre;
        ~Borrar() { moduletest::BorrarBasePostgres(base, nombre); }
    } borrar{pg, nombre};
    moduletest::LlenarBase(url);
    EscribirNomina(url);
    EscribirCasoOrden(url);
    const auto enPostgres = Reportes(url, pedidos);
    ASSERT_EQ(enSqlite.size(), enPostgres.size());
    for (size_t i = 0; i < enSqlite.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(enSqlite[i].empty());
        EXPECT_EQ(enSqlite[i], enPostgres[i]);
    }
}

// The concept table holds the same codes for both companies: each amount
// counts once. Written out for one entity, so that the figure can be read.
TEST_F(Transferencias, SharedConceptCodesCountOnceForTheCompany) {
    auto& f = Firmar();
    Preparar(f, Ped(1, "2024-03-01", "2024-03-31", 1));
    f.BtnReporteClick(nullptr);
    ASSERT_TRUE(Dm().CdsPensiones.Locate("OBS_ERVA;ENT_PENS",
                                         rtl::VarArrayOf({rtl::Variant("ENTIDAD   REGIMEN MEDIO   PENSIÓN"),
                                                          rtl::Variant(800003.0)})));
    // Employee 103 in March, accumulated: concept 20 (99) and 40 (16), both "E".
    EXPECT_DOUBLE_EQ(Dm().CdsPensiones.FieldByName("VAL_SERV").AsFloat(), 115.0);
    EXPECT_DOUBLE_EQ(Dm().CdsPensiones.FieldByName("VAL_TRANS").AsFloat(), 300 + 0 + 150 + 0 - 115.0);
    EXPECT_EQ(Dm().CdsPensiones.FieldByName("NOM_PENS").AsString(), "Fondo Tres");
}

// A group text near the column's size still folds the rows of one entity
// into one row, under its whole key with the section word at its end.
TEST_F(Transferencias, LongGroupTextsFoldLikeShortOnes) {
    const std::string largo(240, 'G');
    {
        auto db = appserver::OpenDatabase(db_);
        db->Execute("UPDATE nm_entid SET obs_erva = '" + largo + "' WHERE cod_empr = 1 AND tip_enti = 'AFP'", {});
    }
    auto& f = Firmar();
    Preparar(f, Ped(1, "2024-03-01", "2024-03-31", 1));
    f.BtnReporteClick(nullptr);
    // Entities 1 (employees 101 and 104), 2 and 3 under one group.
    ASSERT_EQ(Dm().CdsPensiones.RecordCount(), 3);
    Dm().CdsPensiones.First();
    const std::string llave = Dm().CdsPensiones.FieldByName("OBS_ERVA").AsString();
    EXPECT_EQ(llave, "ENTIDAD   " + largo + "   PENSIÓN");
    EXPECT_EQ(llave, LlaveEntidad(largo, "PENSIÓN"));
    EXPECT_EQ(Dm().CdsPensiones.FieldByName("ENT_PENS").AsFloat(), 800001.0);
    EXPECT_DOUBLE_EQ(Dm().CdsPensiones.FieldByName("VAL_TRANS").AsFloat(),
                     (100 + 10 + 50 + 5) + (400 + 200) - Dm().CdsPensiones.FieldByName("VAL_SERV").AsFloat());
}

// Keys are kept whole: a group text of the column's full size keeps its
// section word, and two such groups that differ only in their last
// characters stay two headings and two rows, even for one tax identifier.
TEST_F(Transferencias, LongGroupsThatDifferLateStayApart) {
    struct Caso {
        const char* tip;
        double nit;  // entity 1's identifier, given to entity 3 as well
        const char* seccion;
    } casos[] = {{"AFP", 800001, "PENSIÓN"}, {"EPS", 860001, "SALUD"}};
    const std::string comun(245, 'L');
    {
        auto db = appserver::OpenDatabase(db_);
        for (const auto& c : casos) {
            const std::string tip = std::string("tip_enti = '") + c.tip + "' AND cod_empr = 1";
            db->Execute("UPDATE nm_entid SET obs_erva = '" + comun + "AAAAA' WHERE cod_enti = 1 AND " + tip, {});
            db->Execute("UPDATE nm_entid SET obs_erva = '" + comun + "BBBBB', nit_enti = " + std::to_string(c.nit) +
                            " WHERE cod_enti = 3 AND " + tip,
                        {});
        }
    }
    auto& f = Firmar();
    Preparar(f, Ped(1, "2024-03-01", "2024-03-31", 1));
    f.BtnReporteClick(nullptr);
    ASSERT_TRUE(Errores().empty()) << Errores().front();
    for (const auto& c : casos) {
        SCOPED_TRACE(c.tip);
        auto& ds = std::string(c.tip) == "AFP" ? Dm().CdsPensiones : Dm().CdsSalud;
        std::set<std::string> llaves;
        for (const auto& fila : Leer(ds))
            if (fila.nit == c.nit) llaves.insert(fila.llave);
        EXPECT_EQ(llaves, (std::set<std::string>{LlaveEntidad(comun + "AAAAA", c.seccion),
                                                 LlaveEntidad(comun + "BBBBB", c.seccion)}));
        for (const auto& l : llaves) EXPECT_TRUE(l.ends_with(std::string("   ") + c.seccion)) << l;
    }
    // The printed report heads each group on its own.
    auto& rpt = RptZafrelDe(Dm());
    ASSERT_TRUE(rpt.Preparar());
    std::multiset<std::string> encabezados;
    for (const auto& p : rpt.RptZafrelP().Prepared().Pages)
        for (const auto& cmd : p.Commands) {
            if (cmd.Kind != reportengine::CommandKind::Text) continue;
            std::string t;
            for (char ch : cmd.Text)
                if (ch != '\n') t += ch;
            for (const char* fin : {"LAAAAA", "LBBBBB"})
                if (t.find(fin) != std::string::npos) encabezados.insert(t.substr(t.find(fin) + 1));
        }
    EXPECT_EQ(encabezados, (std::multiset<std::string>{"AAAAA   PENSIÓN", "BBBBB   PENSIÓN", "AAAAA   SALUD",
                                                       "BBBBB   SALUD"}));
}

TEST_F(Transferencias, AnEmptySelectionOfThePeriodLeavesBothSetsEmpty) {
    auto& f = Firmar();
    // Cost centre 3 has no self-settlement and no account: nothing in either section.
    {
        auto db = appserver::OpenDatabase(db_);
        db->Execute("UPDATE nm_autol SET cod_ccos = 3 WHERE cod_empl = 106", {});
        db->Execute("DELETE FROM nm_cuent WHERE cod_empr = 1 AND tip_enti = 'AFP'", {});
    }
    Preparar(f, Ped(1, "2024-04-01", "2024-04-30", 1, false, 0, false, 3));
    f.BtnReporteClick(nullptr);
    EXPECT_TRUE(f.gBoRegAFP);
    EXPECT_TRUE(Dm().CdsTblLocal.IsEmpty());
    EXPECT_TRUE(Dm().CdsPensiones.IsEmpty());
    EXPECT_TRUE(Dm().CdsSalud.IsEmpty());
}

TEST_F(Transferencias, ContractsFallbackBindsTheStatusLettersAndTakesThePreviousEntity) {
    auto& f = Firmar();
    for (bool sinPens : {false, true}) {
        Preparar(f, Ped(1, "2024-04-01", "2024-04-30", 1, false, 0, sinPens));
        f.BtnReporteClick(nullptr);
        auto& c = Dm().QryNmContr;
        const char* esperadas[] = {"W", "W", "W"};
        const char* pens[] = {"J", "P", "B"};
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(c.Params()[i + 1].AsString(), sinPens ? pens[i] : esperadas[i]) << i;
        // Employee 105 moved on the second of April: the period starts with the entity before.
        ASSERT_TRUE(Dm().CdsTblLocal.Locate("COD_EMPL", rtl::Variant(105.0)));
        EXPECT_EQ(Dm().CdsTblLocal.FieldByName("ENT_PENS").AsInteger(), 3);
        EXPECT_EQ(Dm().CdsTblLocal.FieldByName("OBS_ERVA").AsString(), "REGIMEN MEDIO");
        // Employee 101 moved on the first day: it already counts as the new entity.
        ASSERT_TRUE(Dm().CdsTblLocal.Locate("COD_EMPL", rtl::Variant(101.0)));
        EXPECT_EQ(Dm().CdsTblLocal.FieldByName("ENT_PENS").AsInteger(), 1);
        EXPECT_EQ(Dm().CdsTblLocal.Locate("COD_EMPL", rtl::Variant(103.0)), !sinPens);
    }
}

TEST_F(Transferencias, AServerErrorInTheCalculationStopsTheRequestBeforeThePreview) {
    auto& f = Firmar();
    Preparar(f, Ped(1, "2024-03-01", "2024-03-31", 1));
    // A selection the sum tables cannot answer: nm_preno and nm_acumu have no such column.
    f.DBQbe1->Vquery(" AND a.sin_nove = 'N' ");
    int vistas = 0;
    Dm().OnMostrarReporte = [&] { ++vistas; };
    EXPECT_THROW(f.BtnReporteClick(nullptr), rtl::EDatabaseError);
    EXPECT_EQ(vistas, 0);
    EXPECT_FALSE(f.ReporteEnCurso());
    EXPECT_TRUE(f.Panel5->isEnabled());
    EXPECT_TRUE(Dm().CdsSalud.IsEmpty());
    // No progress window is left behind.
    for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_EQ(dynamic_cast<TFrmInfoP50*>(w), nullptr);
}

}  // namespace

namespace {

// The signed-on parameters form as the user sees it, kept beside the build.
TEST_F(Transferencias, ScreenshotOfTheParametersForm) {
    auto& f = Firmar();
    f.resize(793, 451);
    f.CmbBoxTabla->setCurrentIndex(1);
    f.ChkTipNomina->setChecked(true);
    vcl::Application().ProcessMessages();
    // The report's panel is laid out inside the form, above the buttons.
    EXPECT_TRUE(f.Panel5->isVisible());
    EXPECT_GT(f.Panel5->height(), 0);
    EXPECT_LT(f.Panel5->mapTo(&f, QPoint(0, 0)).y(), f.BitBtnPrelimin->mapTo(&f, QPoint(0, 0)).y());
    const std::filesystem::path dir = std::filesystem::path(ZAFREL_BUILD_DIR) / "screenshots";
    std::filesystem::create_directories(dir);
    const QString path = QString::fromStdString((dir / "transfer_parameters_form.png").string());
    ASSERT_TRUE(f.grab().save(path));
    EXPECT_GT(std::filesystem::file_size(path.toStdString()), 0u);
}

}  // namespace

namespace {

// What the request asks of the server: one entity look-up per run of rows of
// one entity, one sum per concept for each row with a services sum, and
// nothing of the data source that was not chosen.
TEST_F(Transferencias, RequestAsksTheServerOncePerEntityRunAndPerConcept) {
    // The server keeps logging until the unload after the test: the lines
    // live as long as it does.
    auto lineas = std::make_shared<std::vector<std::string>>();
    auto& trazas = *lineas;
    appserver::ServiceSettings s;
    s.Clock = moduletest::RelojFijo;
    s.TraceMode = true;
    s.Log = [lineas](const std::string& l) { lineas->push_back(l); };
    appserver::SetLocalServiceSettings(s);
    auto& f = Firmar();
    Preparar(f, Ped(1, "2024-03-01", "2024-03-31", 1));
    trazas.clear();
    f.BtnReporteClick(nullptr);
    auto cuenta = [&](const std::string& proveedor) {
        return std::count_if(trazas.begin(), trazas.end(),
                             [&](const std::string& l) { return l.ends_with("rows " + proveedor); });
    };
    // Pension rows by group and entity: 1, 1, 2, 2, 3; health: 1, 1, 1, 2, 2, 3 in their order.
    EXPECT_EQ(cuenta("DtsPEntidPension"), 3);
    EXPECT_EQ(cuenta("DtsPNmAutol"), 1);
    // Employees 101 to 104 have news "N": 13 pension and 4 health concepts each.
    EXPECT_EQ(cuenta("DtsPAcumuspP"), 4 * 13);
    EXPECT_EQ(cuenta("DtsPAcumuspS"), 4 * 4);
    EXPECT_EQ(cuenta("DtsPPrenospP"), 0);
    EXPECT_EQ(cuenta("DtsPPrenospS"), 0);
    EXPECT_EQ(cuenta("DtsPNmContr"), 0);
}

}  // namespace

namespace {

// Values that are no whole numbers stop the request with the conversion
// error where they are read; the preview does not open.
TEST_F(Transferencias, ValuesThatAreNoNumbersStopTheRequest) {
    {
        auto db = appserver::OpenDatabase(db_);
        db->Execute("UPDATE nm_cuent SET ant_enti = 'X3' WHERE cod_empl = 105 AND tip_enti = 'AFP'", {});
    }
    auto& f = Firmar();
    struct Caso {
        const char* nombre;
        Pedido pedido;
        const char* clase;  // the class box's text, when the exclusion is ticked
        bool textoPuesto;   // the pension text was set before the failure
    } casos[] = {
        {"class code with letters", Ped(1, "2024-03-01", "2024-03-31", 1, false, 1), "1a", true},
        {"previous entity with letters", Ped(1, "2024-04-01", "2024-04-30", 1), nullptr, false},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        Preparar(f, c.pedido);
        if (c.clase) f.Edtcodtnom->setText(c.clase);
        int vistas = 0;
        Dm().OnMostrarReporte = [&] { ++vistas; };
        EXPECT_THROW(f.BtnReporteClick(nullptr), rtl::EConvertError);
        EXPECT_EQ(vistas, 0);
        EXPECT_FALSE(Dm().QryNmAutol.Active());
        if (c.textoPuesto) {
            EXPECT_NE(Dm().QryNmAutol.CommandText().find(":COD_TNOM"), std::string::npos);
        }
        EXPECT_FALSE(f.ReporteEnCurso());
    }
}

}  // namespace

namespace {

// The entity of a pension row: found for the company with branch 0, empty
// when the row names none or one the company lacks; the company name field
// is never set.
TEST_F(Transferencias, PensionRowsLookTheirEntityUp) {
    {
        auto db = appserver::OpenDatabase(db_);
        db->Execute("UPDATE nm_autol SET ent_pens = NULL WHERE cod_empl = 105", {});
    }
    Firmar();
    auto& q = Dm().QryNmAutol;
    q.Close();
    q.SQL().Clear();
    q.SetCommandText(
        "select a.cod_empr, a.ent_pens, a.cod_empl, a.cop_patr, a.cop_paar, a.cop_empl, a.nro_cont, '' obs_erva, "
        "a.var_fsps, a.sin_nove, a.fec_proc from nm_autol a where a.cod_empr = 1 and a.cod_empl in (101, 105, 106) and "
        "a.fec_proc >= :pfecdesd and a.fec_proc <= :pfechast order by a.cod_empl");
    q.ParamByName("pfecdesd").SetAsDateTime(rtl::EncodeDate(2024, 3, 1));
    q.ParamByName("pfechast").SetAsDateTime(rtl::EncodeDate(2024, 3, 31));
    q.Open();
    struct Esperado {
        double empl;
        bool hallada;
        double nit;
        const char* nombre;
    } esperados[] = {{101, true, 800001, "Fondo Uno"}, {105, false, 0, ""}, {106, false, 0, ""}};
    ASSERT_EQ(q.RecordCount(), 3);
    for (const auto& e : esperados) {
        ASSERT_FALSE(q.Eof());
        EXPECT_EQ(q.FieldByName("cod_empl").AsFloat(), e.empl);
        EXPECT_EQ(!q.FieldByName("DtfNitEntidad").IsNull(), e.hallada) << e.empl;
        EXPECT_EQ(q.FieldByName("DtfNitEntidad").AsFloat(), e.nit) << e.empl;
        EXPECT_EQ(q.FieldByName("DtfNmbEntidad").AsString(), e.nombre) << e.empl;
        EXPECT_TRUE(q.FieldByName("DtfNmbEmpresa").IsNull());
        q.Next();
    }
}

}  // namespace

namespace {

// The progress window's stop button changes its texts only: the pass still
// works through every row.
TEST_F(Transferencias, StopButtonDoesNotShortenAPass) {
    auto& f = Firmar();
    const Pedido p = Ped(1, "2024-03-01", "2024-03-31", 1);
    Preparar(f, p);
    int pulsados = 0;
    for (data::TDataSet* ds : std::initializer_list<data::TDataSet*>{&Dm().QryNmAutol, &Dm().QryNmAutolS}) {
        auto original = ds->OnCalcFields;
        ds->OnCalcFields = [original, &pulsados](data::TDataSet& d) {
            original(d);
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* v = dynamic_cast<TFrmInfoP50*>(w); v && v->isVisible() && v->ContinuarProceso()) {
                    v->BDetenerProceso->click();
                    ++pulsados;
                }
        };
    }
    f.BtnReporteClick(nullptr);
    EXPECT_EQ(pulsados, 2);  // once in each pass
    Comparar(Leer(Dm().CdsPensiones), PensionEsperada(p), "pension");
    Comparar(Leer(Dm().CdsSalud), SaludEsperada(p), "health");
}

}  // namespace
