#include "report/DZafrel.h"

#include <memory>

#include <QCheckBox>
#include <QComboBox>

#include "report/CZafrel.h"
#include "framework/UGnLibre.h"
#include "framework/UINFOP50.h"
#include "platform/remote/SDCOMConnection.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Application.h"
#include "report/RptZafrel.h"
#include "report/UZafrel.h"

namespace zafrel {

namespace {

using data::ftDateTime;
using data::ftFixedChar;
using data::ftFloat;
using data::ftInteger;
using data::ftSmallint;
using data::ftString;

struct DeclaracionParam {
    const char* nombre;
    data::TFieldType tipo;
};

// The stored text, kept both as SQL lines and as command text, and the
// parameters declared by name and type in their order.
void Preparar(data::SClientDataSet& ds, const char* proveedor, std::initializer_list<const char*> lineas,
              std::initializer_list<DeclaracionParam> params) {
    ds.ProviderName = proveedor;
    ds.Company = 0;
    ds.SetSAuditFields(false);
    ds.SQL().Clear();
    for (const char* l : lineas) ds.SQL().Add(l);
    ds.Params().Clear();
    for (const auto& p : params) ds.Params().Add(p.nombre, p.tipo);
}

const std::initializer_list<DeclaracionParam> kParamsSuma = {{"pcodconc", ftSmallint}, {"pcodempr", ftSmallint},
                                                             {"pcodempl", ftFloat},    {"pnrocont", ftString},
                                                             {"pfecdesd", ftDateTime}, {"pfechast", ftDateTime}};

void CampoTexto(data::TDataSet& ds, const char* nombre, int tam) { ds.AddField(nombre, ftFixedChar, tam); }

// The company parameter queries over NM_PARCO and NM_CONCE.
void PrepararParco(data::SClientDataSet& ds, const char* proveedor, const std::string& columna, bool conBlanco) {
    const std::string l1 = "SELECT A." + columna + (conBlanco ? " ," : ",") + "B.CON_REAJ,B.DIA_CONT,B.TIP_CONC";
    const std::string l5 = "AND  A." + columna + " = B.COD_CONC";
    ds.ProviderName = proveedor;
    ds.Company = 0;
    ds.SetSAuditFields(false);
    ds.SQL().Clear();
    ds.SQL().Add(l1);
    ds.SQL().Add("FROM NM_PARCO A , NM_CONCE B");
    ds.SQL().Add("WHERE A.COD_EMPR =:PCODEMPR");
    ds.SQL().Add("AND  A.COD_EMPR = B.COD_EMPR");
    ds.SQL().Add(l5);
    if (conBlanco) ds.SQL().Add("");
    ds.Params().Clear();
    ds.Params().Add("PCODEMPR", ftSmallint);
    ds.AddField(columna, ftSmallint);
    ds.AddField("CON_REAJ", ftSmallint);
    ds.AddField("DIA_CONT", ftSmallint);
    CampoTexto(ds, "TIP_CONC", 1);
}

vcl::TApplication& App() { return vcl::Application(); }

}  // namespace

std::string LlaveEntidad(const std::string& grupo, const char* seccion) {
    // Whole: the work sets give the key room for the longest group text.
    return "ENTIDAD   " + grupo + "   " + seccion;
}

TDtmZafrel::TDtmZafrel(QObject* owner)
    : CdsActConcepto("CdsActConcepto", {{"cod_conc", ftSmallint}, {"tip_conc", ftString, 1}}),
      CdsActConcAfp("CdsActConcAfp", {{"cod_conc", ftSmallint}, {"tip_conc", ftString, 1}}),
      CdsTblLocal("CdsTblLocal", {{"ENT_PENS", ftSmallint},
                                  {"COD_EMPR", ftSmallint},
                                  {"OBS_ERVA", ftString, 250},
                                  {"COD_EMPL", ftFloat},
                                  {"NRO_CONT", ftString, 12},
                                  {"COP_PATR", ftFloat},
                                  {"COP_PAAR", ftFloat},
                                  {"COP_EMPL", ftFloat},
                                  {"VAR_FSPS", ftFloat}}),
      CdsPensiones("CdsPensiones", {{"OBS_ERVA", ftString, kTamLlaveEntidad},
                                    {"ENT_PENS", ftFloat},
                                    {"NOM_PENS", ftString, 100},
                                    {"VAL_SERV", ftFloat},
                                    {"VAL_TRANS", ftFloat},
                                    {"VAL_TOTA", ftFloat}}),
      CdsSalud("CdsSalud", {{"OBS_ERVA", ftString, kTamLlaveEntidad},
                            {"ENT_PENS", ftFloat},
                            {"NOM_PENS", ftString, 100},
                            {"VAL_SERV", ftFloat},
                            {"VAL_TRANS", ftFloat},
                            {"VAL_TOTA", ftFloat}}) {
    setObjectName("DtmZafrel");
    // Owned by the application: it joins the application's components.
    (void)owner;
    App().InsertComponent(this);

    // ---- report rows and their entity look-ups --------------------------------
    Preparar(QryNmAutol, "DtsPNmAutol",
             {"select a.cod_empr, a.ent_pens, a.cod_empl, a.cop_patr, a.cop_paar, a.cop_empl, a.nro_cont, b.obs_erva,",
              "a.var_fsps, sin_nove, a.fec_proc from nm_autol a, nm_entid b", "where a.fec_proc >= :pfecdesd and a.fec_proc <= :pfechast"},
             {{"pfecdesd", ftDateTime}, {"pfechast", ftDateTime}});
    QryNmAutol.AddField("cod_empr", ftSmallint);
    QryNmAutol.AddField("ent_pens", ftInteger);
    QryNmAutol.AddField("cod_empl", ftFloat);
    QryNmAutol.AddField("cop_patr", ftFloat);
    QryNmAutol.AddField("cop_paar", ftFloat);
    QryNmAutol.AddField("cop_empl", ftFloat);
    CampoTexto(QryNmAutol, "nro_cont", 12);
    CampoTexto(QryNmAutol, "obs_erva", 250);
    QryNmAutol.AddField("var_fsps", ftFloat);
    CampoTexto(QryNmAutol, "sin_nove", 1);
    QryNmAutol.AddField("fec_proc", ftDateTime);
    QryNmAutol.AddCalcField("DtfNmbEmpresa", ftString, 10);
    QryNmAutol.AddCalcField("DtfNitEntidad", ftFloat);
    QryNmAutol.AddCalcField("DtfNmbEntidad", ftString, 40);
    QryNmAutol.OnCalcFields = [this](data::TDataSet& ds) { QryNmAutolCalcFields(ds); };

    Preparar(QryEntidPension, "DtsPEntidPension",
             {"select nit_enti, nom_enti", "from nm_entid", "where cod_empr = :pcodempr and", "cod_enti = :pcodenti and",
              "cod_sucu = 0 and", "tip_enti = 'AFP'"},
             {{"pcodempr", ftSmallint}, {"pcodenti", ftSmallint}});
    QryEntidPension.AddField("nit_enti", ftFloat);
    CampoTexto(QryEntidPension, "nom_enti", 40);

    Preparar(QryAcumuspP, "DtsPAcumuspP", {kSumaAcumuPension}, kParamsSuma);
    Preparar(QryPrenospP, "DtsPPrenospP", {kSumaPrenoPension}, kParamsSuma);
    Preparar(QryAcumuspS, "DtsPAcumuspS", {kSumaAcumuSalud}, kParamsSuma);
    Preparar(QryPrenospS, "DtsPPrenospS", {kSumaPrenoSalud}, kParamsSuma);

    Preparar(QryEntidSalud, "DtsPEntidSalud",
             {"select nit_enti, nom_enti", "from nm_entid", "where cod_empr = :pcodempr and", "cod_enti = :pcodenti and",
              "cod_sucu = 0 and", "tip_enti = 'EPS'"},
             {{"pcodempr", ftSmallint}, {"pcodenti", ftSmallint}});
    QryEntidSalud.AddField("nit_enti", ftFloat);
    CampoTexto(QryEntidSalud, "nom_enti", 40);

    Preparar(QryNmAutolS, "DtsPNmAutolS",
             {"select a.cod_empr, a.cod_empl, a.nro_cont, a.cop_empl, a.ent_salu, a.csa_empl, a.csa_patr, b.obs_erva,",
              "a.var_fsps, sin_nove, a.fec_proc from nm_autol a, nm_entid b", "where a.fec_proc >= :pfecdesd and a.fec_proc <= :pfechast"},
             {{"pfecdesd", ftDateTime}, {"pfechast", ftDateTime}});
    QryNmAutolS.AddField("cod_empr", ftSmallint);
    QryNmAutolS.AddField("cod_empl", ftFloat);
    CampoTexto(QryNmAutolS, "nro_cont", 12);
    QryNmAutolS.AddField("cop_empl", ftFloat);
    QryNmAutolS.AddField("ent_salu", ftInteger);
    QryNmAutolS.AddField("csa_empl", ftFloat);
    QryNmAutolS.AddField("csa_patr", ftFloat);
    CampoTexto(QryNmAutolS, "obs_erva", 250);
    QryNmAutolS.AddField("var_fsps", ftFloat);
    CampoTexto(QryNmAutolS, "sin_nove", 1);
    QryNmAutolS.AddField("fec_proc", ftDateTime);
    QryNmAutolS.AddCalcField("DtfNmbEntidadS", ftString, 40);
    QryNmAutolS.AddCalcField("DtfNitEntidadS", ftFloat);
    QryNmAutolS.OnCalcFields = [this](data::TDataSet& ds) { QryNmAutolSCalcFields(ds); };

    // ---- the selection ----------------------------------------------------------
    Preparar(QryNulo, "DtsPNulo", {"select a.cod_ccos from nm_autol a "}, {});
    QryNulo.AddField("COD_CCOS", ftSmallint).DisplayLabel = "Centro de Costos";

    // ---- the contracts of a period without pension self-settlement ---------------
    Preparar(QryNmContr, "DtsPNmContr",
             {"SELECT COD_EMPL, NRO_CONT", "FROM NM_CONTR", "WHERE COD_EMPR = :PSMCOD_EMPR AND",
              "(IND_ACTI <> :PSTIND_ACT1 AND", "IND_ACTI <> :PSTIND_ACT2 AND", "IND_ACTI <> :PSTIND_ACT3 ) AND",
              "COD_TNOM <> :PCODTNOM", " ", " "},
             {{"PSMCOD_EMPR", ftSmallint},
              {"PSTIND_ACT1", ftString},
              {"PSTIND_ACT2", ftString},
              {"PSTIND_ACT3", ftString},
              {"PCODTNOM", ftSmallint}});
    QryNmContr.AddField("COD_EMPL", ftFloat);
    CampoTexto(QryNmContr, "NRO_CONT", 12);

    Preparar(QryNmCuent, "DtsPNmCuent",
             {"SELECT ANT_ENTI, COD_ENTI, FEC_INIC, IND_CAMB", "FROM NM_CUENT", "WHERE COD_EMPR = :PSMCOD_EMPR AND",
              "COD_EMPL = :PFLCOD_EMPL AND", "NRO_CONT = :PSTNRO_CONT AND", "TIP_ENTI = :PSTTIP_ENTI"},
             {{"PSMCOD_EMPR", ftSmallint}, {"PFLCOD_EMPL", ftFloat}, {"PSTNRO_CONT", ftString}, {"PSTTIP_ENTI", ftString}});
    CampoTexto(QryNmCuent, "ANT_ENTI", 5);
    QryNmCuent.AddField("COD_ENTI", ftSmallint);
    QryNmCuent.AddField("FEC_INIC", ftDateTime);
    CampoTexto(QryNmCuent, "IND_CAMB", 1);

    Preparar(QryNmEntid, "DtsPNmEntid",
             {"SELECT OBS_ERVA", "FROM NM_ENTID", "WHERE COD_EMPR = :PSMCOD_EMPR AND", "COD_ENTI = :PSMCOD_ENTI AND",
              "TIP_ENTI = 'AFP' AND", "COD_SUCU = 0"},
             {{"PSMCOD_EMPR", ftSmallint}, {"PSMCOD_ENTI", ftSmallint}});
    CampoTexto(QryNmEntid, "OBS_ERVA", 250);

    // ---- the company's concept parameters -------------------------------------------
    PrepararParco(QryNmparco, "DtsPNmparco", "COD_SALU", true);
    Preparar(QryNmparss, "DtsPNmparss", {"SELECT COD_UPCE", "FROM NM_PARSS", "WHERE COD_EMPR = :PCODEMPR"},
             {{"PCODEMPR", ftSmallint}});
    QryNmparss.AddField("COD_UPCE", ftSmallint);
    PrepararParco(QNmParcPen, "DtsPNmParcPen", "COD_PENS", false);
    PrepararParco(QryParcVol, "DtsPParcVol", "COD_VOLU", false);
    PrepararParco(QNmParcFon, "DtsPNmParcFon", "COD_FONS", false);
    PrepararParco(QNmParcCsc, "DtsPNmParcCsc", "COD_CSCG", false);
    Preparar(QryNmEparc, "DtsPNmEparc", {"SELECT COD_SUBP", "FROM NM_EPARC", "WHERE COD_EMPR = :PCODEMPR"},
             {{"PCODEMPR", ftSmallint}});
    QryNmEparc.AddField("COD_SUBP", ftSmallint);

    Preparar(QryTnomi, "DtsPTnomi",
             {"SELECT COD_TNOM,NOM_TNOM", "FROM NM_TNOMI", "WHERE COD_EMPR = :PCODEMPR", "AND  COD_TNOM =:PCODTNOM"},
             {{"PCODEMPR", ftSmallint}, {"PCODTNOM", ftSmallint}});
    QryTnomi.AddField("COD_TNOM", ftSmallint);
    CampoTexto(QryTnomi, "NOM_TNOM", 40);

    Preparar(QryGnEmpre, "DtsGnEmpre",
             {"SELECT COD_EMPR, INI_EMPR, NOM_EMPR, BMP_REPO, NIT_EMPR, PAI_EMPR", "FROM GN_EMPRE",
              "WHERE (COD_EMPR = :PSM_COD_EMPR)"},
             {{"PSM_COD_EMPR", ftSmallint}});
    {
        auto& f = QryGnEmpre.AddField("COD_EMPR", ftSmallint);
        f.Required = true;
        f.Origin = "COD_EMPR";
        auto& i = QryGnEmpre.AddField("INI_EMPR", ftFixedChar, 10);
        i.Required = true;
        i.Origin = "INI_EMPR";
        auto& n = QryGnEmpre.AddField("NOM_EMPR", ftFixedChar, 80);
        n.Required = true;
        n.Origin = "NOM_EMPR";
        QryGnEmpre.AddField("BMP_REPO", data::ftBlob).Origin = "BMP_REPO";
        auto& t = QryGnEmpre.AddField("NIT_EMPR", ftFloat);
        t.Required = true;
        t.Origin = "NIT_EMPR";
        QryGnEmpre.AddField("PAI_EMPR", ftSmallint).Origin = "PAI_EMPR";
    }

    CdsPensiones.SetIndexFieldNames("OBS_ERVA;ENT_PENS");
    CdsSalud.SetIndexFieldNames("OBS_ERVA;ENT_PENS");
}

TDtmZafrel::~TDtmZafrel() = default;

std::vector<data::SClientDataSet*> TDtmZafrel::DatasetsRemotos() {
    return {&QryNmAutol, &QryEntidPension, &QryAcumuspP, &QryPrenospP, &QryAcumuspS, &QryPrenospS, &QryEntidSalud,
            &QryNmAutolS, &QryNulo,        &QryNmContr,  &QryNmCuent,  &QryNmEntid,  &QryNmparco,  &QryNmparss,
            &QNmParcPen,  &QryParcVol,     &QNmParcFon,  &QNmParcCsc,  &QryNmEparc,  &QryTnomi,    &QryGnEmpre};
}

void TDtmZafrel::AsignarConexion(remote::TSDCOMConnection* conexion) {
    for (auto* ds : DatasetsRemotos()) ds->RemoteServer = conexion;
}

// ---- entity look-ups of the report rows ---------------------------------------------

namespace {

void BuscarEntidad(data::TDataSet& filas, const char* campoEntidad, data::SClientDataSet& consulta,
                   const char* campoNit, const char* campoNombre) {
    const data::TField& entidad = filas.FieldByName(campoEntidad);
    if (entidad.IsNull()) return;
    AbrirConsulta(consulta, {rtl::Variant(static_cast<int32_t>(App().Tag)), rtl::Variant(entidad.AsInteger())});
    if (consulta.IsEmpty()) return;
    filas.FieldByName(campoNit).SetAsFloat(consulta.FieldByName("nit_enti").AsFloat());
    filas.FieldByName(campoNombre).SetAsString(consulta.FieldByName("nom_enti").AsString());
}

}  // namespace

void TDtmZafrel::QryNmAutolCalcFields(data::TDataSet&) {
    BuscarEntidad(QryNmAutol, "ent_pens", QryEntidPension, "DtfNitEntidad", "DtfNmbEntidad");
}

void TDtmZafrel::QryNmAutolSCalcFields(data::TDataSet&) {
    BuscarEntidad(QryNmAutolS, "ent_salu", QryEntidSalud, "DtfNitEntidadS", "DtfNmbEntidadS");
}

// ---- concept lists ------------------------------------------------------------------------

void TDtmZafrel::InsertaCdsActConc(const std::string& tip_enti, int32_t cod_conce, const std::string& tip_conc) {
    auto agregar = [&](data::TClientDataSet& lista) {
        lista.Append();
        lista.FieldByName("cod_conc").SetAsInteger(cod_conce);
        lista.FieldByName("tip_conc").SetAsString(tip_conc);
        lista.Post();
    };
    if (tip_enti == "S") agregar(CdsActConcepto);
    if (tip_enti == "P") agregar(CdsActConcAfp);
}

// ---- calculations ---------------------------------------------------------------------------

bool TDtmZafrel::ServiciosYaSumados(double codEmpl, const std::string& nroCont, int mes) {
    return !sumados_.insert({codEmpl, nroCont, mes}).second;
}

TDtmZafrel::TramoServicios TDtmZafrel::Tramo(const data::TField& fecProc) {
    if (fecProc.IsNull()) return {gDtFecDesd, gDtFecHast, -1};
    const rtl::TDateTime fecha = fecProc.AsDateTime();
    uint16_t anio, mes, dia;
    rtl::DecodeDate(fecha, anio, mes, dia);
    const rtl::TDateTime inicio = PrimerDiaDelMes(fecha), fin = UltimoDiaDelMes(fecha);
    return {inicio.Val > gDtFecDesd.Val ? inicio : gDtFecDesd, fin.Val < gDtFecHast.Val ? fin : gDtFecHast,
            anio * 12 + mes - 1};
}

void TDtmZafrel::SumarServicios(data::TClientDataSet& conceptos, data::SClientDataSet& preno,
                                data::SClientDataSet& acumu, const char* textoPreno, const char* textoAcumu,
                                bool soloPositivos, double codEmpl, const std::string& nroCont,
                                const TramoServicios& tramo) {
    TFrmZafrel& forma = *FrmZafrel;
    // No message is processed inside a row, so the form's selection stays as
    // it is for all of the row's concepts: its text is read once.
    const std::string seleccion = forma.FragmentoSeleccion();
    auto reconstruir = [&](data::SClientDataSet& ds, const char* texto) {
        ds.Close();
        ds.SQL().Clear();
        ds.SetCommandText(std::string(texto) + seleccion);
    };
    // The pension texts are rebuilt once per row, the health texts once per
    // concept: both carry the same selection, so the result is the same.
    if (soloPositivos) {
        reconstruir(preno, textoPreno);
        reconstruir(acumu, textoAcumu);
    }
    conceptos.First();
    while (!conceptos.Eof()) {
        if (!soloPositivos) {
            reconstruir(preno, textoPreno);
            reconstruir(acumu, textoAcumu);
        }
        const int origen = forma.CmbBoxTabla->currentIndex();
        data::SClientDataSet* ds = origen == 0 ? &preno : origen == 1 ? &acumu : nullptr;
        if (ds) {
            ds->Close();
            ds->ParamByName("pcodempr").SetAsSmallInt(static_cast<int16_t>(App().Tag));
            ds->ParamByName("pcodempl").SetAsFloat(codEmpl);
            ds->ParamByName("pnrocont").SetAsString(nroCont);
            ds->ParamByName("pfecdesd").SetAsDate(tramo.Desde);
            ds->ParamByName("pfechast").SetAsDate(tramo.Hasta);
            ds->ParamByName("pcodconc").SetAsInteger(conceptos.FieldByName("cod_conc").AsInteger());
            ds->Open();
            const data::TField& suma = ds->FieldByName("serper");
            const bool cuenta = soloPositivos ? suma.AsFloat() > 0.0 : !suma.IsNull();
            if (cuenta) {
                const double s = suma.AsFloat();
                if (conceptos.FieldByName("tip_conc").AsString() == "E")
                    gExValServ = s + gExValServ;
                else
                    gExValServ = gExValServ - s;
            }
        }
        conceptos.Next();
    }
}

void TDtmZafrel::Acumular(data::TClientDataSet& destino, const std::string& llave, double identificacion,
                          const std::string& nombre, const std::vector<double>& aportes, bool salud,
                          bool sinTransferencia) {
    const bool ocultas = FrmZafrel->ChkMostTranf->isChecked();
    // The exact key: a prefix search would also find the row of a longer
    // group text that begins with this one.
    if (destino.Locate("OBS_ERVA;ENT_PENS", rtl::VarArrayOf({rtl::Variant(llave), rtl::Variant(identificacion)}))) {
        destino.Edit();
        destino.FieldByName("VAL_SERV").SetAsFloat(
            static_cast<double>(destino.FieldByName("VAL_SERV").AsFloat() + gExValServ));
        if (!ocultas) {
            data::TField& trans = destino.FieldByName("VAL_TRANS");
            long double t;
            if (sinTransferencia) {
                t = salud ? 0.0L : trans.AsFloat() + 0.0L;
            } else if (salud) {
                t = (static_cast<long double>(aportes[0]) + trans.AsFloat()) + aportes[1];
                t = t - gExValServ;
            } else {
                t = trans.AsFloat();
                for (double c : aportes) t = t + c;
                t = t - gExValServ;
            }
            trans.SetAsFloat(static_cast<double>(t));
        }
        destino.Post();
    } else {
        destino.Append();
        destino.FieldByName("OBS_ERVA").SetAsString(llave);
        destino.FieldByName("ENT_PENS").SetAsFloat(identificacion);
        destino.FieldByName("NOM_PENS").SetAsString(nombre);
        destino.FieldByName("VAL_SERV").SetAsFloat(static_cast<double>(gExValServ));
        if (!ocultas) {
            long double t = 0;
            if (!sinTransferencia) {
                if (salud) {
                    t = static_cast<long double>(aportes[1]) + aportes[0];
                } else {
                    t = aportes[0];
                    for (size_t i = 1; i < aportes.size(); ++i) t = t + aportes[i];
                }
                t = t - gExValServ;
            }
            destino.FieldByName("VAL_TRANS").SetAsFloat(static_cast<double>(t));
        }
        destino.Post();
    }
}

namespace {

// The progress window of one pass: finalised and freed however the pass ends.
class Progreso {
public:
    Progreso(QObject* owner, int cantidad, const char* mensaje) : ventana_(new TFrmInfoP50(owner)) {
        try {
            ventana_->Inicializar(cantidad, true);
            ventana_->MensajeDelProceso(mensaje);
            DetenerSiDescarga();
        } catch (...) {
            delete ventana_;
            throw;
        }
    }
    // The row's entity in the window; the window lets pending messages
    // through, among them perhaps the host's unload.
    void EmpleadoActual(double identificacion, const std::string& nombre) {
        ventana_->EmpleadoActual(identificacion, nombre);
        DetenerSiDescarga();
    }
    ~Progreso() {
        try {
            ventana_->Finalizar();
        } catch (...) {
            // The window's last texts must not hide the error that ends the pass.
        }
        delete ventana_;
    }
    TFrmInfoP50& operator*() { return *ventana_; }
    TFrmInfoP50* operator->() { return ventana_; }

private:
    TFrmInfoP50* ventana_;
};

}  // namespace

void TDtmZafrel::CalculosPension() {
    CdsPensiones.EmptyDataSet();
    sumados_.clear();
    TFrmZafrel& forma = *FrmZafrel;
    if (QryNmAutol.Active() && !QryNmAutol.IsEmpty()) {
        QryNmAutol.First();
        Progreso info(this, QryNmAutol.RecordCount(), kMsgCalculoPension);
        while (!QryNmAutol.Eof()) {
            info.EmpleadoActual(QryNmAutol.FieldByName("DtfNitEntidad").AsFloat(),
                                 QryNmAutol.FieldByName("DtfNmbEntidad").AsString());
            gExValServ = 0;
            const double codEmpl = QryNmAutol.FieldByName("cod_empl").AsFloat();
            const std::string nroCont = QryNmAutol.FieldByName("nro_cont").AsString();
            // Each self-settlement row answers for the services of its own month.
            const TramoServicios tramo = Tramo(QryNmAutol.FieldByName("fec_proc"));
            if (QryNmAutol.FieldByName("sin_nove").AsString() == "N" && !ServiciosYaSumados(codEmpl, nroCont, tramo.Mes))
                SumarServicios(CdsActConcAfp, QryPrenospP, QryAcumuspP, kSumaPrenoPension, kSumaAcumuPension, true,
                               codEmpl, nroCont, tramo);
            const std::string llave = LlaveEntidad(QryNmAutol.FieldByName("obs_erva").AsString(), "PENSIÓN");
            std::vector<double> aportes;
            for (const char* c : {"cop_patr", "cop_paar", "cop_empl", "var_fsps"})
                aportes.push_back(QryNmAutol.FieldByName(c).AsFloat());
            Acumular(CdsPensiones, llave, QryNmAutol.FieldByName("DtfNitEntidad").AsFloat(),
                     QryNmAutol.FieldByName("DtfNmbEntidad").AsString(), aportes, false, forma.gBoRegAFP);
            info->EmpleadoActualTerminado();
            QryNmAutol.Next();
        }
    } else if (!CdsTblLocal.IsEmpty()) {
        CdsTblLocal.First();
        Progreso info(this, 1, kMsgCalculoPension);
        while (!CdsTblLocal.Eof()) {
            info.EmpleadoActual(CdsTblLocal.FieldByName("ENT_PENS").AsFloat(),
                                 CdsTblLocal.FieldByName("OBS_ERVA").AsString());
            gExValServ = 0;
            // A period without self-settlement still has its payroll: the
            // contract's services are summed as for a row without news.
            const double codEmpl = CdsTblLocal.FieldByName("COD_EMPL").AsFloat();
            const std::string nroCont = CdsTblLocal.FieldByName("NRO_CONT").AsString();
            if (!ServiciosYaSumados(codEmpl, nroCont, -1))
                SumarServicios(CdsActConcAfp, QryPrenospP, QryAcumuspP, kSumaPrenoPension, kSumaAcumuPension, true,
                               codEmpl, nroCont, TramoServicios{gDtFecDesd, gDtFecHast, -1});
            const std::string llave = LlaveEntidad(CdsTblLocal.FieldByName("OBS_ERVA").AsString(), "PENSIÓN");
            std::vector<double> aportes;
            for (const char* c : {"COP_PATR", "COP_PAAR", "COP_EMPL", "VAR_FSPS"})
                aportes.push_back(CdsTblLocal.FieldByName(c).AsFloat());
            Acumular(CdsPensiones, llave, CdsTblLocal.FieldByName("ENT_PENS").AsFloat(),
                     CdsTblLocal.FieldByName("OBS_ERVA").AsString(), aportes, false, forma.gBoRegAFP);
            info->EmpleadoActualTerminado();
            CdsTblLocal.Next();
        }
    }
}

void TDtmZafrel::CalculosSalud() {
    CdsSalud.EmptyDataSet();
    sumados_.clear();
    TFrmZafrel& forma = *FrmZafrel;
    if (!QryNmAutolS.Active() || QryNmAutolS.IsEmpty()) return;
    QryNmAutolS.First();
    Progreso info(this, QryNmAutolS.RecordCount(), kMsgCalculoSalud);
    while (!QryNmAutolS.Eof()) {
        info.EmpleadoActual(QryNmAutolS.FieldByName("DtfNitEntidadS").AsFloat(),
                             QryNmAutolS.FieldByName("DtfNmbEntidadS").AsString());
        gExValServ = 0;
        const double codEmpl = QryNmAutolS.FieldByName("cod_empl").AsFloat();
        const std::string nroCont = QryNmAutolS.FieldByName("nro_cont").AsString();
        // A self-settlement row: the services of its month; a health account
        // (no processing date): those of the whole period.
        const TramoServicios tramo = Tramo(QryNmAutolS.FieldByName("fec_proc"));
        if (QryNmAutolS.FieldByName("sin_nove").AsString() == "N" && !ServiciosYaSumados(codEmpl, nroCont, tramo.Mes))
            SumarServicios(CdsActConcepto, QryPrenospS, QryAcumuspS, kSumaPrenoSalud, kSumaAcumuSalud, false, codEmpl,
                           nroCont, tramo);
        const std::string llave = LlaveEntidad(QryNmAutolS.FieldByName("obs_erva").AsString(), "SALUD");
        const std::vector<double> aportes{QryNmAutolS.FieldByName("csa_empl").AsFloat(),
                                          QryNmAutolS.FieldByName("csa_patr").AsFloat()};
        Acumular(CdsSalud, llave, QryNmAutolS.FieldByName("DtfNitEntidadS").AsFloat(),
                 QryNmAutolS.FieldByName("DtfNmbEntidadS").AsString(), aportes, true, forma.gBoRegEPS);
        info->EmpleadoActualTerminado();
        QryNmAutolS.Next();
    }
}

void TDtmZafrel::MostrarReporte() {
    if (OnMostrarReporte) OnMostrarReporte();
    RptZafrelDe(*this).Mostrar();
}

}  // namespace zafrel
