#include "report/UZafrel.h"

#include <QLabel>
#include <QLineEdit>

#include "framework/CZafrel.h"
#include "platform/suite/TrivonaDBgrid.h"
#include "platform/suite/VNotas.h"
#include "platform/suite/VZDBQbe.h"
#include "report/DZafrel.h"

namespace zafrel {

TFrmZafrel::TFrmZafrel(QObject* owner) : TfrmFormaReporte(owner) {
    setObjectName("FrmZafrel");
    SetCaption("GESTION ADMON. DE REC. HUMANOS - Nómina - Reporte de Transferencias");
    NotasTrivona->TituloForma = "Reporte de Transferencias";
    NotasTrivona->Forma = "FrmZafrel";
    DCOMCnction->ServerGUID = kSvrGuid;
    DCOMCnction->ServerName = kSvrName;
    Label1->hide();
    EdtTitulo->hide();
    DBGFrm->hide();
    // The data module's datasets take this form's connection now, before
    // anything opens them.
    if (DtmZafrel) DtmZafrel->AsignarConexion(DCOMCnction);
}

TFrmZafrel::~TFrmZafrel() {
    // The data module outlives this form by a moment during the unload: its
    // datasets must not keep the connection that goes with the form.
    if (DtmZafrel) DtmZafrel->AsignarConexion(nullptr);
}

void TFrmZafrel::FormCreate(QObject* Sender) {
    DtsFrm->SetDataSet(&DtmZafrel->QryNulo);
    DBQbe1->SetDataset(&DtmZafrel->QryNulo);
    gStCodProg = "VZafrel";
    TfrmFormaReporte::FormCreate(Sender);
}

void TFrmZafrel::cmbEmpresaChange(QObject* Sender) { TfrmFormaReporte::cmbEmpresaChange(Sender); }

}  // namespace zafrel
