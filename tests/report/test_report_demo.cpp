// The transfer report as a user runs it on the demo data: the database made
// by the demo's own generator (two companies, 40 employees, three months
// ending March 2024), the sign-on as the demo administrator through the
// exported entry points, the last month's period, a data source, the
// selection of every row of the company, the request, and the work sets
// against a reckoning made with plain SQL over the same file; then the
// prepared report as a PDF.
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QTimer>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <tuple>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include "ModuleFixture.h"
#include "appserver/Database.h"
#include "appserver/DemoLogo.h"
#include "appserver/Seed.h"
#include "report/CZafrel.h"
#include "platform/reportengine/PreviewWindow.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"
#include "platform/suite/VZDBQbe.h"
#include "platform/suite/VzCmbCodigo.h"
#include "report/DZafrel.h"
#include "report/RptZafrel.h"
#include "report/UZafrel.h"

using namespace zafrel;

namespace {

constexpr const char* kClaveDemo = "clave-demo-e2e";
constexpr int kUltimoAnio = 2024, kUltimoMes = 3;

// A morning of the last seeded month: the module's clock in these tests.
rtl::TDateTime Hoy() { return rtl::EncodeDate(kUltimoAnio, kUltimoMes, 15) + rtl::EncodeTime(10, 20, 0, 0); }

// One work-set row as the reckoning or the module has it.
struct Fila {
    double servicios = 0;
    std::optional<double> transferencia;
    std::string nombre;
};
using Hoja = std::map<std::pair<std::string, double>, Fila>;  // (entity key, tax identifier)

std::string Txt(const rtl::Variant& v) { return v.IsNull() ? std::string() : v.AsString(); }
double Num(const rtl::Variant& v) { return v.IsNull() ? 0.0 : v.AsDouble(); }

// The reckoning: straight from the tables, without the module's code.
class Cuenta {
public:
    Cuenta(const std::string& url, int empresa, bool prenomina)
        : db_(appserver::OpenDatabase(url)), empresa_(empresa), prenomina_(prenomina) {
        char d[16], h[16];
        std::snprintf(d, sizeof d, "%04d-%02d-01", kUltimoAnio, kUltimoMes);
        std::snprintf(h, sizeof h, "%04d-%02d-31", kUltimoAnio, kUltimoMes);
        desde_ = d;
        hasta_ = std::string(h) + " 23:59:59";
        LeerSumas();
    }

    Hoja Pension() {
        const auto conceptos = Conceptos(true);
        auto filas = Q("SELECT a.cod_empl, a.nro_cont, a.cop_patr, a.cop_paar, a.cop_empl, a.var_fsps, a.sin_nove, "
                       "b.obs_erva, b.nit_enti, b.nom_enti FROM nm_autol a "
                       "JOIN nm_entid b ON b.cod_empr = a.cod_empr AND b.cod_enti = a.ent_pens AND b.tip_enti = 'AFP' "
                       "AND b.cod_sucu = 0 "
                       "JOIN nm_contr c ON c.cod_empr = a.cod_empr AND c.cod_empl = a.cod_empl AND c.nro_cont = a.nro_cont "
                       "WHERE a.cod_empr = " + std::to_string(empresa_) + " AND a.fec_proc >= '" + desde_ +
                       "' AND a.fec_proc <= '" + hasta_ + "'");
        Hoja hoja;
        std::set<std::pair<double, std::string>> sumados;
        for (const auto& r : filas) {
            const double empl = Num(r[0]);
            const std::string cont = Txt(r[1]);
            double serv = 0;
            if (Txt(r[6]) == "N" && sumados.insert({empl, cont}).second) serv = Servicios(conceptos, empl, cont, true);
            const double aportes = Num(r[2]) + Num(r[3]) + Num(r[4]) + Num(r[5]);
            Sumar(hoja, "ENTIDAD   " + Txt(r[7]) + "   PENSIÓN", Num(r[8]), Txt(r[9]), serv,
                  prenomina_ ? std::nullopt : std::optional<double>(aportes - serv));
        }
        return hoja;
    }

