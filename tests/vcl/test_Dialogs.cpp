/*
 * Covers the dialog functions and modal forms, mostly with ScriptedDialogs answering in place of a
 * user. A scripted run records each question and returns the prepared answer, while one test
 * switches to the Qt implementation and runs a real modal loop. ModalCounter listens to the
 * application's modal notifications, so the tests can check that begin and end stay paired, also
 * when an exception leaves the run. Filter parsing and default extensions are checked as plain
 * functions.
 */
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QTimer>

#include "platform/rtl/Exceptions.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Form.h"
#include "tests/support/ui/ScriptedDialogs.h"

using namespace vcl;
using testsupport::DialogKind;
using testsupport::ScriptedDialogs;

namespace {

class DialogsTest : public ::testing::Test {
protected:
    void SetUp() override { testsupport::EnsureQtApp(); }
};

// Counts the application's modal notifications as a form's
// application-events component would.
struct ModalCounter {
    TApplicationEvents events;
    int begins = 0, ends = 0;
    std::vector<std::string> order;
    ModalCounter() {
        // The handlers capture this, so a ModalCounter has to stay where it was constructed; those
        // of a copy would still update the original.
        events.OnModalBegin = [this](QObject*) { ++begins; order.push_back("begin"); };
        events.OnModalEnd = [this](QObject*) { ++ends; order.push_back("end"); };
    }
};

TEST_F(DialogsTest, DoubleRecordsEachQuestionAndAnswersFromTheScript) {
    ScriptedDialogs dialogs;
    // Expectations are used up in the order given, and each needs only part of the text: "Hola"
    // accepts "Hola mundo".
    dialogs.ExpectMessage("Hola")
        .ExpectMessageDlg("Seguro", mrNo)
        .ExpectMessageBox("Desea Guardar", IDYES)
        .ExpectColor(clRed)
        .ExpectSave(std::string("/tmp/salida"));
    ShowMessage("Hola mundo");
    EXPECT_EQ(MessageDlg("¿Seguro?", mtConfirmation, Btns({mbYes, mbNo})), mrNo);
    EXPECT_EQ(MessageBox("Desea Guardar La Nueva Configuración", "Trivona", MB_YESNO | MB_ICONQUESTION), IDYES);
    EXPECT_EQ(ColorDialog(clWhite), std::optional<TColor>(clRed));
    TSaveDialogOptions opt{"Trivona - Exportar ", "*.txt|Texto", "txt", "", ""};
    // The script answers "/tmp/salida"; SaveDialog then adds the default extension "txt" itself.
    EXPECT_EQ(SaveDialog(opt), std::optional<std::string>("/tmp/salida.txt"));

    const auto& calls = dialogs.Calls();
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[1].TypeOrIcon, mtConfirmation);
    EXPECT_EQ(calls[1].Buttons, Btns({mbYes, mbNo}));
    EXPECT_EQ(calls[2].Caption, "Trivona");
    // The flags passed as one value are recorded apart: MB_ICONQUESTION as the icon and MB_YESNO
    // as the buttons.
    EXPECT_EQ(calls[2].TypeOrIcon, static_cast<int>(MB_ICONQUESTION));
    EXPECT_EQ(calls[2].Buttons, MB_YESNO);
    EXPECT_EQ(calls[4].Caption, "Trivona - Exportar ");
    EXPECT_EQ(calls[4].Save.DefaultExt, "txt");
    // Every question was asked inside a modal run.
    for (const auto& c : calls) EXPECT_EQ(c.ModalLevel, 1) << testsupport::DialogKindName(c.Kind);
}

TEST_F(DialogsTest, DoubleFailsTheTestOnAnUnexpectedQuestion) {
    // The macro passes only if the block produces exactly one non-fatal failure containing the
    // given text. The inner braces make the ScriptedDialogs destructor run within the block, so
    // failures reported there count too.
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptedDialogs dialogs;
            ShowMessage("nadie lo esperaba");
        },
        "unexpected question: ShowMessage \"nadie lo esperaba\"");
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptedDialogs dialogs;
            dialogs.ExpectMessageBox("otra cosa", IDOK);
            EXPECT_EQ(MessageBox("Texto distinto", "c", MB_OKCANCEL), IDCANCEL);  // harmless answer
            dialogs.DropPending();
        },
        "the script expected MessageBox \"otra cosa\"");
    EXPECT_NONFATAL_FAILURE({
        ScriptedDialogs dialogs;
        dialogs.ExpectMessage("nunca preguntado");
    },
                            "fewer questions than scripted");
}

