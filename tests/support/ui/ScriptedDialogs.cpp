/*
 * Replaces the application's dialogs service with one that answers from a queue. The Expect calls
 * append steps; each dialog the code opens becomes a DialogCall and goes through Take, which logs
 * it, compares it with the front step and hands that step over, or records a test failure and
 * returns nothing. The dialog method then gives the step's answer or a cancelling one. Forms also
 * need the Qt application that EnsureQtApp creates.
 */
#include "tests/support/ui/ScriptedDialogs.h"

#include <QApplication>
#include <gtest/gtest.h>

#include "platform/vcl/Application.h"

namespace testsupport {

std::string DialogKindName(DialogKind kind) {
    switch (kind) {
        case DialogKind::ShowMessage: return "ShowMessage";
        case DialogKind::MessageDlg: return "MessageDlg";
        case DialogKind::MessageBox: return "MessageBox";
        case DialogKind::Color: return "ColorDialog";
        case DialogKind::Save: return "SaveDialog";
        case DialogKind::Calendar: return "CalendarDialog";
        case DialogKind::Form: return "modal form";
    }
    return "?";
}

// SetDialogs hands back the service it replaces. Objects whose lifetimes overlap must be destroyed
// in reverse order, or the wrong service ends up installed.
ScriptedDialogs::ScriptedDialogs() { previous_ = vcl::SetDialogs(this); }

ScriptedDialogs::~ScriptedDialogs() {
    vcl::SetDialogs(previous_);
    if (!script_.empty()) {
        ADD_FAILURE() << "the code asked fewer questions than scripted; next expected: "
                      << DialogKindName(script_.front().Kind) << " \"" << script_.front().TextPart << "\"";
    }
}

ScriptedDialogs& ScriptedDialogs::ExpectMessage(std::string textPart) {
    script_.emplace_back(DialogKind::ShowMessage, std::move(textPart));
    return *this;
}
ScriptedDialogs& ScriptedDialogs::ExpectMessageDlg(std::string textPart, vcl::TModalResult answer) {
    script_.emplace_back(DialogKind::MessageDlg, std::move(textPart), answer);
    return *this;
}
ScriptedDialogs& ScriptedDialogs::ExpectMessageBox(std::string textPart, int answer) {
    script_.emplace_back(DialogKind::MessageBox, std::move(textPart), answer);
    return *this;
}
ScriptedDialogs& ScriptedDialogs::ExpectColor(std::optional<vcl::TColor> answer) {
    Step s(DialogKind::Color, "");
    // No value here stands for a user who cancels the dialog.
    s.Color = answer;
    script_.push_back(std::move(s));
    return *this;
}
ScriptedDialogs& ScriptedDialogs::ExpectSave(std::optional<std::string> answer) {
    Step s(DialogKind::Save, "");
    s.File = std::move(answer);
    script_.push_back(std::move(s));
    return *this;
}
ScriptedDialogs& ScriptedDialogs::ExpectCalendar(std::optional<rtl::TDateTime> answer) {
    Step s(DialogKind::Calendar, "");
    s.Date = answer;
    script_.push_back(std::move(s));
    return *this;
}
ScriptedDialogs& ScriptedDialogs::ExpectForm(std::string formName, FormScript script) {
    Step s(DialogKind::Form, std::move(formName));
    s.Script = std::move(script);
    script_.push_back(std::move(s));
    return *this;
}

std::optional<ScriptedDialogs::Step> ScriptedDialogs::Take(const DialogCall& call) {
    // Logged before the comparison, so Calls also shows questions that were not expected.
    calls_.push_back(call);
    calls_.back().ModalLevel = vcl::Application().ModalLevel();
    auto describe = [&] { return DialogKindName(call.Kind) + " \"" + call.Text + "\" (caption \"" + call.Caption + "\")"; };
    if (script_.empty()) {
        ADD_FAILURE() << "unexpected question: " << describe();
        return std::nullopt;
    }
    const Step& next = script_.front();
    bool kindOk = next.Kind == call.Kind;
    // A form's name has to match in full, while other texts need only contain the expected part: a
    // form step for "Frm" does not match FrmQbe, but a message step for "Escriba" matches "Escriba
    // el texto".
    bool textOk = next.TextPart.empty() ||
                  (call.Kind == DialogKind::Form ? call.Text == next.TextPart
                                                 : call.Text.find(next.TextPart) != std::string::npos);
    if (!kindOk || !textOk) {
        // The unmatched step stays at the front, so the next question is compared with it too, and
        // the destructor reports it if it is still there at the end.
        ADD_FAILURE() << "unexpected question: " << describe() << "; the script expected "
                      << DialogKindName(next.Kind) << " \"" << next.TextPart << "\"";
        return std::nullopt;
    }
    Step s = std::move(script_.front());
    // Removed before its answer is used: a form's script may queue and trigger further dialogs
    // while it runs, and these must find the next step at the front.
    script_.pop_front();
    return s;
}

void ScriptedDialogs::ShowMessage(const std::string& text) { Take(DialogCall(DialogKind::ShowMessage, text, "")); }

vcl::TModalResult ScriptedDialogs::MessageDlg(const std::string& text, vcl::TMsgDlgType type,
                                              vcl::TMsgDlgButtons buttons, int) {
    auto s = Take(DialogCall(DialogKind::MessageDlg, text, "", static_cast<int>(type), buttons));
    return s ? s->Answer : vcl::mrCancel;
}

int ScriptedDialogs::MessageBox(const std::string& text, const std::string& caption, uint32_t flags) {
    auto s = Take(DialogCall(DialogKind::MessageBox, text, caption, static_cast<int>(flags & vcl::MB_ICONMASK),
                   flags & vcl::MB_TYPEMASK));
    return s ? s->Answer : vcl::IDCANCEL;
}

std::optional<vcl::TColor> ScriptedDialogs::ColorDialog(vcl::TColor) {
    auto s = Take(DialogCall(DialogKind::Color, "", ""));
    return s ? s->Color : std::nullopt;
}

std::optional<std::string> ScriptedDialogs::SaveDialog(const vcl::TSaveDialogOptions& options) {
    DialogCall c(DialogKind::Save, "", options.Title);
    c.Save = options;
    auto s = Take(c);
    if (!s || !s->File) return std::nullopt;
    return vcl::ApplyDefaultExt(*s->File, options.DefaultExt);
}

std::optional<rtl::TDateTime> ScriptedDialogs::CalendarDialog(const std::string& caption,
                                                               std::optional<rtl::TDateTime>) {
    auto s = Take(DialogCall(DialogKind::Calendar, "", caption));
    return s ? s->Date : std::nullopt;
}

vcl::TModalResult ScriptedDialogs::RunModalForm(vcl::TForm& form) {
    auto s = Take(DialogCall(DialogKind::Form, form.Name(), form.Caption()));
    if (!s || !s->Script) return vcl::mrCancel;
    vcl::TModalResult r = s->Script(form);
    // mrNone leaves the result that the form set itself while the script ran, for example when the
    // script accepted or cancelled it.
    if (r != vcl::mrNone) form.SetModalResult(r);
    return form.ModalResult();
}

void EnsureQtApp() {
    if (QCoreApplication::instance()) return;
    // QApplication keeps references to argc and argv, so they are static to live as long as it
    // does.
    static int argc = 1;
    static char name[] = "zafrel-test";
    static char* argv[] = {name, nullptr};
    // Has to be set before QApplication is constructed, which reads it to choose the platform
    // plugin. A value already in the environment wins.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
    vcl::Application().Hook();
}

}  // namespace testsupport