    Hoja Salud() {
        const auto conceptos = Conceptos(false);
        const std::string e = std::to_string(empresa_);
        // Pre-payroll hides the transfers: the health accounts of the
        // company's contracts, whatever the period.
        const std::string sql =
            prenomina_
                ? "SELECT c.cod_empl, c.nro_cont, 0, 0, 'N', b.obs_erva, b.nit_enti, b.nom_enti FROM nm_cuent a "
                  "JOIN nm_entid b ON b.cod_empr = a.cod_empr AND b.cod_enti = a.cod_enti AND b.tip_enti = a.tip_enti "
                  "AND b.cod_sucu = 0 "
                  "JOIN nm_contr c ON c.cod_empr = a.cod_empr AND c.cod_empl = a.cod_empl AND c.nro_cont = a.nro_cont "
                  "WHERE a.tip_enti = 'EPS' AND a.cod_empr = " + e
                : "SELECT a.cod_empl, a.nro_cont, a.csa_empl, a.csa_patr, a.sin_nove, b.obs_erva, b.nit_enti, "
                  "b.nom_enti FROM nm_autol a "
                  "JOIN nm_entid b ON b.cod_empr = a.cod_empr AND b.cod_enti = a.ent_salu AND b.tip_enti = 'EPS' "
                  "AND b.cod_sucu = 0 "
                  "JOIN nm_contr c ON c.cod_empr = a.cod_empr AND c.cod_empl = a.cod_empl AND c.nro_cont = a.nro_cont "
                  "WHERE a.cod_empr = " + e + " AND a.fec_proc >= '" + desde_ + "' AND a.fec_proc <= '" + hasta_ + "'";
        Hoja hoja;
        std::set<std::pair<double, std::string>> sumados;
        for (const auto& r : Q(sql)) {
            const double empl = Num(r[0]);
            const std::string cont = Txt(r[1]);
            double serv = 0;
            if (Txt(r[4]) == "N" && sumados.insert({empl, cont}).second) serv = Servicios(conceptos, empl, cont, false);
            Sumar(hoja, "ENTIDAD   " + Txt(r[5]) + "   SALUD", Num(r[6]), Txt(r[7]), serv,
                  prenomina_ ? std::nullopt : std::optional<double>(Num(r[2]) + Num(r[3]) - serv));
        }
        return hoja;
    }

    int FilasSalud() {
        return static_cast<int>(
            Q(prenomina_ ? "SELECT 1 FROM nm_cuent a JOIN nm_entid b ON b.cod_empr = a.cod_empr AND b.cod_enti = "
                           "a.cod_enti AND b.tip_enti = a.tip_enti AND b.cod_sucu = 0 JOIN nm_contr c ON c.cod_empr = "
                           "a.cod_empr AND c.cod_empl = a.cod_empl AND c.nro_cont = a.nro_cont WHERE a.tip_enti = 'EPS' "
                           "AND a.cod_empr = " + std::to_string(empresa_)
                         : "SELECT 1 FROM nm_autol a JOIN nm_entid b ON b.cod_empr = a.cod_empr AND b.cod_enti = "
                           "a.ent_salu AND b.tip_enti = 'EPS' AND b.cod_sucu = 0 WHERE a.cod_empr = " +
                               std::to_string(empresa_) + " AND a.fec_proc >= '" + desde_ + "' AND a.fec_proc <= '" +
                               hasta_ + "'")
                .size());
    }

private:
    std::vector<std::vector<rtl::Variant>> Q(const std::string& sql) { return db_->Query(sql, {}).Rows; }

    // The company's concept list: code and type letter, in the report's order.
    std::vector<std::pair<int, std::string>> Conceptos(bool pension) {
        const std::string e = std::to_string(empresa_);
        auto concepto = [&](const std::string& columna) {
            auto r = Q("SELECT p." + columna + ", c.con_reaj, c.dia_cont, c.tip_conc FROM nm_parco p JOIN nm_conce c "
                       "ON c.cod_empr = p.cod_empr AND c.cod_conc = p." + columna + " WHERE p.cod_empr = " + e);
            return r.at(0);
        };
        auto unico = [&](const std::string& sql) { return static_cast<int>(Num(Q(sql).at(0).at(0))); };
        std::vector<std::pair<int, std::string>> l;
        if (!pension) {
            auto s = concepto("cod_salu");
            l = {{int(Num(s[0])), Txt(s[3])}, {int(Num(s[1])), "E"}, {int(Num(s[2])), "I"},
                 {unico("SELECT cod_upce FROM nm_parss WHERE cod_empr = " + e), "E"}};
        } else {
            for (const char* c : {"cod_pens", "cod_volu", "cod_fons", "cod_cscg"}) {
                auto r = concepto(c);
                l.push_back({int(Num(r[0])), "E"});
                l.push_back({int(Num(r[1])), "E"});
                l.push_back({int(Num(r[2])), "I"});
            }
            l.push_back({unico("SELECT cod_subp FROM nm_eparc WHERE cod_empr = " + e), "E"});
        }
        return l;
    }

