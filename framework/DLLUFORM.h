#pragma once
// The lookup dialog. One instance lives for the whole load (created third,
// after the data module and the parameters form, never shown by the load);
// every lookup button reuses it through MostrarCaptura. It runs the button's
// query on the server (provider DtsPTemporal), lets the user search, narrow
// and pick a row, and hands the chosen row's columns back to the button and,
// with a destination dataset, into that dataset's fields.
//
//   if (MostrarCaptura(vpfltnomi)) { code = vpfltnomi->Valores[0]; ... }
#include <string>

#include "platform/rtl/Classes.h"
#include "platform/vcl/Form.h"

class QLabel;
class QLineEdit;

namespace data {
class TDataSet;
class TDataSource;
class SClientDataSet;
}  // namespace data
namespace remote {
class TSDCOMConnection;
}
namespace vcl {
class TBitBtn;
class TImage;
class TPanel;
class TSpeedButton;
}  // namespace vcl
namespace suite {
class TVPField;
class TVzCmbCodigo;
class TTrivonaDBgrid;
class TVNavegador;
class TVZDBQbe;
}  // namespace suite

namespace zafrel {

class TCaptura : public vcl::TForm {
    Q_OBJECT
public:
    explicit TCaptura(QObject* owner);
    ~TCaptura() override;

    // The lookup itself; Valores is written (only when a row was accepted),
    // the rest only read. True when the user accepted a row.
    bool EjecutarCaptura(remote::TSDCOMConnection* Servidor, data::TDataSet* DataSetDestino,
                         const rtl::TStringList& Consulta, const rtl::TStringList& Variables,
                         const rtl::TStringList& Destino, rtl::TStringList& Valores,
                         const rtl::TStringList& Titulos, const std::string& Titulo);

    // ---- published handlers -------------------------------------------
    void FormShow(QObject* Sender);
    void CdsTmpAfterOpen(data::TDataSet& DataSet);
    void Datos1DataChange(data::TDataSource& Sender);
    void BitBtnAceptarClick(QObject* Sender);
    void DBGrid1DblClick(QObject* Sender);
    void CmbCamposClick(QObject* Sender);
    void edtBusquedaKeyPress(QObject* Sender, char16_t& Key);
    void edtBusquedaChange(QObject* Sender);
    void SpeedButton1Click(QObject* Sender);

    // ---- components ----------------------------------------------------
    QLabel* Label3 = nullptr;
    suite::TVzCmbCodigo* CmbCampos = nullptr;
    QLabel* Label4 = nullptr;
    QLineEdit* edtBusqueda = nullptr;
    QLabel* Label5 = nullptr;
    QLineEdit* edtValor = nullptr;
    vcl::TSpeedButton* SpeedButton1 = nullptr;
    suite::TTrivonaDBgrid* DBGrid1 = nullptr;
    suite::TVNavegador* VNavegador1 = nullptr;
    vcl::TPanel* Panel2 = nullptr;
    vcl::TBitBtn* BitBtnAceptar = nullptr;
    vcl::TBitBtn* BitBtn2 = nullptr;
    suite::TVZDBQbe* VZDBQbe1 = nullptr;
    vcl::TBitBtn* BitBtn3 = nullptr;
    vcl::TPanel* PnlAcerca = nullptr;
    vcl::TImage* ImgTrivona = nullptr;
    QLabel* LblVersion = nullptr;
    data::TDataSource* Datos1 = nullptr;
    data::SClientDataSet* CdsTmp = nullptr;

    // What the last lookup collected and worked with (read by tests and
    // by diagnostics).
    const rtl::TStringList& Valores() const { return FValores; }

private:
    // The accept: checks every line of the configuration first, then
    // collects the values and writes the destination. False when a
    // configuration fault stopped it (nothing collected, nothing written).
    bool Aceptar();

    bool FBoAbrir = false;
    rtl::TStringList FVariables;
    rtl::TStringList FValores;
    rtl::TStringList FDestino;
    data::TDataSet* FDataSet = nullptr;
    bool buscando_ = false;

    friend bool MostrarCaptura(suite::TVPField* Button);
};

// ---- module variables ---------------------------------------------------------
extern TCaptura* Captura;
extern suite::TVPField* gCampoCaptura;
extern const rtl::TStringList* gSlTitulos;
extern bool gBoDobleClic;
extern std::string gStBusquedaAnterior;
// "S" lets an accept put an empty destination dataset into insert state,
// respectively a non-empty one into edit state.
extern std::string gStInsertar, gStEditar;

// Runs a lookup for the button with the module's dialog; true when a row
// was accepted (the button's Valores then hold one value per Variables line).
bool MostrarCaptura(suite::TVPField* Button);

}  // namespace zafrel
