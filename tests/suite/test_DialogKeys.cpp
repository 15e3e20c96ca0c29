// Enter and Escape in the suite's modal windows, pressed as a user presses
// them: real key events to the focused control of the running window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <functional>

#include "platform/suite/QbeDialog.h"
#include "platform/suite/VNotas.h"
#include "platform/vcl/Dialogs.h"
#include "tests/support/ui/ScriptedDialogs.h"

using namespace suite;

namespace {

std::vector<QbeField> Fields() {
    return {{"COD_CCOS", "Centro de Costos", data::ftSmallint}, {"NRO_CONT", "Contrato", data::ftString}};
}

QbeSqlBuilder Checker() {
    QbeSqlBuilder b;
    b.BaseSql = "select a.cod_ccos, a.nro_cont from nm_autol a";
    b.Fields = Fields();
    return b;
}

// Runs the form modally with the real dialogs service; `keys` acts once the
// window is up. A window that the keys leave open is closed after a while,
// and the run reports it through `leftOpen`.
vcl::TModalResult RunWithKeys(vcl::TForm& form, const std::function<void()>& keys, bool& leftOpen) {
    vcl::IDialogs* before = vcl::SetDialogs(nullptr);
    leftOpen = false;
    QTimer::singleShot(0, &form, [&] {
        form.activateWindow();
        QApplication::processEvents();
        keys();
    });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &form, [&] {
        leftOpen = true;
        form.SetModalResult(vcl::mrAbort);
    });
    guard.start(3000);
    const vcl::TModalResult r = form.ShowModal();
    vcl::SetDialogs(before);
    return r;
}

void Press(Qt::Key key) {
    QWidget* target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr) << "nothing has the focus";
    QTest::keyClick(target, key);
}

TEST(DialogKeys, EscapeClosesTheSelectionAndTheNotesWindows) {
    testsupport::EnsureQtApp();
    {
        TQbeDialog d(nullptr, Fields(), Checker());
        bool leftOpen = false;
        auto* todos = d.findChild<QCheckBox*>("ChkTodos");
        ASSERT_NE(todos, nullptr);
        const auto r = RunWithKeys(d, [&] {
            todos->setFocus();
            Press(Qt::Key_Escape);
        }, leftOpen);
        EXPECT_FALSE(leftOpen) << "Escape left the selection window open";
        EXPECT_EQ(r, vcl::mrCancel);
        EXPECT_FALSE(d.isVisible());
    }
    {
        TFrmNotas w(nullptr, nullptr, "FrmZafrel", "Reporte de Transferencias", "admin");
        auto* editor = w.findChild<QPlainTextEdit*>("MemNota");
        ASSERT_NE(editor, nullptr);
        bool leftOpen = false;
        RunWithKeys(w, [&] {
            editor->setFocus();
            Press(Qt::Key_Escape);
        }, leftOpen);
        EXPECT_FALSE(leftOpen) << "Escape left the notes window open";
        EXPECT_FALSE(w.isVisible());
    }
}

// Enter presses the default button from a check box; the note's box keeps
// Enter for its new lines.
TEST(DialogKeys, EnterPressesTheDefaultButtonUnlessTheControlUsesIt) {
    testsupport::EnsureQtApp();
    {
        TQbeDialog d(nullptr, Fields(), Checker());
        bool leftOpen = false;
        d.SetAllRows(true);
        auto* todos = d.findChild<QCheckBox*>("ChkTodos");
        const auto r = RunWithKeys(d, [&] {
            todos->setFocus();
            Press(Qt::Key_Return);
        }, leftOpen);
        EXPECT_FALSE(leftOpen) << "Enter did not press Aceptar";
        EXPECT_EQ(r, vcl::mrOk);
    }
    {
        TFrmNotas w(nullptr, nullptr, "FrmZafrel", "Reporte de Transferencias", "admin");
        auto* editor = w.findChild<QPlainTextEdit*>("MemNota");
        bool leftOpen = false;
        RunWithKeys(w, [&] {
            editor->setFocus();
            QTest::keyClicks(editor, "uno");
            Press(Qt::Key_Return);
            QTest::keyClicks(editor, "dos");
            w.SetModalResult(vcl::mrIgnore);
        }, leftOpen);
        EXPECT_EQ(editor->toPlainText().toStdString(), "uno\ndos");
    }
}

}  // namespace