    // The period's sums per employee, contract and concept of the chosen
    // table, for the concepts the company has.
    void LeerSumas() {
        const std::string tabla = prenomina_ ? "nm_preno" : "nm_acumu";
        for (const auto& r : Q("SELECT a.cod_empl, a.nro_cont, a.cod_conc, sum(a.val_acum), "
                               "EXISTS (SELECT 1 FROM nm_conce c WHERE c.cod_empr = a.cod_empr AND c.cod_conc = a.cod_conc) "
                               "FROM " + tabla + " a WHERE a.cod_empr = " + std::to_string(empresa_) +
                               " AND a.fec_acum >= '" + desde_ + "' AND a.fec_acum <= '" + hasta_ +
                               "' GROUP BY a.cod_empl, a.nro_cont, a.cod_conc"))
            sumas_[{Num(r[0]), Txt(r[1]), int(Num(r[2]))}] = {Num(r[3]), Num(r[4]) != 0};
    }

    // Pension counts positive sums of concepts the company has; health every sum.
    double Servicios(const std::vector<std::pair<int, std::string>>& conceptos, double empl, const std::string& cont,
                     bool pension) {
        double total = 0;
        for (const auto& [codigo, letra] : conceptos) {
            auto it = sumas_.find({empl, cont, codigo});
            if (it == sumas_.end()) continue;
            const auto [suma, conocido] = it->second;
            if (pension && (!conocido || !(suma > 0))) continue;
            total += letra == "E" ? suma : -suma;
        }
        return total;
    }

    static void Sumar(Hoja& hoja, const std::string& llave, double nit, const std::string& nombre, double serv,
                      std::optional<double> tran) {
        auto [it, nueva] = hoja.try_emplace({llave, nit}, Fila{serv, tran, nombre});
        if (nueva) return;
        it->second.servicios += serv;
        if (tran) it->second.transferencia = it->second.transferencia.value_or(0) + *tran;
    }

