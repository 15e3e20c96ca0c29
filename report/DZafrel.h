#pragma once
// The transfer report's data module: every remote dataset that the report
// sends to the application server, the concept lists and work sets held in
// memory, the entity look-ups of the report rows, and the pension and health
// calculations that fill the work sets. The load creates it first and frees
// it last; the parameters form reaches it through DtmZafrel.
#include <functional>
#include <set>
#include <tuple>
#include <string>
#include <utility>
#include <vector>

#include <QObject>

#include "platform/data/ClientDataSet.h"
#include "platform/data/SClientDataSet.h"
#include "platform/rtl/DateTime.h"

namespace remote {
class TSDCOMConnection;
}

namespace zafrel {

// Texts of the report that the calculations and their tests share.
inline constexpr const char* kMsgCalculoPension =
    "Generación Información Reporte de Transferencias Cálculo Pensión ...";
inline constexpr const char* kMsgCalculoSalud = "Generación Información Reporte de Transferencias Cálculo Salud ...";

// The sum texts of the services; each is followed directly by the user's
// selection conditions. The concept table is joined on the company too:
// companies share concept codes, and a join on the code alone would count
// every amount once per company that has that code.
inline constexpr const char* kSumaPrenoPension =
    "select sum(a.val_acum)serper  from nm_preno a, nm_parco b, nm_conce c where a.cod_empr = b.cod_empr and "
    "      a.cod_empr = c.cod_empr and       a.cod_conc = c.cod_conc and        a.cod_conc = :pcodconc  and "
    "      a.cod_empr = :pcodempr  and       a.cod_empl = :pcodempl  and       a.nro_cont = :pnrocont  and "
    "      a.fec_acum >=:pfecdesd  and       a.fec_acum <= :pfechast     and ";
inline constexpr const char* kSumaAcumuPension =
    "select sum(a.val_acum)serper   from nm_acumu a, nm_parco b,nm_conce c  where a.cod_empr = b.cod_empr and "
    "      a.cod_empr = c.cod_empr and       a.cod_conc = c.cod_conc and       a.cod_conc = :pcodconc  and "
    "      a.cod_empr = :pcodempr  and       a.cod_empl = :pcodempl  and       a.nro_cont = :pnrocont  and "
    "      a.fec_acum >= :pfecdesd and       a.fec_acum <= :pfechast     and ";
inline constexpr const char* kSumaPrenoSalud =
    "select sum(a.val_acum)serper   from nm_preno a, nm_parco b where a.cod_empr = b.cod_empr and       a.cod_conc = "
    ":pcodconc  and       a.cod_empr = :pcodempr and       a.cod_empl = :pcodempl and       a.nro_cont = :pnrocont "
    "and       a.fec_acum >= :pfecdesd and       a.fec_acum <= :pfechast and ";
inline constexpr const char* kSumaAcumuSalud =
    "select sum(a.val_acum)serper   from nm_acumu a, nm_parco b where a.cod_empr = b.cod_empr and       a.cod_conc = "
    ":pcodconc  and       a.cod_empr = :pcodempr and        a.cod_empl = :pcodempl and        a.nro_cont = "
    ":pnrocont and        a.fec_acum >= :pfecdesd and       a.fec_acum <= :pfechast and ";

class TDtmZafrel : public QObject {
    Q_OBJECT
public:
    explicit TDtmZafrel(QObject* owner);
    ~TDtmZafrel() override;

    // The remote datasets name the parameters form's connection, which does
    // not exist yet when the data module is created: the form attaches it
    // as soon as it is built, before any dataset opens.
    void AsignarConexion(remote::TSDCOMConnection* conexion);

    // ---- public methods -------------------------------------------------
    void CalculosPension();
    void CalculosSalud();
    // Appends one concept to the health list ("S") or the pension list ("P").
    void InsertaCdsActConc(const std::string& tip_enti, int32_t cod_conce, const std::string& tip_conc);

    // The preview of the report, the last step of a report request: runs
    // OnMostrarReporte (so that the request's order can be followed), then
    // prepares the report RptZafrelP anew and opens its preview (RptZafrel.h).
    void MostrarReporte();
    std::function<void()> OnMostrarReporte;

    // ---- published handlers ---------------------------------------------
    void QryNmAutolCalcFields(data::TDataSet& DataSet);
    void QryNmAutolSCalcFields(data::TDataSet& DataSet);

