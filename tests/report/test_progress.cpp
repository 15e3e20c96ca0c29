// The progress window of the calculations: counters, texts, times on an
// injected clock, the bar's colour per finished item, the stop and exit
// buttons and the details toggle.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <set>
#include <vector>

#include <QCoreApplication>
#include <QMouseEvent>

#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QTimer>

#include "framework/UINFOP50.h"
#include "platform/rtl/DateTime.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/Graphics.h"
#include "tests/support/ui/ScriptedDialogs.h"

namespace {

using zafrel::TFrmInfoP50;

// The clock the window reads: a fixed day plus whatever the test advances.
double gReloj = 45366.0;  // 15 March 2024, midnight
rtl::TDateTime Reloj() { return rtl::TDateTime(gReloj); }
void Avanzar(int ms) { gReloj += ms / 86400000.0; }

std::string T(const QLabel* l) { return l->text().toStdString(); }

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Rgb& c) {
    return os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}
Rgb Barra(const TFrmInfoP50& w) {
    vcl::TColor c = w.GBarraDeAvance->ForeColor();
    return {vcl::GetRValue(c), vcl::GetGValue(c), vcl::GetBValue(c)};
}

class ProgresoTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::EnsureQtApp();
        gReloj = 45366.0 + 9.0 / 24;
        rtl::SetClock(Reloj);
        dueno_ = std::make_unique<QObject>();
        info_ = new TFrmInfoP50(dueno_.get());
    }
    void TearDown() override {
        delete info_.data();
        dueno_.reset();
        rtl::SetClock(nullptr);
    }
    // One item as the calculations run it.
    void Item(double id, const std::string& nombre, int ms = 0) {
        info_->EmpleadoActual(id, nombre);
        Avanzar(ms);
        info_->EmpleadoActualTerminado();
    }

    std::unique_ptr<QObject> dueno_;
    QPointer<TFrmInfoP50> info_;
};

TEST_F(ProgresoTest, HiddenUntilInicializarWhichStartsTheRun) {
    EXPECT_FALSE(info_->isVisible());
    EXPECT_EQ(info_->Caption(), "Información del Proceso");
    EXPECT_EQ(info_->width(), 507);
    EXPECT_EQ(info_->height(), 181);
    EXPECT_FALSE(info_->ContinuarProceso());

    info_->Inicializar(25, true);
    EXPECT_TRUE(info_->isVisible());
    EXPECT_EQ(T(info_->LItemActual), "0 de 25");
    EXPECT_EQ(T(info_->LNumeroDeErroresProducidos), "0");
    EXPECT_EQ(T(info_->LUltimoTiempo), "00m:00s:00ms");
    EXPECT_EQ(T(info_->LTiempoTranscurrido), "0h:00m:00s");
    EXPECT_EQ(T(info_->LMensajeDelProceso), "");
    EXPECT_EQ(T(info_->LNombreItemActual), "");
    EXPECT_EQ(T(info_->LUltimoError), "");
    EXPECT_EQ(Barra(*info_), (Rgb{0, 255, 0}));
    EXPECT_EQ(info_->GBarraDeAvance->MaxValue(), 25);
    EXPECT_EQ(info_->GBarraDeAvance->Progress(), 0);
    EXPECT_TRUE(info_->ContinuarProceso());
    EXPECT_TRUE(info_->BDetenerProceso->isEnabled());
    EXPECT_FALSE(info_->BSalir->isEnabled());

    info_->MensajeDelProceso("Cálculo Pensión ...");
    EXPECT_EQ(T(info_->LMensajeDelProceso), "Cálculo Pensión ...");
    info_->EmpleadoActual(800123, "FONDO UNO");
    EXPECT_EQ(T(info_->LItemActual), "1 de 25");
}

TEST_F(ProgresoTest, ItemTexts) {
    struct Caso {
        long double id;
        const char* nombre;
        const char* texto;
    };
    const Caso casos[] = {
        {123456789, "PORVENIR", "123456789   PORVENIR"},
        {12.6L, "X", "13   X"},   // rounded to a whole number
        {12.4L, "", "12   "},
        {8001234567.0L, "SALUD TOTAL", "8001234567   SALUD TOTAL"},  // no thousands separator
    };
    info_->Inicializar(10, true);
    for (const auto& c : casos) {
        info_->EmpleadoActual(c.id, c.nombre);
        EXPECT_EQ(T(info_->LNombreItemActual), c.texto);
    }
    EXPECT_EQ(T(info_->LItemActual), "4 de 10");
    // The overloads set the number instead of counting on.
    info_->EmpleadoActual(5, "N", 8);
    EXPECT_EQ(T(info_->LItemActual), "8 de 10");
    EXPECT_EQ(T(info_->LNombreItemActual), "5   N");
    info_->NombreItemActual("libre");
    EXPECT_EQ(T(info_->LItemActual), "9 de 10");
    info_->NombreItemActual("fijo", 2);
    EXPECT_EQ(T(info_->LItemActual), "2 de 10");
}

