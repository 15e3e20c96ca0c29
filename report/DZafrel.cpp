#include "report/DZafrel.h"

#include "platform/remote/SDCOMConnection.h"
#include "platform/vcl/Application.h"

namespace zafrel {

TDtmZafrel::TDtmZafrel(QObject* owner) {
    setObjectName("DtmZafrel");
    // Owned by the application: it joins the application's components.
    (void)owner;
    vcl::Application().InsertComponent(this);

    QryNulo.ProviderName = "DtsPNulo";
    QryNulo.Company = 0;
    QryNulo.SetSAuditFields(false);
    QryNulo.SQL().Clear();
    QryNulo.SQL().Add("select a.cod_ccos from nm_autol a ");
    QryNulo.SetCommandText("select a.cod_ccos from nm_autol a ");
    QryNulo.AddField("COD_CCOS", data::ftSmallint).DisplayLabel = "Centro de Costos";
}

TDtmZafrel::~TDtmZafrel() = default;

void TDtmZafrel::AsignarConexion(remote::TSDCOMConnection* conexion) { QryNulo.RemoteServer = conexion; }

}  // namespace zafrel
