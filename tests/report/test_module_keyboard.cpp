// The parameters form under the keyboard, in a shown window with real key
// events: the Tab order of its controls and Enter on the default button.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include "ModuleFixture.h"
#include "platform/suite/VzCmbCodigo.h"
#include "platform/vcl/StdCtrls.h"

using moduletest::ModuloTest;
using zafrel::TFrmZafrel;

namespace {

TFrmZafrel& Mostrar(TFrmZafrel& f) {
    f.show();
    f.activateWindow();
    QApplication::processEvents();
    return f;
}

void Tecla(Qt::Key tecla, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QWidget* foco = QApplication::focusWidget();
    ASSERT_NE(foco, nullptr) << "nothing has the focus";
    QTest::keyClick(foco, tecla, mods);
}

// The names of the controls that Tab (or Shift+Tab) visits from `desde`,
// until the focus comes back to it.
std::vector<std::string> Recorrido(QWidget* desde, bool atras = false, int maximo = 30) {
    desde->setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();
    std::vector<std::string> nombres;
    for (int i = 0; i < maximo; ++i) {
        QWidget* foco = QApplication::focusWidget();
        nombres.push_back(foco ? foco->objectName().toStdString() : "(nada)");
        Tecla(atras ? Qt::Key_Backtab : Qt::Key_Tab, atras ? Qt::ShiftModifier : Qt::NoModifier);
        if (QApplication::focusWidget() == desde) break;
    }
    return nombres;
}

TEST_F(ModuloTest, TabVisitsThePeriodSourceExclusionsClassThenTheButtons) {
    auto& f = Mostrar(Firmar());
    using V = std::vector<std::string>;
    // The class boxes are disabled until the exclusion is checked.
    EXPECT_EQ(Recorrido(f.EdtFecDesd), (V{"EdtFecDesd", "EdtFecHast", "CmbBoxTabla", "ChkPenJub", "ChkMostTranf",
                                          "ChkTipNomina", "BitBtnPrelimin", "BitBtnImprimir", "cmbEmpresa"}));

    // Checked by the keyboard, the class boxes join: the name box first.
    f.ChkTipNomina->setFocus();
    Tecla(Qt::Key_Space);
    ASSERT_TRUE(f.ChkTipNomina->isChecked());
    f.Edtcodtnom->setText("7");  // leaving an empty code box would be a conversion error
    const V conClase{"EdtFecDesd", "EdtFecHast",   "CmbBoxTabla",    "ChkPenJub",      "ChkMostTranf",
                     "Edtnomtnom", "Edtcodtnom",   "ChkTipNomina",   "BitBtnPrelimin", "BitBtnImprimir",
                     "cmbEmpresa"};
    EXPECT_EQ(Recorrido(f.EdtFecDesd), conClase);
    // Shift+Tab walks the same way back.
    V atras = Recorrido(f.EdtFecDesd, true);
    ASSERT_FALSE(atras.empty());
    std::reverse(atras.begin() + 1, atras.end());
    EXPECT_EQ(atras, conClase);
    EXPECT_TRUE(Errores().empty()) << Errores().front();
}

TEST_F(ModuloTest, EnterInAnyBoxPressesPreliminar) {
    auto& f = Mostrar(Firmar());
    ASSERT_TRUE(f.BitBtnPrelimin->isDefault());
    // Without a data source the request stops at its check: each press
    // leaves that error, so the count tells the presses.
    const std::vector<QWidget*> cajas{f.EdtFecDesd, f.EdtFecHast, f.CmbBoxTabla, f.ChkPenJub, f.ChkMostTranf,
                                      f.cmbEmpresa, f.BitBtnPrelimin};
    size_t vistas = 0;
    for (QWidget* caja : cajas) {
        SCOPED_TRACE(caja->objectName().toStdString());
        caja->setFocus();
        QApplication::processEvents();
        Tecla(caja == f.EdtFecHast ? Qt::Key_Enter : Qt::Key_Return);
        const auto errores = Errores();
        ASSERT_EQ(errores.size(), ++vistas);
        EXPECT_NE(errores.back().find(zafrel::kMsgSinOrigen), std::string::npos) << errores.back();
    }
    // Enter leaves the check box as it was and the combo on no source.
    EXPECT_FALSE(f.ChkPenJub->isChecked());
    EXPECT_EQ(f.CmbBoxTabla->currentIndex(), -1);
    // While a request runs its commands are locked: Enter asks for nothing.
    f.BitBtnPrelimin->setEnabled(false);
    f.EdtFecDesd->setFocus();
    Tecla(Qt::Key_Return);
    EXPECT_EQ(Errores().size(), vistas);
}

}  // namespace
