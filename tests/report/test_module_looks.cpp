// How the module's windows look where a user noticed: the progress window's
// texts and gauge, and the class check box on its group's edge.
#include <QApplication>
#include <QCheckBox>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>

#include "ModuleFixture.h"
#include "framework/UINFOP50.h"
#include "platform/vcl/Gauge.h"

using moduletest::ModuloTest;

namespace {

TEST(VentanaProgreso, TakesTheFormsSansFontAndHasRoomForTheLongestTitle) {
    testsupport::EnsureQtApp();
    zafrel::TFrmInfoP50 info(nullptr);
    EXPECT_EQ(info.LMensajeDelProceso->width(), 377);
    EXPECT_EQ(info.LUltimoError->width(), 417);
    // The percentage is written in the form's own font, a sans one.
    EXPECT_EQ(info.GBarraDeAvance->font(), info.font());
    EXPECT_EQ(QFontInfo(info.GBarraDeAvance->font()).styleHint() == QFont::Serif, false);
    EXPECT_NE(QFontInfo(info.GBarraDeAvance->font()).family().toStdString().find("Sans"), std::string::npos)
        << QFontInfo(info.GBarraDeAvance->font()).family().toStdString();
    for (const char* titulo : {zafrel::kMsgCalculoPension, zafrel::kMsgCalculoSalud}) {
        info.Inicializar(3, true);
        info.MensajeDelProceso(titulo);
        const QLabel* l = info.LMensajeDelProceso;
        EXPECT_LE(l->fontMetrics().horizontalAdvance(l->text()), l->contentsRect().width()) << titulo;
        EXPECT_LE(l->geometry().right(), l->parentWidget()->width()) << "the line runs off the window";
        info.Finalizar();
    }
}

TEST_F(ModuloTest, TheClassCheckBoxStandsOnItsGroupsTopEdge) {
    auto& f = Firmar();
    f.show();
    QApplication::processEvents();
    EXPECT_EQ(f.GroupBox1->title(), "");
    EXPECT_EQ(f.ChkTipNomina->parentWidget(), f.GroupBox1);
    EXPECT_EQ(f.ChkTipNomina->y(), 0) << "on the edge, not a row inside the box";
    // The rows of the box lie below it.
    for (QWidget* w : std::initializer_list<QWidget*>{f.Label5, f.Edtcodtnom, f.Edtnomtnom})
        EXPECT_GE(w->y(), f.ChkTipNomina->geometry().bottom()) << w->objectName().toStdString();
}

}  // namespace
