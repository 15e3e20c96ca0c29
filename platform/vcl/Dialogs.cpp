#include "platform/vcl/Dialogs.h"

#include <vector>

#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/QtDialogs.h"

namespace vcl {
namespace {

IDialogs*& Installed() {
    static IDialogs* installed = nullptr;
    return installed;
}

}  // namespace

IDialogs& Dialogs() {
    if (IDialogs* d = Installed()) return *d;
    static QtDialogs qt;
    return qt;
}

IDialogs* SetDialogs(IDialogs* dialogs) {
    IDialogs* before = Installed();
    Installed() = dialogs;
    return before;
}

TModalResult ModalResultOf(TMsgDlgBtn button) {
    switch (button) {
        case mbYes: return mrYes;
        case mbNo: return mrNo;
        case mbOK: return mrOk;
        case mbCancel: return mrCancel;
        case mbAbort: return mrAbort;
        case mbRetry: return mrRetry;
        case mbIgnore: return mrIgnore;
        case mbAll: return mrAll;
        case mbNoToAll: return mrNoToAll;
        case mbYesToAll: return mrYesToAll;
        case mbHelp: return mrHelp;
        case mbClose: return mrClose;
    }
    return mrNone;
}

std::vector<TFileFilter> ParseFilter(const std::string& filter) {
    std::vector<std::string> parts;
    std::string cur;
    for (char c : filter) {
        if (c == '|') {
            parts.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty() || !parts.empty()) parts.push_back(cur);
    std::vector<TFileFilter> out;
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        const std::string& a = parts[i];
        const std::string& b = parts[i + 1];
        bool aIsMask = a.find('*') != std::string::npos || a.find('?') != std::string::npos;
        out.push_back(aIsMask ? TFileFilter{b, a} : TFileFilter{a, b});
    }
    if (parts.size() % 2 == 1 && !parts.back().empty()) out.push_back({parts.back(), parts.back()});
    return out;
}

std::string ApplyDefaultExt(const std::string& fileName, const std::string& ext) {
    if (fileName.empty() || ext.empty()) return fileName;
    if (!rtl::ExtractFileExt(fileName).empty()) return fileName;
    std::string e = ext.front() == '.' ? ext.substr(1) : ext;
    return fileName + "." + e;
}

void ShowMessage(const std::string& text) {
    ModalScope scope;
    Dialogs().ShowMessage(text);
}

TModalResult MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons, int helpContext) {
    ModalScope scope;
    return Dialogs().MessageDlg(text, type, buttons, helpContext);
}

int MessageBox(const std::string& text, const std::string& caption, uint32_t flags) {
    ModalScope scope;
    return Dialogs().MessageBox(text, caption, flags);
}

std::optional<TColor> ColorDialog(TColor initial) {
    ModalScope scope;
    return Dialogs().ColorDialog(initial);
}

std::optional<std::string> SaveDialog(const TSaveDialogOptions& options) {
    ModalScope scope;
    return Dialogs().SaveDialog(options);
}

std::optional<rtl::TDateTime> CalendarDialog(const std::string& caption, std::optional<rtl::TDateTime> initial) {
    ModalScope scope;
    return Dialogs().CalendarDialog(caption, initial);
}

std::string MsgDlgTypeCaption(TMsgDlgType type) {
    switch (type) {
        case mtWarning: return "Advertencia";
        case mtError: return "Error";
        case mtInformation: return "Información";
        case mtConfirmation: return "Confirmación";
        case mtCustom: break;
    }
    return Application().Title;
}

std::string MsgDlgBtnCaption(TMsgDlgBtn button) {
    switch (button) {
        case mbYes: return "&Sí";
        case mbNo: return "&No";
        case mbOK: return "Aceptar";
        case mbCancel: return "Cancelar";
        case mbAbort: return "&Abortar";
        case mbRetry: return "&Reintentar";
        case mbIgnore: return "&Ignorar";
        case mbAll: return "&Todos";
        case mbNoToAll: return "N&o a todos";
        case mbYesToAll: return "Sí a &todos";
        case mbHelp: return "Ay&uda";
        case mbClose: return "&Cerrar";
    }
    return {};
}

}  // namespace vcl