TEST_F(DialogsTest, EveryModalRunIsBracketedByModalBeginAndEnd) {
    ModalCounter counter;
    ScriptedDialogs dialogs;
    int beginsSeenInside = -1, endsSeenInside = -1;
    // The callback plays the user while the form is modal. It sets the result on the form and
    // returns mrNone, and ShowModal then returns the form's own mrOk.
    dialogs.ExpectMessage().ExpectForm("FrmModal", [&](TForm& f) {
        beginsSeenInside = counter.begins;
        endsSeenInside = counter.ends;
        EXPECT_EQ(Application().ModalLevel(), 1);
        f.SetModalResult(mrOk);
        return mrNone;
    });
    ShowMessage("uno");
    EXPECT_EQ(counter.order, (std::vector<std::string>{"begin", "end"}));

    TForm form;
    form.setObjectName("FrmModal");
    EXPECT_EQ(form.ShowModal(), mrOk);
    // ShowMessage accounts for one begin and one end; the form's begin is the second, and its end
    // has not yet fired inside the callback.
    EXPECT_EQ(beginsSeenInside, 2);
    EXPECT_EQ(endsSeenInside, 1);
    EXPECT_EQ(counter.begins, 2);
    EXPECT_EQ(counter.ends, 2);
    EXPECT_EQ(Application().ModalLevel(), 0);
}

TEST_F(DialogsTest, ModalEndFiresAlsoWhenTheRunRaises) {
    ModalCounter counter;
    ScriptedDialogs dialogs;
    dialogs.ExpectForm("", [](TForm&) -> TModalResult { throw rtl::EDatabaseError("caída"); });
    TForm form;
    // The exception passes through ShowModal to the caller, and the end notification still fires,
    // so listeners are not left believing that a dialog is open.
    EXPECT_THROW(form.ShowModal(), rtl::EDatabaseError);
    EXPECT_EQ(counter.begins, 1);
    EXPECT_EQ(counter.ends, 1);
}

TEST_F(DialogsTest, QtServiceRunsARealModalLoopUntilAModalResult) {
    ModalCounter counter;
    // SetDialogs returns the service that was installed before. Null shows that no scripted one
    // remains from an earlier test.
    ASSERT_EQ(SetDialogs(nullptr), nullptr);  // the Qt implementation
    TForm form;
    form.resize(200, 100);
    bool shownDuringRun = false;
    // Fires only when ShowModal's loop processes events, so the form is already on screen. Setting
    // the result ends the loop; without it the test would not return.
    QTimer::singleShot(0, &form, [&] {
        shownDuringRun = form.isVisible() && form.IsModal();
        form.SetModalResult(mrYes);
    });
    EXPECT_EQ(form.ShowModal(), mrYes);
    EXPECT_TRUE(shownDuringRun);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(counter.begins, 1);
    EXPECT_EQ(counter.ends, 1);
}

TEST_F(DialogsTest, FilterTextsReadInEitherOrder) {
    struct Case {
        const char* filter;
        std::vector<std::pair<std::string, std::string>> expected;  // description, mask
    } cases[] = {
        {"*.*|Todos los Archivos|*.txt|Texto|*.dbf|DBase",
         {{"Todos los Archivos", "*.*"}, {"Texto", "*.txt"}, {"DBase", "*.dbf"}}},
        {"Texto|*.txt", {{"Texto", "*.txt"}}},
        {"", {}},
    };
    for (const auto& c : cases) {
        auto got = ParseFilter(c.filter);
        // Stops the test on a size mismatch, since the loop below indexes both lists by the same
        // position.
        ASSERT_EQ(got.size(), c.expected.size()) << c.filter;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].Description, c.expected[i].first) << c.filter;
            EXPECT_EQ(got[i].Mask, c.expected[i].second) << c.filter;
        }
    }
    // The extension is added only to a name that has none.
    EXPECT_EQ(ApplyDefaultExt("/tmp/a", "txt"), "/tmp/a.txt");
    EXPECT_EQ(ApplyDefaultExt("/tmp/a.csv", "txt"), "/tmp/a.csv");
    EXPECT_EQ(ApplyDefaultExt("/tmp/a", ""), "/tmp/a");
}

}  // namespace
