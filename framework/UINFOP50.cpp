#include "framework/UINFOP50.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>

#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Application.h"

static void IniciarRecursoInfo() { Q_INIT_RESOURCE(FrameworkForms); }

namespace zafrel {

namespace {

enum class Glifo { Detalles, Detener, Salir };

// The buttons' two-image glyphs (normal, then disabled), drawn here so that
// the window needs no bitmap files of its own.
QPixmap GlifoDoble(Glifo g) {
    QPixmap strip(32, 16);
    strip.fill(Qt::transparent);
    QPainter p(&strip);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 2; ++i) {
        const bool gris = i == 1;
        p.save();
        p.translate(16 * i, 0);
        QColor trazo = gris ? QColor(128, 128, 128) : QColor(0, 0, 0);
        switch (g) {
            case Glifo::Detalles:
                p.setPen(QPen(trazo, 1));
                p.setBrush(gris ? QColor(210, 210, 210) : QColor(255, 255, 224));
                p.drawRect(2, 1, 10, 13);
                for (int y = 4; y <= 11; y += 3) p.drawLine(4, y, 10, y);
                break;
            case Glifo::Detener:
                p.setPen(QPen(trazo, 1));
                p.setBrush(gris ? QColor(170, 170, 170) : QColor(200, 0, 0));
                p.drawEllipse(1, 1, 13, 13);
                p.fillRect(5, 5, 6, 6, gris ? QColor(230, 230, 230) : QColor(255, 255, 255));
                break;
            case Glifo::Salir:
                p.setPen(QPen(trazo, 1));
                p.setBrush(gris ? QColor(200, 200, 200) : QColor(160, 110, 40));
                p.drawRect(1, 1, 8, 13);
                p.setPen(QPen(gris ? QColor(128, 128, 128) : QColor(0, 128, 0), 2));
                p.drawLine(6, 8, 14, 8);
                p.drawLine(11, 5, 14, 8);
                p.drawLine(11, 11, 14, 8);
                break;
        }
        p.restore();
    }
    return strip;
}

// Hours, minutes, seconds and milliseconds of an elapsed time; a clock set
// back counts as no time at all.
struct Lapso {
    uint16_t h = 0, m = 0, s = 0, ms = 0;
};
Lapso Desde(rtl::TDateTime inicio) {
    double d = rtl::Now().Val - inicio.Val;
    Lapso l;
    if (d > 0) rtl::DecodeTime(rtl::TDateTime(d), l.h, l.m, l.s, l.ms);
    return l;
}

std::string DosDigitos(uint16_t v) {
    std::string t = std::to_string(v);
    return t.size() < 2 ? "0" + t : t;
}

}  // namespace

TFrmInfoP50::TFrmInfoP50(QObject* owner) : vcl::TForm(owner) {
    IniciarRecursoInfo();
    RegisterHandler("FormCreate", [this](QObject* s) { FormCreate(s); });
    RegisterHandler("SBVerDetallesClick", [this](QObject* s) { SBVerDetallesClick(s); });
    RegisterHandler("BDetenerProcesoClick", [this](QObject* s) { BDetenerProcesoClick(s); });
    RegisterHandler("BSalirClick", [this](QObject* s) { BSalirClick(s); });
    LoadFromUi(QStringLiteral(":/forms/UINFOP50.ui"));

    PSuperior = Component<vcl::TPanel>("PSuperior");
    LNombreItemActual = Component<QLabel>("LNombreItemActual");
    LItemActual = Component<QLabel>("LItemActual");
    LMensaje = Component<QLabel>("LMensaje");
    LMensajeDelProceso = Component<QLabel>("LMensajeDelProceso");
    LUltimo = Component<QLabel>("LUltimo");
    LUltimoError = Component<QLabel>("LUltimoError");
    LErrores = Component<QLabel>("LErrores");
    LNumeroDeErroresProducidos = Component<QLabel>("LNumeroDeErroresProducidos");
    GBTiempos = Component<QGroupBox>("GBTiempos");
    PSuperior1 = Component<vcl::TPanel>("PSuperior1");
    LUltimoT = Component<QLabel>("LUltimoT");
    LUltimoTiempo = Component<QLabel>("LUltimoTiempo");
    LTmpTrn = Component<QLabel>("LTmpTrn");
    LTiempoTranscurrido = Component<QLabel>("LTiempoTranscurrido");
    PInferior1 = Component<vcl::TPanel>("PInferior1");
    GBarraDeAvance = Component<vcl::TGauge>("GBarraDeAvance");
    PInferior = Component<vcl::TPanel>("PInferior");
    SBVerDetalles = Component<vcl::TSpeedButton>("SBVerDetalles");
    BDetenerProceso = Component<vcl::TSpeedButton>("BDetenerProceso");
    BSalir = Component<vcl::TSpeedButton>("BSalir");

    // The labels that change at every item stand where the form places them,
    // with no layout: a fixed size spares a layout request, and the wake-up
    // of the event loop that posts it, at every change of their text.
    for (QLabel* l : {LNombreItemActual, LItemActual, LUltimoTiempo, LTiempoTranscurrido}) l->setFixedSize(l->size());

    SBVerDetalles->SetGlyph(GlifoDoble(Glifo::Detalles));
    BDetenerProceso->SetGlyph(GlifoDoble(Glifo::Detener));
    BSalir->SetGlyph(GlifoDoble(Glifo::Salir));
    for (auto* b : {SBVerDetalles, BDetenerProceso, BSalir}) b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);

    // A single fixed border: the user does not size the window.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(507, 181);

    // A window owned by another object (the data module of a calculation)
    // goes when that object goes, as owned components do.
    if (owner && owner != &vcl::Application())
        connect(owner, &QObject::destroyed, this, [this] { delete this; });

    BindHandlers();
    if (OnCreate) OnCreate(this);
    hide();
}

