/*
 * Holds the fixed table of provider names with their default SQL and finds an entry by name.
 * Providers builds the table on its first call and hands out the same one from then on;
 * FindProvider scans it and returns a pointer into it. Several entries have an empty text, so the
 * SQL for them has to come with the request. The default texts name tables and columns created by
 * the scripts in Schema.cpp, so a renamed column has to change in both places.
 */
#include "appserver/Providers.h"

#include "appserver/SqlText.h"

namespace appserver {

// The local static is built once, even if several threads make the first call together, and is
// const afterwards, so references and pointers into it stay valid while the program runs.
const std::vector<ProviderDef>& Providers() {
    // Only DtsPGnUempr is marked true: its text joins sv_rights, a table that is not among the
    // SELECT grants of the PostgreSQL reading role in Schema.cpp. Placeholder names belong to each
    // text and vary: the company code is compared with :PSM_COD_EMPR, :PSMCOD_EMPR or :PCODEMPR
    // depending on the entry.
    static const std::vector<ProviderDef> kProviders = {
        // The frame's company record and the user's companies.
        {"DtsGnEmpre",
         "SELECT COD_EMPR, INI_EMPR, NOM_EMPR, BMP_REPO, NIT_EMPR, PAI_EMPR FROM GN_EMPRE "
         "WHERE (COD_EMPR = :PSM_COD_EMPR)",
         false},
        {"DtsPGnUempr",
         "SELECT r.cod_empr, e.nom_empr, r.der_usua FROM sv_rights r, gn_empre e "
         "WHERE r.cod_empr = e.cod_empr AND r.cod_usua = :P_COD_USUA ORDER BY r.cod_empr",
         true},
        // The lookup dialog runs whatever query its button carries.
        {"DtsPTemporal", "", false},
        {"DtsPPermiso", "", false},
        {"DtsPError", "", false},
        // The data module of the transfer report.
        {"DtsPNulo", "select a.cod_ccos from nm_autol a ", false},
        {"DtsPNmAutol", "", false},
        {"DtsPNmAutolS", "", false},
        {"DtsPEntidPension",
         "select nit_enti, nom_enti from nm_entid where cod_empr = :pcodempr and cod_enti = :pcodenti and "
         "cod_sucu = 0 and tip_enti = 'AFP'",
         false},
        {"DtsPEntidSalud",
         "select nit_enti, nom_enti from nm_entid where cod_empr = :pcodempr and cod_enti = :pcodenti and "
         "cod_sucu = 0 and tip_enti = 'EPS'",
         false},
        {"DtsPPrenospP", "", false},
        {"DtsPAcumuspP", "", false},
        {"DtsPPrenospS", "", false},
        {"DtsPAcumuspS", "", false},
        {"DtsPNmContr",
         "SELECT COD_EMPL, NRO_CONT FROM NM_CONTR WHERE COD_EMPR = :PSMCOD_EMPR AND (IND_ACTI <> :PSTIND_ACT1 AND "
         "IND_ACTI <> :PSTIND_ACT2 AND IND_ACTI <> :PSTIND_ACT3 ) AND COD_TNOM <> :PCODTNOM",
         false},
        {"DtsPNmCuent",
         "SELECT ANT_ENTI, COD_ENTI, FEC_INIC, IND_CAMB FROM NM_CUENT WHERE COD_EMPR = :PSMCOD_EMPR AND "
         "COD_EMPL = :PFLCOD_EMPL AND NRO_CONT = :PSTNRO_CONT AND TIP_ENTI = :PSTTIP_ENTI",
         false},
        {"DtsPNmEntid",
         "SELECT OBS_ERVA FROM NM_ENTID WHERE COD_EMPR = :PSMCOD_EMPR AND COD_ENTI = :PSMCOD_ENTI AND "
         "TIP_ENTI = 'AFP' AND COD_SUCU = 0",
         false},
        {"DtsPTnomi",
         "SELECT COD_TNOM,NOM_TNOM FROM NM_TNOMI WHERE COD_EMPR = :PCODEMPR AND  COD_TNOM =:PCODTNOM", false},
        {"DtsPNmparco",
         "SELECT A.COD_SALU ,B.CON_REAJ,B.DIA_CONT,B.TIP_CONC FROM NM_PARCO A , NM_CONCE B WHERE A.COD_EMPR "
         "=:PCODEMPR AND  A.COD_EMPR = B.COD_EMPR AND  A.COD_SALU = B.COD_CONC",
         false},
        {"DtsPNmparss", "SELECT COD_UPCE FROM NM_PARSS WHERE COD_EMPR = :PCODEMPR", false},
        {"DtsPNmParcPen",
         "SELECT A.COD_PENS,B.CON_REAJ,B.DIA_CONT,B.TIP_CONC FROM NM_PARCO A , NM_CONCE B WHERE A.COD_EMPR "
         "=:PCODEMPR AND  A.COD_EMPR = B.COD_EMPR AND  A.COD_PENS = B.COD_CONC",
         false},
        {"DtsPParcVol",
         "SELECT A.COD_VOLU,B.CON_REAJ,B.DIA_CONT,B.TIP_CONC FROM NM_PARCO A , NM_CONCE B WHERE A.COD_EMPR "
         "=:PCODEMPR AND  A.COD_EMPR = B.COD_EMPR AND  A.COD_VOLU = B.COD_CONC",
         false},
        {"DtsPNmParcFon",
         "SELECT A.COD_FONS,B.CON_REAJ,B.DIA_CONT,B.TIP_CONC FROM NM_PARCO A , NM_CONCE B WHERE A.COD_EMPR "
         "=:PCODEMPR AND  A.COD_EMPR = B.COD_EMPR AND  A.COD_FONS = B.COD_CONC",
         false},
        {"DtsPNmParcCsc",
         "SELECT A.COD_CSCG,B.CON_REAJ,B.DIA_CONT,B.TIP_CONC FROM NM_PARCO A , NM_CONCE B WHERE A.COD_EMPR "
         "=:PCODEMPR AND  A.COD_EMPR = B.COD_EMPR AND  A.COD_CSCG = B.COD_CONC",
         false},
        {"DtsPNmEparc", "SELECT COD_SUBP FROM NM_EPARC WHERE COD_EMPR = :PCODEMPR", false},
    };
    return kProviders;
}

// A linear scan in which the first match wins, so a second entry whose name differs only in case
// would never be found.
const ProviderDef* FindProvider(const std::string& name) {
    // The loop variable is a reference because its address is returned; a copy would be gone by
    // then.
    for (const auto& p : Providers())
        if (SameName(p.Name, name)) return &p;
    return nullptr;
}

}  // namespace appserver
