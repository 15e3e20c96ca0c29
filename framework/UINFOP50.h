#pragma once
// The progress window of long calculations: the current item and its
// number, a process message, the last error and the error count, the time
// of the last item and of the whole run, and a gauge that goes from green
// through yellow to red as the items are finished and turns blue at the end.
// It is modeless and lives on the caller's thread: the caller's loop gives
// it the chance to handle its buttons once per item (NombreItemActual).
//
//   TFrmInfoP50 info(owner);
//   info.Inicializar(n, true);
//   info.MensajeDelProceso("...");
//   for (each row) { info.EmpleadoActual(id, name); work(); info.EmpleadoActualTerminado(); }
//   info.Finalizar();
#include <chrono>
#include <string>

#include "platform/rtl/DateTime.h"
#include "platform/vcl/Form.h"
#include "platform/vcl/Gauge.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/StdCtrls.h"

class QGroupBox;
class QLabel;

namespace zafrel {

class TFrmInfoP50 : public vcl::TForm {
    Q_OBJECT
public:
    // The window belongs to owner (the application when null) and is hidden
    // until Inicializar. When the owner goes first, the window goes with it.
    explicit TFrmInfoP50(QObject* owner);
    ~TFrmInfoP50() override;

    void Inicializar(int pCantidadDeRegistros, bool pResetAll);
    void MensajeDelProceso(const std::string& Value);
    void EmpleadoActual(long double pIdentificacion, const std::string& pNombre);
    void EmpleadoActual(long double pIdentificacion, const std::string& pNombre, int pInRegActu);
    void NombreItemActual(const std::string& Value);
    void NombreItemActual(const std::string& Value, int pInRegActu);
    void ItemActualTerminado();
    void EmpleadoActualTerminado();
    void EmpleadoActualTerminado(int pInRegActu);
    void UltimoError(const std::string& Value);
    void Finalizar();

    bool ContinuarProceso() const { return FContinuarProceso; }
    void SetContinuarProceso(bool value) { FContinuarProceso = value; }

    // ---- published handlers -------------------------------------------
    void FormCreate(QObject* Sender);
    void SBVerDetallesClick(QObject* Sender);
    void BDetenerProcesoClick(QObject* Sender);
    void BSalirClick(QObject* Sender);

    // ---- components ----------------------------------------------------
    vcl::TPanel* PSuperior = nullptr;
    QLabel* LNombreItemActual = nullptr;
    QLabel* LItemActual = nullptr;
    QLabel* LMensaje = nullptr;
    QLabel* LMensajeDelProceso = nullptr;
    QLabel* LUltimo = nullptr;
    QLabel* LUltimoError = nullptr;
    QLabel* LErrores = nullptr;
    QLabel* LNumeroDeErroresProducidos = nullptr;
    QGroupBox* GBTiempos = nullptr;
    vcl::TPanel* PSuperior1 = nullptr;
    QLabel* LUltimoT = nullptr;
    QLabel* LUltimoTiempo = nullptr;
    QLabel* LTmpTrn = nullptr;
    QLabel* LTiempoTranscurrido = nullptr;
    vcl::TPanel* PInferior1 = nullptr;
    vcl::TGauge* GBarraDeAvance = nullptr;
    vcl::TPanel* PInferior = nullptr;
    vcl::TSpeedButton* SBVerDetalles = nullptr;
    vcl::TSpeedButton* BDetenerProceso = nullptr;
    vcl::TSpeedButton* BSalir = nullptr;

    // The form's create event (bound by the resource).
    vcl::TNotifyEvent OnCreate;
    vcl::TNotifyEvent* NotifyEventSlot(std::string_view name) override;

private:
    void AsignarItemActual(int n);
    void AsignarNumeroDeErrores(int n);
    void MostrarUltimoTiempo();
    void MostrarTiempoTranscurrido();
    void PintarBarra();
    // A label's new text, painted with the window's next paint.
    static void Texto(QLabel* label, const std::string& text);
    // Processes pending messages; the window paints there when its turn
    // has come (at most about 30 times a second during a run).
    void AtenderMensajes();
    // Lets the window paint at the next message processing, turn or not.
    void PintarYa();

    bool FContinuarProceso = false;
    int FItemActual = 0;
    int FItemsAProcesar = 0;
    bool FHoraDeInicioTransAsignada = false;
    rtl::TDateTime FHoraDeInicioTrans;
    rtl::TDateTime FHoraDeInicioItem;
    int FNumeroDeErroresProducidos = 0;
    bool FVerDetalles = false;
    int FAlturaForma = 0;
    double FColorRojo = 0;
    double FColorVerde = 255;
    double FPasosDeColor = 0;
    // Between Inicializar and Finalizar: painting takes turns.
    bool enCurso_ = false;
    std::chrono::steady_clock::time_point ultimaPintura_;
};

}  // namespace zafrel
