#pragma once
// The transfer report's data module: its remote datasets, created first by
// the load and freed last. Here it holds what the start-up needs: the
// selection dataset QryNulo, whose command text carries the user's
// selection conditions into the report queries.
#include <QObject>

#include "platform/data/SClientDataSet.h"

namespace remote {
class TSDCOMConnection;
}

namespace zafrel {

class TDtmZafrel : public QObject {
    Q_OBJECT
public:
    explicit TDtmZafrel(QObject* owner);
    ~TDtmZafrel() override;

    // The remote datasets name the parameters form's connection, which does
    // not exist yet when the data module is created: the form attaches it
    // as soon as it is built, before any dataset opens.
    void AsignarConexion(remote::TSDCOMConnection* conexion);

    data::SClientDataSet QryNulo{"QryNulo"};
};

}  // namespace zafrel