TEST_F(ProgresoTest, BarColourPerFinishedItem) {
    struct Caso {
        int cantidad;
        int terminados;
        std::vector<Rgb> colores;  // after each finished item
    };
    const Caso casos[] = {
        {4, 4, {{127, 255, 0}, {255, 255, 0}, {255, 127, 0}, {255, 0, 0}}},
        {3, 3, {{170, 255, 0}, {170, 85, 0}, {170, 0, 0}}},  // red stops past the half
        {2, 2, {{255, 255, 0}, {255, 0, 0}}},
        {1, 1, {{0, 0, 0}}},  // step 510: green clamped at once, red never grows
        {2, 4, {{255, 255, 0}, {255, 0, 0}, {255, 0, 0}, {255, 0, 0}}},  // more items than the count
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(std::to_string(c.cantidad) + " items");
        info_->Inicializar(c.cantidad, true);
        ASSERT_EQ(Barra(*info_), (Rgb{0, 255, 0}));
        for (int i = 0; i < c.terminados; ++i) {
            Item(i + 1, "E");
            EXPECT_EQ(Barra(*info_), c.colores[static_cast<size_t>(i)]) << "after item " << i + 1;
            EXPECT_EQ(info_->GBarraDeAvance->Progress(), std::min(i + 1, c.cantidad));
        }
        info_->Finalizar();
        EXPECT_EQ(Barra(*info_), (Rgb{0, 0, 255}));
        EXPECT_EQ(info_->GBarraDeAvance->Progress(), std::min(c.terminados, c.cantidad));
    }
}

TEST_F(ProgresoTest, PositionOverloadAndGaugeBounds) {
    info_->Inicializar(10, true);
    info_->EmpleadoActualTerminado(7);
    EXPECT_EQ(info_->GBarraDeAvance->Progress(), 7);
    EXPECT_EQ(Barra(*info_), (Rgb{0, 204, 0}));  // 7/10 past the half: green - 51
    info_->EmpleadoActualTerminado(50);
    EXPECT_EQ(info_->GBarraDeAvance->Progress(), 10);
    EXPECT_EQ(Barra(*info_), (Rgb{0, 153, 0}));
    info_->ItemActualTerminado();
    EXPECT_EQ(info_->GBarraDeAvance->Progress(), 10);
    EXPECT_EQ(Barra(*info_), (Rgb{0, 102, 0}));
}

TEST_F(ProgresoTest, TimesOnTheInjectedClock) {
    info_->Inicializar(3, true);
    Avanzar(10000);  // the run's clock starts at the first item, not at Inicializar
    Item(1, "A", 1015);
    EXPECT_EQ(T(info_->LUltimoTiempo), "0m:1s:15ms");
    EXPECT_EQ(T(info_->LTiempoTranscurrido), "0h:00m:01s");
    Avanzar(500);  // between items: counts for the run, not for the item
    Item(2, "B", (61 * 60 + 5) * 1000 + 7);
    EXPECT_EQ(T(info_->LUltimoTiempo), "1m:5s:7ms");  // hours dropped
    EXPECT_EQ(T(info_->LTiempoTranscurrido), "1h:01m:06s");
    Avanzar(2 * 3600 * 1000);
    info_->Finalizar();
    EXPECT_EQ(T(info_->LTiempoTranscurrido), "3h:01m:06s");
    EXPECT_EQ(T(info_->LMensajeDelProceso), "PROCESO TERMINADO");

    // A second run without reset keeps the run's clock and statistics.
    info_->UltimoError("sin cuenta");
    info_->Inicializar(2, false);
    EXPECT_EQ(T(info_->LItemActual), "0 de 2");
    EXPECT_EQ(T(info_->LNumeroDeErroresProducidos), "1");
    EXPECT_EQ(T(info_->LTiempoTranscurrido), "3h:01m:06s");
    EXPECT_TRUE(info_->BSalir->isEnabled());  // buttons stay as Finalizar left them
    EXPECT_FALSE(info_->BDetenerProceso->isEnabled());
    Item(1, "C", 1000);
    EXPECT_EQ(T(info_->LTiempoTranscurrido), "3h:01m:07s");

    // A clock set back shows no time rather than a wrapped one.
    info_->Inicializar(1, true);
    info_->EmpleadoActual(1, "D");
    Avanzar(-5000);
    info_->EmpleadoActualTerminado();
    EXPECT_EQ(T(info_->LUltimoTiempo), "0m:0s:0ms");
    EXPECT_EQ(T(info_->LTiempoTranscurrido), "0h:00m:00s");
}