    // ---- public fields ----------------------------------------------------
    long double gExValServ = 0;
    long double gExtTrans = 0, gExTotal = 0, gExSubToSP = 0, gExSubToT = 0, gExSubTotal = 0, gExGToSP = 0,
                gExGtoT = 0, gExGTotal = 0;
    bool gBoNoData = false;

    // ---- remote datasets, in the resource's order --------------------------
    data::SClientDataSet QryNmAutol{"QryNmAutol"};
    data::SClientDataSet QryEntidPension{"QryEntidPension"};
    data::SClientDataSet QryAcumuspP{"QryAcumuspP"};
    data::SClientDataSet QryPrenospP{"QryPrenospP"};
    data::SClientDataSet QryAcumuspS{"QryAcumuspS"};
    data::SClientDataSet QryPrenospS{"QryPrenospS"};
    data::SClientDataSet QryEntidSalud{"QryEntidSalud"};
    data::SClientDataSet QryNmAutolS{"QryNmAutolS"};
    data::SClientDataSet QryNulo{"QryNulo"};
    data::SClientDataSet QryNmContr{"QryNmContr"};
    data::SClientDataSet QryNmCuent{"QryNmCuent"};
    data::SClientDataSet QryNmEntid{"QryNmEntid"};
    data::SClientDataSet QryNmparco{"QryNmparco"};
    data::SClientDataSet QryNmparss{"QryNmparss"};
    data::SClientDataSet QNmParcPen{"QNmParcPen"};
    data::SClientDataSet QryParcVol{"QryParcVol"};
    data::SClientDataSet QNmParcFon{"QNmParcFon"};
    data::SClientDataSet QNmParcCsc{"QNmParcCsc"};
    data::SClientDataSet QryNmEparc{"QryNmEparc"};
    data::SClientDataSet QryTnomi{"QryTnomi"};
    data::SClientDataSet QryGnEmpre{"QryGnEmpre"};

    // ---- in-memory sets ---------------------------------------------------
    data::TClientDataSet CdsActConcepto;
    data::TClientDataSet CdsActConcAfp;
    data::TClientDataSet CdsTblLocal;
    data::TClientDataSet CdsPensiones;
    data::TClientDataSet CdsSalud;

    // Every remote dataset, in the resource's order.
    std::vector<data::SClientDataSet*> DatasetsRemotos();

    // The dates over which a row's services are summed: for a
    // self-settlement row the month of its processing date, within the
    // report period; for a row without one (contracts, health accounts)
    // the whole period. Mes tells the months apart (-1: the whole period).
    struct TramoServicios {
        rtl::TDateTime Desde, Hasta;
        int Mes = -1;
    };
    static TramoServicios Tramo(const data::TField& fecProc);

private:
    // The services of one employee and contract between two dates: the
    // signed sums of the list's concepts from the chosen data source.
    void SumarServicios(data::TClientDataSet& conceptos, data::SClientDataSet& preno, data::SClientDataSet& acumu,
                        const char* textoPreno, const char* textoAcumu, bool soloPositivos, double codEmpl,
                        const std::string& nroCont, const TramoServicios& tramo);
    // Folds one row into a work set under its entity key and identifier.
    // aportes: the pension row's four contributions, or the health row's
    // employee and employer contributions, added in the order each section
    // has always added them.
    void Acumular(data::TClientDataSet& destino, const std::string& llave, double identificacion,
                  const std::string& nombre, const std::vector<double>& aportes, bool salud,
                  bool sinTransferencia);
    // Whether the services of this employee, contract and month were
    // already taken in the run: they go once to the first row of the
    // contract and month, so that a later row of the same month (or a
    // contract listed twice) does not count them again.
    bool ServiciosYaSumados(double codEmpl, const std::string& nroCont, int mes);
    std::set<std::tuple<double, std::string, int>> sumados_;
};

// The entity key of a work-set row, whole: "ENTIDAD   ", the group text,
// then "   PENSIÓN" or "   SALUD".
std::string LlaveEntidad(const std::string& grupo, const char* seccion);
// The room of the work sets' OBS_ERVA: the group column's 250 characters
// and the key's prefix and suffix, so that no key loses its section word
// and two long groups never fold into one.
inline constexpr int kTamLlaveEntidad = 250 + 20;

}  // namespace zafrel