    std::unique_ptr<appserver::DbConnection> db_;
    int empresa_;
    bool prenomina_;
    std::string desde_, hasta_;
    std::map<std::tuple<double, std::string, int>, std::pair<double, bool>> sumas_;
};

Hoja Leer(data::TClientDataSet& ds) {
    Hoja h;
    for (ds.First(); !ds.Eof(); ds.Next()) {
        Fila f{ds.FieldByName("VAL_SERV").AsFloat(), std::nullopt, ds.FieldByName("NOM_PENS").AsString()};
        if (!ds.FieldByName("VAL_TRANS").IsNull()) f.transferencia = ds.FieldByName("VAL_TRANS").AsFloat();
        const bool nueva =
            h.try_emplace({ds.FieldByName("OBS_ERVA").AsString(), ds.FieldByName("ENT_PENS").AsFloat()}, f).second;
        EXPECT_TRUE(nueva) << "a work-set row twice: " << ds.FieldByName("OBS_ERVA").AsString();
    }
    return h;
}

void Comparar(const Hoja& hecha, const Hoja& esperada, const char* seccion) {
    ASSERT_EQ(hecha.size(), esperada.size()) << seccion;
    for (const auto& [clave, e] : esperada) {
        SCOPED_TRACE(std::string(seccion) + ": " + clave.first + " " + rtl::FloatToStr(clave.second));
        auto it = hecha.find(clave);
        ASSERT_NE(it, hecha.end());
        const Fila& h = it->second;
        EXPECT_EQ(h.nombre, e.nombre);
        EXPECT_NEAR(h.servicios, e.servicios, 1e-6 * std::max(1.0, std::fabs(e.servicios)));
        ASSERT_EQ(h.transferencia.has_value(), e.transferencia.has_value());
        if (e.transferencia) {
            EXPECT_NEAR(*h.transferencia, *e.transferencia, 1e-6 * std::max(1.0, std::fabs(*e.transferencia)));
        }
    }
}

std::string Herramienta(const QString& programa, const QStringList& args) {
    QProcess p;
    p.start(programa, args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return "<" + programa.toStdString() + " failed: " + p.readAllStandardError().toStdString() + ">";
    return QString::fromUtf8(p.readAllStandardOutput()).toStdString();
}

// The net amount as the report computes it: positive services and positive
// transfers of both sections.
double Neto(const Hoja& pension, const Hoja& salud) {
    double n = 0;
    for (const Hoja* h : {&pension, &salud})
        for (const auto& [k, f] : *h) n += std::max(0.0, f.servicios) + std::max(0.0, f.transferencia.value_or(0));
    return n;
}

class Demo : public moduletest::ModuloTest {
protected:
    bool LlenaBase() const override { return false; }

    void SetUp() override {
        ModuloTest::SetUp();
        rtl::SetClock(&Hoy);
        appserver::ServiceSettings s;
        s.DatabaseUrl = db_;
        s.Clock = moduletest::RelojFijo;
        appserver::Service svc(s);
        appserver::SeedOptions o;
        o.Seed = 1;
        o.Companies = 2;
        o.Employees = 40;
        o.Months = 3;
        o.LastYear = kUltimoAnio;
        o.LastMonth = kUltimoMes;
        o.AdminKey = kClaveDemo;
        o.ConsultKey = kClaveDemo;
        o.Strength = appserver::HashStrength::Minimal;
        const auto informe = appserver::SeedDatabase(svc, o);
        ASSERT_GT(informe.Rows, 0);
    }
    void TearDown() override {
        ModuloTest::TearDown();
        rtl::SetClock(nullptr);
    }

    // Signs on as the demo administrator (type A, company 1) and sets the
    // form for the last month, the data source and every row of the company.
    TFrmZafrel& Preparar(int origen, int empresa = 1) {
        Cargar("admin", kClaveDemo, "1ASSSSS");
        EXPECT_NE(FrmZafrel, nullptr);
        EXPECT_TRUE(Errores().empty()) << Errores().front();
        TFrmZafrel& f = *FrmZafrel;
        if (empresa != 1) f.cmbEmpresa->UserSelect(empresa - 1);
        EXPECT_EQ(vcl::Application().Tag, empresa);
        f.EdtFecDesd->setText(QString::fromStdString(rtl::DateToStr(rtl::EncodeDate(kUltimoAnio, kUltimoMes, 1))));
        f.EdtFecHast->setText(QString::fromStdString(rtl::DateToStr(rtl::EncodeDate(kUltimoAnio, kUltimoMes, 31))));
        f.CmbBoxTabla->setCurrentIndex(origen);
        f.CmbBoxTablaChange(f.CmbBoxTabla);
        suite::QbeRequest r;
        r.AllRows = true;
        f.DBQbe1->ApplySelection(r);
        EXPECT_NE(DtmZafrel->QryNulo.CommandText().find("a.cod_empr = " + std::to_string(empresa)), std::string::npos)
            << DtmZafrel->QryNulo.CommandText();
        return f;
    }
};

struct CasoDemo {
    const char* nombre;
    int origen;  // 0 pre-payroll, 1 accumulated
    int empresa;
    const char* nombreEmpresa;
};

class DemoOrigen : public Demo, public ::testing::WithParamInterface<CasoDemo> {};

TEST_P(DemoOrigen, WorkSetsMatchTheTablesAndThePdfShowsThem) {
    const CasoDemo& caso = GetParam();
    const bool prenomina = caso.origen == 0;
    TFrmZafrel& f = Preparar(caso.origen, caso.empresa);
    EXPECT_EQ(f.ChkMostTranf->isChecked(), prenomina);
    f.BtnReporteClick(nullptr);
    ASSERT_TRUE(Errores().empty()) << Errores().front();
    // The last month has self-settlement rows: no contracts fallback.
    EXPECT_FALSE(f.gBoRegAFP);
    EXPECT_EQ(f.gBoRegEPS, prenomina);

    Cuenta cuenta(db_, caso.empresa, prenomina);
    const Hoja pension = cuenta.Pension(), salud = cuenta.Salud();
    ASSERT_GE(pension.size(), 3u);
    ASSERT_GE(salud.size(), 3u);
    Comparar(Leer(DtmZafrel->CdsPensiones), pension, "pension");
    Comparar(Leer(DtmZafrel->CdsSalud), salud, "health");
    EXPECT_EQ(DtmZafrel->QryNmAutolS.RecordCount(), cuenta.FilasSalud());

    TRptZafrel& rpt = RptZafrelDe(*DtmZafrel);
    ASSERT_NE(rpt.VistaPrevia(), nullptr);
    const std::string path = std::string(ZAFREL_BUILD_DIR) + "/demo-report" + (prenomina ? "-prenomina" : "") +
                             (caso.empresa != 1 ? "-empresa" + std::to_string(caso.empresa) : "") + ".pdf";
    QFile::remove(QString::fromStdString(path));
    rpt.ExportarPdf(path);
    const std::string texto = Herramienta("pdftotext", {"-layout", QString::fromStdString(path), "-"});
    for (const Hoja* h : {&pension, &salud})
        for (const auto& [k, fila] : *h) EXPECT_NE(texto.find(fila.nombre), std::string::npos) << fila.nombre;
    for (const char* t : {caso.nombreEmpresa, "Del 01/03/2024 al 31/03/2024", "Usuario: admin", "Fecha: 15/03/2024",
                          "Hora: 10:20:00"})
        EXPECT_NE(texto.find(t), std::string::npos) << t << "\n" << texto;
    // The company's logo prints at print resolution (about 300 dots per
    // inch in its 40 x 25 mm box), not as a blurred test pattern.
    const std::string imagenes = Herramienta("pdfimages", {"-list", QString::fromStdString(path)});
    std::istringstream lineas(imagenes);
    std::string linea;
    bool logo = false;
    while (std::getline(lineas, linea)) {
        std::istringstream campos(linea);
        std::string pagina, num, tipo, ancho, alto, color, comp, bpc, enc, interp, obj, id, xppi;
        if (!(campos >> pagina >> num >> tipo >> ancho >> alto >> color >> comp >> bpc >> enc >> interp >> obj >> id >> xppi))
            continue;
        if (pagina != "1" || tipo != "image") continue;
        logo = true;
        EXPECT_EQ(ancho, std::to_string(appserver::kLogoWidth)) << linea;
        EXPECT_EQ(alto, std::to_string(appserver::kLogoHeight)) << linea;
        EXPECT_GE(std::atoi(xppi.c_str()), 280) << linea;
    }
    EXPECT_TRUE(logo) << imagenes;
    const size_t neto = texto.find("Neto a Pagar");
    ASSERT_NE(neto, std::string::npos) << texto;
    const std::string lineaNeto = texto.substr(neto, texto.find('\n', neto) - neto);
    const double n = Neto(pension, salud);
    EXPECT_NE(lineaNeto.find(rtl::FormatFloat("#,###.", n)), std::string::npos) << lineaNeto << " / " << n;
    rpt.VistaPrevia()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

INSTANTIATE_TEST_SUITE_P(Demo, DemoOrigen,
                         ::testing::Values(CasoDemo{"Acumulados", 1, 1, "Industrias Andinas S.A."},
                                           CasoDemo{"Prenomina", 0, 1, "Industrias Andinas S.A."},
                                           // The second company shares concept codes, employee codes
                                           // and contract numbers with the first.
                                           CasoDemo{"SecondCompanyAcumulados", 1, 2, "Comercializadora del Valle Ltda."}),
                         [](const auto& i) { return std::string(i.param.nombre); });

}  // namespace

namespace {

// The host's close can arrive while a request runs: its progress windows let
// pending messages through once per row. The unload then frees nothing under
// the running request; the request stops and the unload completes as it
// unwinds, so the form and the data module are gone once the event loop
// passes again and the session's exit is logged.
struct CasoDescarga {
    const char* nombre;
    int fila;  // the pension row whose move lets the unload in; 0: before the first
};

class DescargaEnCurso : public Demo, public ::testing::WithParamInterface<CasoDescarga> {};

TEST_P(DescargaEnCurso, TheUnloadCompletesAfterTheRequestUnwinds) {
    TFrmZafrel& f = Preparar(1);
    QPointer<TDtmZafrel> modulo = DtmZafrel;
    QPointer<TFrmZafrel> forma = FrmZafrel;
    ASSERT_TRUE(Salidas().empty());
    int descargas = 0;
    auto descargar = [&] {
        ++descargas;
        VOpUnLoadDll();
        // Nothing is freed under the running request.
        EXPECT_FALSE(modulo.isNull());
        EXPECT_EQ(DtmZafrel, modulo.data());
        EXPECT_EQ(FrmZafrel, forma.data());
        EXPECT_TRUE(DescargaPendiente());
    };
    int filas = 0;
    int sumasTrasDescarga = 0;
    if (GetParam().fila == 0) {
        QTimer::singleShot(0, descargar);
    } else {
        auto original = DtmZafrel->QryNmAutol.OnCalcFields;
        DtmZafrel->QryNmAutol.OnCalcFields = [&, original](data::TDataSet& d) {
            original(d);
            if (++filas == GetParam().fila) QTimer::singleShot(0, descargar);
        };
    }
    DtmZafrel->QryAcumuspP.AfterOpen = [&](data::TDataSet&) { sumasTrasDescarga += descargas; };
    DtmZafrel->OnMostrarReporte = [] { ADD_FAILURE() << "the preview of a request stopped by the unload"; };
    f.BitBtnPrelimin->click();
    EXPECT_EQ(descargas, 1);
    // The request stopped at its next step: no sum was asked after the unload.
    EXPECT_EQ(sumasTrasDescarga, 0);
    EXPECT_TRUE(Errores().empty()) << Errores().front();
    EXPECT_FALSE(DescargaPendiente());
    EXPECT_EQ(FrmZafrel, nullptr);
    EXPECT_EQ(DtmZafrel, nullptr);
    ASSERT_EQ(Salidas().size(), 1u);
    EXPECT_EQ(Salidas()[0].usuario, "admin");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(modulo.isNull());
    EXPECT_TRUE(forma.isNull());
    // A later unload, as the host's own after its event loop, finds nothing to do.
    VOpUnLoadDll();
    EXPECT_EQ(Salidas().size(), 1u);
}

// A new load can come before the event loop frees the objects of an unload
// that completed as a request unwound: freeing the old form later must not
// take the connection away from the new load's data module, nor the
// application's error and hint events from the new form.
TEST_F(Demo, TheFormFreedAfterANewLoadLeavesTheNewLoadAlone) {
    TFrmZafrel& f = Preparar(1);
    QPointer<TFrmZafrel> vieja = FrmZafrel;
    QTimer::singleShot(0, [] { VOpUnLoadDll(); });
    DtmZafrel->OnMostrarReporte = [] { ADD_FAILURE() << "the preview of a request stopped by the unload"; };
    f.BitBtnPrelimin->click();
    ASSERT_EQ(FrmZafrel, nullptr);
    ASSERT_FALSE(vieja.isNull());
    TFrmZafrel& nueva = Preparar(1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(vieja.isNull());
    ASSERT_EQ(FrmZafrel, &nueva);
    for (data::SClientDataSet* ds : DtmZafrel->DatasetsRemotos())
        EXPECT_EQ(ds->RemoteServer, nueva.DCOMCnction) << ds->Name;
    int vistas = 0;
    DtmZafrel->OnMostrarReporte = [&] { ++vistas; };
    nueva.BitBtnPrelimin->click();
    EXPECT_EQ(vistas, 1);
    EXPECT_TRUE(Errores().empty()) << Errores().front();
    EXPECT_FALSE(DtmZafrel->CdsPensiones.IsEmpty());
    // The new form still handles the application's errors.
    nueva.EdtFecDesd->clear();
    nueva.BitBtnPrelimin->click();
    const auto errores = Errores();
    ASSERT_EQ(errores.size(), 1u);
    EXPECT_NE(errores[0].find(kMsgSinFechaDesde), std::string::npos) << errores[0];
}

INSTANTIATE_TEST_SUITE_P(Demo, DescargaEnCurso,
                         ::testing::Values(CasoDescarga{"AtTheFirstRow", 0}, CasoDescarga{"InTheMiddleOfThePension", 5}),
                         [](const auto& i) { return std::string(i.param.nombre); });

}  // namespace

namespace {

// A load that arrives while a request runs would replace the objects the
// request works on: it is refused with a message, the running form's handle
// comes back and the request ends as usual.
TEST_F(Demo, ALoadDuringTheRequestLeavesTheRunningObjectsAlone) {
    TFrmZafrel& f = Preparar(1);
    TDtmZafrel* modulo = DtmZafrel;
    const uint32_t handle = f.Handle();
    int cargas = 0, vistas = 0;
    QTimer::singleShot(0, [&] {
        ++cargas;
        EXPECT_EQ(Cargar("admin", kClaveDemo, "1ASSSSS"), handle);
        EXPECT_EQ(FrmZafrel, &f);
        EXPECT_EQ(DtmZafrel, modulo);
    });
    DtmZafrel->OnMostrarReporte = [&] { ++vistas; };
    f.BitBtnPrelimin->click();
    EXPECT_EQ(cargas, 1);
    EXPECT_EQ(vistas, 1);
    const auto errores = Errores();
    ASSERT_EQ(errores.size(), 1u);
    EXPECT_NE(errores[0].find("no se puede cargar de nuevo"), std::string::npos) << errores[0];
    EXPECT_FALSE(DtmZafrel->CdsPensiones.IsEmpty());
}

}  // namespace