TEST_F(ProgresoTest, ErrorsAreCountedWithTheItem) {
    info_->Inicializar(5, true);
    info_->EmpleadoActual(900, "FONDO");
    info_->UltimoError("sin contrato");
    EXPECT_EQ(T(info_->LUltimoError), "900   FONDO: sin contrato");
    EXPECT_EQ(T(info_->LNumeroDeErroresProducidos), "1");
    info_->UltimoError("otra");
    EXPECT_EQ(T(info_->LNumeroDeErroresProducidos), "2");
    info_->UltimoError("");
    EXPECT_EQ(T(info_->LUltimoError), "");
    EXPECT_EQ(T(info_->LNumeroDeErroresProducidos), "2");
    info_->Inicializar(5, true);
    EXPECT_EQ(T(info_->LNumeroDeErroresProducidos), "0");
}

TEST_F(ProgresoTest, StopButtonOnlyChangesTheTexts) {
    info_->Inicializar(3, true);
    info_->MensajeDelProceso("Cálculo Salud ...");
    // The user's click waits in the queue until the next item serves it.
    QTimer::singleShot(0, info_->BDetenerProceso, [b = info_->BDetenerProceso] { b->Click(); });
    Item(1, "A");
    EXPECT_FALSE(info_->ContinuarProceso());
    EXPECT_EQ(T(info_->LMensajeDelProceso), "DETENIENDO EL PROCESO...");
    EXPECT_TRUE(info_->BDetenerProceso->isEnabled());
    info_->MensajeDelProceso("otro texto");
    Item(2, "B");
    Item(3, "C");
    EXPECT_EQ(T(info_->LItemActual), "3 de 3");
    EXPECT_EQ(Barra(*info_), (Rgb{170, 0, 0}));
    info_->Finalizar();
    EXPECT_EQ(T(info_->LMensajeDelProceso), "DETENIENDO EL PROCESO...");
    EXPECT_FALSE(info_->BDetenerProceso->isEnabled());
    EXPECT_TRUE(info_->BSalir->isEnabled());
    EXPECT_EQ(Barra(*info_), (Rgb{0, 0, 255}));

    info_->BSalir->Click();  // hides; the caller still frees it
    EXPECT_FALSE(info_->isVisible());
    EXPECT_FALSE(info_.isNull());

    info_->Inicializar(1, true);
    EXPECT_TRUE(info_->ContinuarProceso());
    info_->SetContinuarProceso(false);
    info_->MensajeDelProceso("no se ve");
    EXPECT_EQ(T(info_->LMensajeDelProceso), "");
}

// Counts the paint events a widget receives.
class Pinturas : public QObject {
public:
    explicit Pinturas(QWidget* w) { w->installEventFilter(this); }
    int n = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++n;
        return false;
    }
};

// A long run paints in turns (about 30 a second), whatever the number of
// items, while every item's values stand in the labels; the end of the run
// paints its last values.
TEST_F(ProgresoTest, ALongRunPaintsInTurnsAndShowsItsLastValues) {
    constexpr int kItems = 4000;
    info_->Inicializar(kItems, true);
    vcl::Application().ProcessMessages();
    Pinturas etiqueta(info_->LItemActual), barra(info_->GBarraDeAvance);
    const auto inicio = std::chrono::steady_clock::now();
    for (int i = 1; i <= kItems; ++i) {
        info_->EmpleadoActual(i, "FONDO");
        ASSERT_EQ(T(info_->LItemActual), std::to_string(i) + " de " + std::to_string(kItems));
        info_->EmpleadoActualTerminado();
    }
    const double segundos = std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
    // A turn may reach a widget twice (its own posted update and the
    // window's); a busy machine may start one turn late.
    const int turnos = 2 * (static_cast<int>(segundos * 1000 / 33) + 2);
    EXPECT_LE(etiqueta.n, turnos) << segundos << " s";
    EXPECT_LE(barra.n, turnos) << segundos << " s";
    EXPECT_LT(etiqueta.n, kItems / 4);
    const int antes = etiqueta.n;
    info_->Finalizar();
    vcl::Application().ProcessMessages();
    EXPECT_GT(etiqueta.n, antes);
    EXPECT_EQ(T(info_->LItemActual), std::to_string(kItems) + " de " + std::to_string(kItems));
    EXPECT_EQ(Barra(*info_), (Rgb{0, 0, 255}));
}