TFrmInfoP50::~TFrmInfoP50() = default;

vcl::TNotifyEvent* TFrmInfoP50::NotifyEventSlot(std::string_view name) {
    if (name == "OnCreate") return &OnCreate;
    return vcl::TForm::NotifyEventSlot(name);
}

void TFrmInfoP50::FormCreate(QObject* /*Sender*/) { FVerDetalles = true; }

// ---- texts -------------------------------------------------------------------

// A run's window paints at most this often. Between two paints the labels
// and the gauge take every item's values and the window shows them all at
// the next paint; messages are processed at every item all the same.
constexpr std::chrono::milliseconds kIntervaloPintura(33);

void TFrmInfoP50::Texto(QLabel* label, const std::string& text) {
    // setText posts the label's update; while painting waits for its turn
    // the update is dropped and the window's next paint covers it.
    label->setText(QString::fromStdString(text));
}

void TFrmInfoP50::AtenderMensajes() {
    const auto ahora = std::chrono::steady_clock::now();
    if (!updatesEnabled() && ahora - ultimaPintura_ >= kIntervaloPintura) setUpdatesEnabled(true);
    if (updatesEnabled()) ultimaPintura_ = ahora;
    vcl::Application().ProcessMessages();
    // Painting waits until the next turn; clicks, closes and every other
    // message keep being served at each item.
    if (isVisible() && enCurso_) setUpdatesEnabled(false);
}

void TFrmInfoP50::PintarYa() {
    if (!updatesEnabled()) setUpdatesEnabled(true);  // posts one update of the whole window
    ultimaPintura_ = std::chrono::steady_clock::now();
}

void TFrmInfoP50::AsignarItemActual(int n) {
    FItemActual = n;
    Texto(LItemActual, std::to_string(n) + " de " + std::to_string(FItemsAProcesar));
}

void TFrmInfoP50::AsignarNumeroDeErrores(int n) {
    FNumeroDeErroresProducidos = n;
    Texto(LNumeroDeErroresProducidos, std::to_string(n));
}

void TFrmInfoP50::MostrarUltimoTiempo() {
    Lapso l = Desde(FHoraDeInicioItem);
    Texto(LUltimoTiempo,
          std::to_string(l.m) + "m:" + std::to_string(l.s) + "s:" + std::to_string(l.ms) + "ms");
}

void TFrmInfoP50::MostrarTiempoTranscurrido() {
    Lapso l = Desde(FHoraDeInicioTrans);
    Texto(LTiempoTranscurrido, std::to_string(l.h) + "h:" + DosDigitos(l.m) + "m:" + DosDigitos(l.s) + "s");
}

void TFrmInfoP50::PintarBarra() {
    GBarraDeAvance->SetForeColor(vcl::RGB(static_cast<int>(FColorRojo), static_cast<int>(FColorVerde), 0));
    GBarraDeAvance->update();
}

// ---- the run -------------------------------------------------------------------

void TFrmInfoP50::Inicializar(int pCantidadDeRegistros, bool pResetAll) {
    // A count below zero is taken as an empty run: the gauge accepts no
    // maximum below its minimum.
    const int cantidad = std::max(pCantidadDeRegistros, 0);
    NombreItemActual("");                                                          // 1
    FItemsAProcesar = cantidad;                                                    // 2
    AsignarItemActual(0);
    if (pResetAll) {                                                               // 3
        AsignarNumeroDeErrores(0);
        UltimoError("");
        LUltimoTiempo->setText(QStringLiteral("00m:00s:00ms"));
        LTiempoTranscurrido->setText(QStringLiteral("0h:00m:00s"));
        BSalir->setEnabled(false);
        BDetenerProceso->setEnabled(true);
        FHoraDeInicioTransAsignada = false;
        FContinuarProceso = true;
    }
    MensajeDelProceso("");                                                         // 4
    GBarraDeAvance->SetProgress(0);                                                // 5
    GBarraDeAvance->SetMaxValue(cantidad);
    FColorRojo = 0;                                                                // 6
    FColorVerde = 255;
    PintarBarra();
    // An empty run has no step: the bar stays green until it turns blue.
    FPasosDeColor = cantidad > 0 ? 255.0 / (static_cast<double>(cantidad) / 2.0) : 0.0;  // 7
    if (!isVisible()) {                                                            // 8
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect area = screen->availableGeometry();
            move(area.center() - QPoint(width() / 2, height() / 2));
        }
    }
    show();
    PintarYa();
    enCurso_ = true;
    AtenderMensajes();
}

