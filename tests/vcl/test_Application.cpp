/*
 * Exercises the process-wide Application and Screen objects, partly through real Qt events and
 * partly through errors thrown inside Guarded. The tests share one Application instance, so the
 * fixture clears its event handlers and terminated state before and after each of them. Where a
 * dialog could appear, a ScriptedDialogs stands in for the user and reports questions it was not
 * told to expect. Format settings and the screen cursor lie outside the fixture, so the tests that
 * change them reset them themselves.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QLabel>
#include <QTimer>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/Form.h"
#include "platform/vcl/Screen.h"
#include "tests/support/ui/ScriptedDialogs.h"

using namespace vcl;
using testsupport::ScriptedDialogs;

namespace {

class ApplicationTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Has to come first: several tests build widgets, and Qt aborts when a QWidget is
        // constructed without a QApplication.
        testsupport::EnsureQtApp();
        saved_ = Application().Title;
        Application().OnException = nullptr;
        Application().OnHint = nullptr;
        Application().OnHelp = nullptr;
        Application().ResetTerminated();
    }
    void TearDown() override {
        Application().Title = saved_;
        // The handlers installed by the tests are lambdas that capture locals of the test body by
        // reference. One left in place would write through dead references as soon as a later
        // event was raised.
        Application().OnException = nullptr;
        Application().OnHint = nullptr;
        Application().OnHelp = nullptr;
        Application().HelpFile.clear();
        Application().ResetTerminated();
    }
    std::string saved_;
};

TEST_F(ApplicationTest, AnEscapedErrorWithoutHandlerShowsAPlainErrorMessage) {
    ScriptedDialogs dialogs;
    dialogs.ExpectMessageBox("No hay conexión", IDOK);
    Application().Title = "Reporte de Transferencias";
    QObject sender;
    // Guarded keeps the exception from leaving, so the lines after it still run. With no
    // OnException set, the error ends in a message box whose text gains a full stop: "No hay
    // conexión" is shown as "No hay conexión." under the application's Title.
    Guarded(&sender, [] { throw rtl::EDatabaseError("No hay conexión"); });
    ASSERT_EQ(dialogs.Calls().size(), 1u);
    EXPECT_EQ(dialogs.Calls()[0].Text, "No hay conexión.");
    EXPECT_EQ(dialogs.Calls()[0].Caption, "Reporte de Transferencias");
    EXPECT_EQ(dialogs.Calls()[0].TypeOrIcon, static_cast<int>(MB_ICONSTOP));
}

TEST_F(ApplicationTest, TheExceptionEventReceivesTheErrorAndItsSender) {
    ScriptedDialogs dialogs;  // nothing may be shown: the handler decides
    QObject sender;
    const QObject* gotSender = nullptr;
    std::string gotText;
    bool gotDatabase = false;
    bool gotNull = false;
    Application().OnException = [&](QObject* s, const std::exception* e) {
        gotSender = s;
        gotNull = e == nullptr;
        if (e) {
            gotText = e->what();
            // The cast succeeds only if the handler gets the object with its thrown type intact,
            // not a copy cut down to a base class.
            gotDatabase = dynamic_cast<const rtl::EDatabaseError*>(e) != nullptr;
        }
    };
    Guarded(&sender, [] { throw rtl::EDatabaseError("fallo remoto"); });
    EXPECT_EQ(gotSender, &sender);
    EXPECT_EQ(gotText, "fallo remoto");
    EXPECT_TRUE(gotDatabase);
    // An int is not a std::exception. The handler is still called, but with a null pointer, so a
    // handler must test e before using it.
    Guarded(&sender, [] { throw 42; });
    EXPECT_TRUE(gotNull);
}

TEST_F(ApplicationTest, SilentAbortReachesNobody) {
    ScriptedDialogs dialogs;
    int calls = 0;
    Application().OnException = [&](QObject*, const std::exception*) { ++calls; };
    // EAbort ends inside Guarded: the handler is not called, and the empty script would report a
    // message box.
    Guarded(nullptr, [] { throw rtl::EAbort("silencio"); });
    EXPECT_EQ(calls, 0);
}

TEST_F(ApplicationTest, AnErrorOfAHandlerBoundToAWidgetGoesToTheApplication) {
    ScriptedDialogs dialogs;
    std::string got;
    Application().OnException = [&](QObject*, const std::exception* e) { got = e ? e->what() : "?"; };
    QLabel label;
    SetNotifyEvent(&label, "OnClick", [](QObject*) { throw rtl::EConvertError("'x' is not a valid integer value"); });
    // Raised by code the error propagates; raised by the event loop it does not.
    EXPECT_THROW(FireNotifyEvent(&label, "OnClick"), rtl::EConvertError);
    // A release at (1, 1) without an earlier press is enough to raise OnClick. The label is sized
    // 20 by 20 before delivery, so the point lies inside it.
    QMouseEvent press(QEvent::MouseButtonRelease, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    label.resize(20, 20);
    QApplication::sendEvent(&label, &press);
    EXPECT_EQ(got, "'x' is not a valid integer value");
}

TEST_F(ApplicationTest, TerminatePostsAQuitAndLetsTheCallerGoOn) {
    bool ranAfter = false;
    bool quitReached = false;
    // The zero timer fires once exec() is running. A quit requested before the loop starts would
    // have no effect in Qt.
    QTimer::singleShot(0, [&] {
        Application().Terminate();
        ranAfter = true;  // Terminate never interrupts the code that asked
    });
    QTimer guard;
    guard.setSingleShot(true);
    // Exit code 7 marks the watchdog, since a normal quit makes exec() return 0. Without this
    // timer a Terminate that posted nothing would hang the test run.
    QObject::connect(&guard, &QTimer::timeout, [&] { QCoreApplication::exit(7); });
    guard.start(5000);
    int rc = QCoreApplication::exec();
    quitReached = rc == 0;
    EXPECT_TRUE(ranAfter);
    EXPECT_TRUE(quitReached) << "the event loop ended by the watchdog, not by Terminate";
    EXPECT_TRUE(Application().Terminated());
}

TEST_F(ApplicationTest, OwnsFormsInCreationOrderUntilTheyGo) {
    // Counts and indexes are taken relative to this value, so forms that are already registered do
    // not disturb the test.
    const int before = Application().ComponentCount();
    auto* a = new TForm();
    a->setObjectName("DtmUno");
    auto* b = new TForm();
    b->setObjectName("FrmDos");
    TForm* owned = new TForm(b);  // owned by the form, not the application
    ASSERT_EQ(Application().ComponentCount(), before + 2);
    EXPECT_EQ(Application().Components(before), a);
    EXPECT_EQ(Application().Components(before + 1), b);
    EXPECT_EQ(b->FindComponent(""), nullptr);
    EXPECT_EQ(b->ComponentList().back(), owned);
    // Deleting a form closes the gap it leaves: b moves from index before + 1 to before, and the
    // old last index now raises EListError.
    delete a;
    EXPECT_EQ(Application().ComponentCount(), before + 1);
    EXPECT_EQ(Application().Components(before), b);
    EXPECT_THROW(Application().Components(before + 1), rtl::EListError);
    delete owned;
    delete b;
}

TEST_F(ApplicationTest, HintChangesRaiseTheHintEvent) {
    std::vector<std::string> seen;
    // The event carries no text, so the handler reads the new hint back from the Application.
    Application().OnHint = [&](QObject*) { seen.push_back(Application().Hint()); };
    Application().SetHint("Selección y ordenamientos");
    QLabel label;
    label.setToolTip("Acerca de Trivona");
    QEvent enter(QEvent::Enter);
    // Entering the label makes its tool tip the current hint, although nothing connects this label
    // to the Application explicitly.
    QApplication::sendEvent(&label, &enter);
    EXPECT_EQ(seen, (std::vector<std::string>{"Selección y ordenamientos", "Acerca de Trivona"}));
}

TEST_F(ApplicationTest, HelpRequestsNameTheFileAndContext) {
    uint16_t command = 0;
    intptr_t data = 0;
    // The handler receives the context number as data, here 1200, and reports through its return
    // value that it dealt with the request.
    Application().OnHelp = [&](uint16_t c, intptr_t d, bool& callHelp) {
        command = c;
        data = d;
        callHelp = false;
        return true;
    };
    Application().HelpFile = "/opt/trivona/ayudas/zafrel.pdf";
    EXPECT_TRUE(Application().HelpContext(1200));
    EXPECT_EQ(command, HELP_CONTEXT);
    EXPECT_EQ(data, 1200);
    // Without a handler the request reaches the viewer (none is launched offscreen).
    Application().OnHelp = nullptr;
    EXPECT_TRUE(Application().HelpContext(33));
    EXPECT_EQ(Application().LastHelpFile, "/opt/trivona/ayudas/zafrel.pdf");
    EXPECT_EQ(Application().LastHelpContext, 33);
    Application().HelpFile.clear();
    // With neither a handler nor a help file there is nowhere to send the request, and the result
    // is false.
    EXPECT_FALSE(Application().HelpContext(33));
}

TEST_F(ApplicationTest, FormatSettingsFollowTheSystemOnlyWhileAllowed) {
    const bool before = Application().UpdateFormatSettings();
    Application().SetUpdateFormatSettings(false);
    rtl::FormatSettings().ShortDateFormat = "yyyy/MM/dd";
    // While updates are switched off, the notification returns false and the format set by hand
    // survives.
    EXPECT_FALSE(rtl::SystemSettingsChanged());
    EXPECT_EQ(rtl::FormatSettings().ShortDateFormat, "yyyy/MM/dd");
    Application().SetUpdateFormatSettings(true);
    EXPECT_TRUE(Application().UpdateFormatSettings());
    Application().SetUpdateFormatSettings(before);
    // The format settings are global, so the date format changed above would otherwise leak into
    // later tests.
    rtl::FormatSettings() = rtl::TFormatSettings::Defaults();
}

TEST_F(ApplicationTest, ScreenCursorOverridesAndRestores) {
    Screen().SetCursor(crHourGlass);
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    // A numbered cursor the program never added shows the default arrow.
    Screen().SetCursor(5);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::ArrowCursor);
    Screen().SetCursorShape(5, QCursor(Qt::WhatsThisCursor));
    Screen().SetCursor(5);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WhatsThisCursor);
    // One crDefault removes the override after three earlier SetCursor calls, so each call
    // replaces the previous cursor. Qt's own override cursors form a stack, and pushing one per
    // call would leave two behind.
    Screen().SetCursor(crDefault);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(Screen().Cursor(), crDefault);
    QCursor c;
    EXPECT_FALSE(LoadCursorResource("NO_EXISTE", c));
}

}  // namespace
