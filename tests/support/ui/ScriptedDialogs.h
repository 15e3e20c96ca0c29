#pragma once
// A dialogs service for tests: it records every question (kind, text,
// caption, icon or type, buttons) and answers from a script, in order. A
// question the script does not expect next fails the test, naming it, and
// gets a harmless answer (cancel, no, nothing chosen). Modal forms are
// scripted too: the script receives the form, acts on it as a user would,
// and returns the modal result.
//
//   testsupport::ScriptedDialogs dialogs;            // installed until destroyed
//   dialogs.ExpectMessageBox("Desea Guardar", vcl::IDYES);
//   ... code under test ...
//   EXPECT_EQ(dialogs.Calls()[0].Caption, "Trivona");
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Form.h"

namespace testsupport {

enum class DialogKind { ShowMessage, MessageDlg, MessageBox, Color, Save, Calendar, Form };
std::string DialogKindName(DialogKind kind);

struct DialogCall {
    DialogCall(DialogKind kind, std::string text, std::string caption, int typeOrIcon = 0, uint32_t buttons = 0)
        : Kind(kind), Text(std::move(text)), Caption(std::move(caption)), TypeOrIcon(typeOrIcon), Buttons(buttons) {}
    DialogKind Kind;
    std::string Text;      // message text, or the form's component name
    std::string Caption;   // message box caption, save dialog title, calendar caption
    int TypeOrIcon = 0;    // TMsgDlgType, or the message box's icon bits
    uint32_t Buttons = 0;  // TMsgDlgButtons, or the message box's button bits
    vcl::TSaveDialogOptions Save;
    int ModalLevel = 0;    // the application's modal level during the question
};

class ScriptedDialogs : public vcl::IDialogs {
public:
    using FormScript = std::function<vcl::TModalResult(vcl::TForm&)>;

    ScriptedDialogs();
    // Restores the service that was installed before; an answer left over
    // fails the test (the code asked less than the test expected).
    ~ScriptedDialogs() override;
    ScriptedDialogs(const ScriptedDialogs&) = delete;
    ScriptedDialogs& operator=(const ScriptedDialogs&) = delete;

    // textPart: a part of the expected text ("" matches any text).
    ScriptedDialogs& ExpectMessage(std::string textPart = "");
    ScriptedDialogs& ExpectMessageDlg(std::string textPart, vcl::TModalResult answer);
    ScriptedDialogs& ExpectMessageBox(std::string textPart, int answer);
    ScriptedDialogs& ExpectColor(std::optional<vcl::TColor> answer);
    ScriptedDialogs& ExpectSave(std::optional<std::string> answer);
    ScriptedDialogs& ExpectCalendar(std::optional<rtl::TDateTime> answer);
    // formName: the form's component name ("" matches any form).
    ScriptedDialogs& ExpectForm(std::string formName, FormScript script);

    const std::vector<DialogCall>& Calls() const { return calls_; }
    size_t Pending() const { return script_.size(); }
    // Forgets what is left of the script without failing.
    void DropPending() { script_.clear(); }

    void ShowMessage(const std::string& text) override;
    vcl::TModalResult MessageDlg(const std::string& text, vcl::TMsgDlgType type, vcl::TMsgDlgButtons buttons,
                                 int helpContext) override;
    int MessageBox(const std::string& text, const std::string& caption, uint32_t flags) override;
    std::optional<vcl::TColor> ColorDialog(vcl::TColor initial) override;
    std::optional<std::string> SaveDialog(const vcl::TSaveDialogOptions& options) override;
    std::optional<rtl::TDateTime> CalendarDialog(const std::string& caption,
                                                  std::optional<rtl::TDateTime> initial) override;
    vcl::TModalResult RunModalForm(vcl::TForm& form) override;

private:
    struct Step {
        Step(DialogKind kind, std::string textPart, int answer = 0)
            : Kind(kind), TextPart(std::move(textPart)), Answer(answer) {}
        DialogKind Kind;
        std::string TextPart;
        int Answer = 0;
        std::optional<vcl::TColor> Color;
        std::optional<std::string> File;
        std::optional<rtl::TDateTime> Date;
        FormScript Script;
    };
    // The next step when it matches the call; otherwise the test fails.
    std::optional<Step> Take(const DialogCall& call);
    std::vector<DialogCall> calls_;
    std::deque<Step> script_;
    vcl::IDialogs* previous_ = nullptr;
};

// The Qt application that UI tests share (offscreen); created at first use.
void EnsureQtApp();

}  // namespace testsupport
