// The real dialogs of the Qt dialogs service, on screen and driven with key
// events: they speak Spanish whatever the system's language. Each leaves its
// picture under the build folder's screenshots/.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <filesystem>
#include <functional>

#include "platform/rtl/DateTime.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/Dialogs.h"
#include "tests/support/ui/ScriptedDialogs.h"

using namespace vcl;

namespace {

std::string Picture(const std::string& file) {
    std::filesystem::path dir = std::filesystem::path(ZAFREL_BUILD_DIR) / "screenshots";
    std::filesystem::create_directories(dir);
    return (dir / file).string();
}

class QtDialogsTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::EnsureQtApp();
        before_ = SetDialogs(nullptr);  // the Qt dialogs themselves
        // The user's settings (the last folder) go to a folder of the test.
        settings_ = QDir::tempPath() + "/zafrel-qtdialogs-settings-" + QString::number(QCoreApplication::applicationPid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings_);
    }
    void TearDown() override {
        SetDialogs(before_);
        QDir(settings_).removeRecursively();
    }

    // Acts on the dialog once it is up (the next turn of its own loop).
    void WhenShown(std::function<void(QWidget*)> act) {
        QTimer::singleShot(0, [act] {
            QWidget* w = QApplication::activeModalWidget();
            ASSERT_NE(w, nullptr) << "no dialog came up";
            act(w);
        });
    }

    IDialogs* before_ = nullptr;
    QString settings_;
};

// Whatever the system's language, the application's locale is Spanish and
// Qt's own texts come from its Spanish catalogue.
TEST_F(QtDialogsTest, TheApplicationSpeaksSpanish) {
    EXPECT_EQ(QLocale().language(), QLocale::Spanish);
    EXPECT_EQ(QLocale().monthName(3).toStdString(), "marzo");
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:").toStdString(), "Ver en:");
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel").toStdString(), "Cancelar");
    EXPECT_EQ(QCoreApplication::translate("QPrintDialog", "Print").toStdString(), "Imprimir");
    EXPECT_EQ(QCoreApplication::translate("QMessageBox", "Show Details...").toStdString(), "Mostrar los detalles...");
}

TEST_F(QtDialogsTest, TheCalendarHasSpanishNamesAndStartsOnMonday) {
    QString month, title;
    Qt::DayOfWeek first = Qt::Sunday;
    QString mondayHeader;
    WhenShown([&](QWidget* dlg) {
        auto* cal = dlg->findChild<QCalendarWidget*>();
        ASSERT_NE(cal, nullptr);
        first = cal->firstDayOfWeek();
        if (auto* b = cal->findChild<QToolButton*>("qt_calendar_monthbutton")) month = b->text();
        mondayHeader = cal->locale().dayName(Qt::Monday, QLocale::ShortFormat);
        dlg->grab().save(QString::fromStdString(Picture("calendar_dialog.png")));
        // The next day by the keyboard, then Enter picks it.
        QTest::keyClick(cal->findChild<QWidget*>("qt_calendar_calendarview"), Qt::Key_Right);
        QTest::keyClick(cal->findChild<QWidget*>("qt_calendar_calendarview"), Qt::Key_Return);
    });
    const auto picked = Dialogs().CalendarDialog("Fecha Desde", rtl::EncodeDate(2024, 3, 14));
    EXPECT_EQ(month.toStdString(), "marzo");
    EXPECT_EQ(first, Qt::Monday);
    EXPECT_EQ(mondayHeader.toStdString(), "lun");
    ASSERT_TRUE(picked.has_value());
    EXPECT_EQ(*picked, rtl::EncodeDate(2024, 3, 15));
}

TEST_F(QtDialogsTest, TheSaveDialogSpeaksSpanishAndSuggestsTheName) {
    const QString folder = QDir::tempPath() + "/zafrel-qtdialogs-" + QString::number(QCoreApplication::applicationPid());
    QDir().mkpath(folder);
    QString look, name, accept, suggested;
    WhenShown([&](QWidget* dlg) {
        if (auto* l = dlg->findChild<QLabel*>("lookInLabel")) look = l->text();
        if (auto* l = dlg->findChild<QLabel*>("fileNameLabel")) name = l->text();
        auto* fd = qobject_cast<QFileDialog*>(dlg);
        ASSERT_NE(fd, nullptr);
        for (QPushButton* b : dlg->findChildren<QPushButton*>())
            if (b->isDefault() || b->autoDefault()) accept += b->text() + "|";
        auto* edit = dlg->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(edit, nullptr);
        suggested = edit->text();
        dlg->grab().save(QString::fromStdString(Picture("file_dialog.png")));
        QTest::keyClick(edit, Qt::Key_Return);
    });
    TSaveDialogOptions o;
    o.Title = "Exportar";
    o.Filter = "Documento PDF|*.pdf";
    o.DefaultExt = "pdf";
    o.FileName = "Reporte de Transferencias.pdf";
    o.InitialDir = folder.toStdString();
    const auto chosen = Dialogs().SaveDialog(o);
    EXPECT_EQ(look.toStdString(), "Ver en:");
    EXPECT_NE(name.toStdString().find("Nombre de fichero"), std::string::npos) << name.toStdString();
    EXPECT_TRUE(accept.contains("Guardar")) << accept.toStdString();
    EXPECT_EQ(suggested.toStdString(), "Reporte de Transferencias.pdf");
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(*chosen, (folder + "/Reporte de Transferencias.pdf").toStdString());

    // A caller that names no folder gets the one the user chose last.
    QString opened;
    WhenShown([&](QWidget* dlg) {
        opened = qobject_cast<QFileDialog*>(dlg)->directory().absolutePath();
        qobject_cast<QFileDialog*>(dlg)->reject();
    });
    o.InitialDir.clear();
    EXPECT_FALSE(Dialogs().SaveDialog(o).has_value());
    EXPECT_EQ(opened.toStdString(), folder.toStdString());
    QDir(folder).removeRecursively();
}

// A message box is as wide as its title needs: the window manager cuts no
// part of "Reporte de Transferencias" out of the middle.
TEST_F(QtDialogsTest, AMessageBoxIsWideEnoughForItsTitle) {
    int width = 0, need = 0;
    QString buttons;
    WhenShown([&](QWidget* dlg) {
        width = dlg->width();
        QFont bold = dlg->font();
        bold.setBold(true);
        need = QFontMetrics(bold).horizontalAdvance(dlg->windowTitle()) + 100;
        for (QPushButton* b : dlg->findChildren<QPushButton*>()) buttons += b->text() + "|";
        dlg->grab().save(QString::fromStdString(Picture("message_box.png")));
        QTest::keyClick(dlg, Qt::Key_Escape);
    });
    const int answer = Dialogs().MessageBox("Listo.", "Reporte de Transferencias", MB_OKCANCEL | MB_ICONINFORMATION);
    EXPECT_EQ(answer, IDCANCEL);
    EXPECT_GE(width, need);
    EXPECT_TRUE(buttons.contains("Aceptar")) << buttons.toStdString();
}

}  // namespace