void TFrmInfoP50::MensajeDelProceso(const std::string& Value) {
    if (FContinuarProceso) Texto(LMensajeDelProceso, Value);
}

void TFrmInfoP50::EmpleadoActual(long double pIdentificacion, const std::string& pNombre) {
    NombreItemActual(rtl::FormatFloat("0", static_cast<double>(pIdentificacion)) + "   " + pNombre);
}

void TFrmInfoP50::EmpleadoActual(long double pIdentificacion, const std::string& pNombre, int pInRegActu) {
    NombreItemActual(rtl::FormatFloat("0", static_cast<double>(pIdentificacion)) + "   " + pNombre, pInRegActu);
}

void TFrmInfoP50::NombreItemActual(const std::string& Value) { NombreItemActual(Value, FItemActual + 1); }

void TFrmInfoP50::NombreItemActual(const std::string& Value, int pInRegActu) {
    Texto(LNombreItemActual, Value);
    AsignarItemActual(pInRegActu);
    if (!FHoraDeInicioTransAsignada) {
        FHoraDeInicioTrans = rtl::Now();
        FHoraDeInicioTransAsignada = true;
    }
    FHoraDeInicioItem = rtl::Now();
    // The one point of an item at which the window's buttons (and the rest
    // of the application) are served during a run.
    AtenderMensajes();
}

void TFrmInfoP50::ItemActualTerminado() { EmpleadoActualTerminado(GBarraDeAvance->Progress() + 1); }

void TFrmInfoP50::EmpleadoActualTerminado() { ItemActualTerminado(); }

void TFrmInfoP50::EmpleadoActualTerminado(int pInRegActu) {
    MostrarUltimoTiempo();
    MostrarTiempoTranscurrido();
    GBarraDeAvance->SetProgress(pInRegActu);  // kept within 0 and the maximum
    const int maximo = GBarraDeAvance->MaxValue();
    // An empty run counts as past its half.
    const double razon = maximo > 0 ? static_cast<double>(GBarraDeAvance->Progress()) / maximo : 1.0;
    if (razon > 0.5)
        FColorVerde = std::max(FColorVerde - FPasosDeColor, 0.0);
    else
        FColorRojo = std::min(FColorRojo + FPasosDeColor, 255.0);
    PintarBarra();
}

void TFrmInfoP50::UltimoError(const std::string& Value) {
    if (Value.empty()) {
        Texto(LUltimoError, "");
        return;
    }
    Texto(LUltimoError, LNombreItemActual->text().toStdString() + ": " + Value);
    AsignarNumeroDeErrores(FNumeroDeErroresProducidos + 1);
}

void TFrmInfoP50::Finalizar() {
    MostrarTiempoTranscurrido();
    MensajeDelProceso("PROCESO TERMINADO");
    BSalir->setEnabled(true);
    BDetenerProceso->setEnabled(false);
    GBarraDeAvance->SetForeColor(vcl::RGB(0, 0, 255));
    GBarraDeAvance->update();
    // The run's last values are painted whenever messages are next processed.
    enCurso_ = false;
    PintarYa();
}

// ---- buttons ---------------------------------------------------------------------

void TFrmInfoP50::BDetenerProcesoClick(QObject* /*Sender*/) {
    MensajeDelProceso("DETENIENDO EL PROCESO...");
    FContinuarProceso = false;
}

void TFrmInfoP50::BSalirClick(QObject* /*Sender*/) { Close(); }

void TFrmInfoP50::SBVerDetallesClick(QObject* /*Sender*/) {
    FVerDetalles = !FVerDetalles;
    const int alto = PSuperior->maximumHeight() + PSuperior1->maximumHeight();
    const int signo = FVerDetalles ? 1 : -1;
    PSuperior->setVisible(FVerDetalles);
    PSuperior1->setVisible(FVerDetalles);
    GBTiempos->setFixedHeight(GBTiempos->maximumHeight() + signo * PSuperior1->maximumHeight());
    setFixedHeight(height() + signo * alto);
}

}  // namespace zafrel
