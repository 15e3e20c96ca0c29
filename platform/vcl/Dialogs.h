#pragma once
// The dialogs service: every modal question of the UI goes through one
// interface, so the logic never builds dialogs itself. The Qt implementation
// (QtDialogs) shows real dialogs; tests install a double that records each
// question and answers from a script. The free functions below are what
// code calls: each brackets its run with the application's modal begin and
// modal end.
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>

#include "platform/rtl/DateTime.h"
#include "platform/vcl/Graphics.h"

namespace vcl {

class TForm;

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum TMsgDlgBtn { mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbHelp, mbClose };
// A set of buttons, one bit per TMsgDlgBtn.
using TMsgDlgButtons = uint32_t;
constexpr TMsgDlgButtons Btns(std::initializer_list<TMsgDlgBtn> buttons) {
    TMsgDlgButtons set = 0;
    for (auto b : buttons) set |= 1u << b;
    return set;
}
constexpr bool HasBtn(TMsgDlgButtons set, TMsgDlgBtn b) { return (set >> b) & 1u; }

// Modal results, as the platform numbers them.
using TModalResult = int;
constexpr TModalResult mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6,
                       mrNo = 7, mrClose = 8, mrHelp = 9, mrAll = 12, mrNoToAll = 13, mrYesToAll = 14;
TModalResult ModalResultOf(TMsgDlgBtn button);

// Message box flags and answers, as the system's message box takes them.
constexpr uint32_t MB_OK = 0x0, MB_OKCANCEL = 0x1, MB_ABORTRETRYIGNORE = 0x2, MB_YESNOCANCEL = 0x3, MB_YESNO = 0x4,
                   MB_RETRYCANCEL = 0x5, MB_TYPEMASK = 0xF;
constexpr uint32_t MB_ICONHAND = 0x10, MB_ICONSTOP = 0x10, MB_ICONERROR = 0x10, MB_ICONQUESTION = 0x20,
                   MB_ICONEXCLAMATION = 0x30, MB_ICONWARNING = 0x30, MB_ICONASTERISK = 0x40,
                   MB_ICONINFORMATION = 0x40, MB_ICONMASK = 0xF0;
constexpr uint32_t MB_DEFBUTTON1 = 0x000, MB_DEFBUTTON2 = 0x100, MB_DEFBUTTON3 = 0x200, MB_DEFMASK = 0xF00;
constexpr int IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7;

struct TSaveDialogOptions {
    std::string Title;
    // The platform's filter text: pairs separated by "|"; in each pair the
    // element holding a wildcard is the mask, the other its description
    // ("*.txt|Texto" and "Texto|*.txt" both work).
    std::string Filter;
    std::string DefaultExt;  // without the dot; added when the name has none
    std::string FileName;
    std::string InitialDir;
};

// One filter of a TSaveDialogOptions::Filter.
struct TFileFilter {
    std::string Description;
    std::string Mask;
};
std::vector<TFileFilter> ParseFilter(const std::string& filter);
// The name with ".ext" appended when it has no extension and ext is set.
std::string ApplyDefaultExt(const std::string& fileName, const std::string& ext);

class IDialogs {
public:
    virtual ~IDialogs() = default;
    virtual void ShowMessage(const std::string& text) = 0;
    // Result: the modal result of the pressed button.
    virtual TModalResult MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons,
                                    int helpContext) = 0;
    // Result: IDOK, IDYES...
    virtual int MessageBox(const std::string& text, const std::string& caption, uint32_t flags) = 0;
    // The chosen colour; nothing when the user cancelled.
    virtual std::optional<TColor> ColorDialog(TColor initial) = 0;
    // The chosen file name (default extension applied); nothing when cancelled.
    virtual std::optional<std::string> SaveDialog(const TSaveDialogOptions& options) = 0;
    // A date picked on a calendar; nothing when the user closed it without one.
    virtual std::optional<rtl::TDateTime> CalendarDialog(const std::string& caption,
                                                          std::optional<rtl::TDateTime> initial) = 0;
    // Runs a form modally and returns its modal result.
    virtual TModalResult RunModalForm(TForm& form) = 0;
};

// The service in use: the Qt implementation unless another was installed.
IDialogs& Dialogs();
// Installs a service (not owned); null restores the Qt implementation.
// Returns the one installed before.
IDialogs* SetDialogs(IDialogs* dialogs);

// What code calls; each one is a modal run (modal begin ... modal end).
void ShowMessage(const std::string& text);
TModalResult MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons, int helpContext = 0);
int MessageBox(const std::string& text, const std::string& caption, uint32_t flags);
std::optional<TColor> ColorDialog(TColor initial);
std::optional<std::string> SaveDialog(const TSaveDialogOptions& options);
std::optional<rtl::TDateTime> CalendarDialog(const std::string& caption, std::optional<rtl::TDateTime> initial);

// Texts for the message dialog's types and buttons, as the Qt dialogs and
// the test double name them.
std::string MsgDlgTypeCaption(TMsgDlgType type);
std::string MsgDlgBtnCaption(TMsgDlgBtn button);

}  // namespace vcl