// A user's click on the stop button, as the window system delivers it (a
// press and a release in the queue), is served at the very next item, also
// between two paints.
TEST_F(ProgresoTest, AClickDuringALongRunIsSeenAtTheNextItem) {
    constexpr int kItems = 3000;
    info_->Inicializar(kItems, true);
    auto* boton = info_->BDetenerProceso;
    const QPointF dentro(boton->width() / 2.0, boton->height() / 2.0);
    const QPointF global = boton->mapToGlobal(dentro);
    for (int i = 1; i <= kItems; ++i) {
        if (i == 1500) {
            QCoreApplication::postEvent(boton, new QMouseEvent(QEvent::MouseButtonPress, dentro, global, Qt::LeftButton,
                                                               Qt::LeftButton, Qt::NoModifier));
            QCoreApplication::postEvent(boton, new QMouseEvent(QEvent::MouseButtonRelease, dentro, global,
                                                               Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
        }
        info_->EmpleadoActual(i, "FONDO");
        ASSERT_EQ(info_->ContinuarProceso(), i < 1500) << "item " << i;
        info_->EmpleadoActualTerminado();
    }
    EXPECT_EQ(T(info_->LMensajeDelProceso), "DETENIENDO EL PROCESO...");
    info_->Finalizar();
}

TEST_F(ProgresoTest, DetailsToggleRestoresHeights) {
    info_->Inicializar(2, true);
    const int forma = info_->height(), grupo = info_->GBTiempos->height();
    ASSERT_EQ(forma, 181);
    ASSERT_EQ(grupo, 60);
    info_->SBVerDetalles->Click();
    vcl::Application().ProcessMessages();
    EXPECT_FALSE(info_->PSuperior->isVisible());
    EXPECT_FALSE(info_->PSuperior1->isVisible());
    EXPECT_TRUE(info_->GBarraDeAvance->isVisible());
    EXPECT_TRUE(info_->BDetenerProceso->isVisible());
    EXPECT_EQ(info_->height(), forma - 89 - 26);
    EXPECT_EQ(info_->GBTiempos->height(), grupo - 26);
    info_->SBVerDetalles->Click();
    vcl::Application().ProcessMessages();
    EXPECT_TRUE(info_->PSuperior->isVisible());
    EXPECT_TRUE(info_->PSuperior1->isVisible());
    EXPECT_EQ(info_->height(), forma);
    EXPECT_EQ(info_->GBTiempos->height(), grupo);
}

TEST_F(ProgresoTest, EmptyRunDoesNotBreak) {
    for (int cantidad : {0, -3}) {
        info_->Inicializar(cantidad, true);
        EXPECT_EQ(T(info_->LItemActual), "0 de 0");
        EXPECT_EQ(info_->GBarraDeAvance->MaxValue(), 0);
        Item(1, "X");
        EXPECT_EQ(info_->GBarraDeAvance->Progress(), 0);
        EXPECT_EQ(Barra(*info_), (Rgb{0, 255, 0}));
        info_->Finalizar();
        EXPECT_EQ(Barra(*info_), (Rgb{0, 0, 255}));
    }
}

TEST_F(ProgresoTest, GoesWithItsOwner) {
    dueno_.reset();
    EXPECT_TRUE(info_.isNull());
}

TEST_F(ProgresoTest, Screenshot) {
    info_->Inicializar(4, true);
    info_->MensajeDelProceso("Generación Información Reporte de Transferencias Cálculo Pensión ...");
    Item(800123456, "FONDO DE PENSIONES PORVENIR", 1250);
    info_->EmpleadoActual(800987654, "COLFONDOS");
    info_->UltimoError("sin cuenta");
    vcl::Application().ProcessMessages();
    const std::filesystem::path dir = std::filesystem::path(ZAFREL_BUILD_DIR) / "screenshots";
    std::filesystem::create_directories(dir);
    const QString path = QString::fromStdString((dir / "progress_window.png").string());
    // In a run the window paints only at its turns; the picture is what the
    // next turn shows.
    info_->setUpdatesEnabled(true);
    const QImage picture = info_->grab().toImage();
    ASSERT_TRUE(picture.save(path));
    // A window that did not paint grabs as one flat colour.
    std::set<QRgb> colours;
    for (int y = 0; y < picture.height(); y += 2)
        for (int x = 0; x < picture.width(); x += 2) colours.insert(picture.pixel(x, y));
    EXPECT_GT(colours.size(), 8u);
}

}  // namespace
