/*
 * Declares the IDialogs implementation that opens modal windows and returns once they are closed.
 * It has no fields of its own, so its methods share no state through the object. An empty optional
 * means that the user cancelled.
 */
#pragma once
// The dialogs service shown with real Qt dialogs.
#include "platform/vcl/Dialogs.h"

namespace vcl {

class QtDialogs : public IDialogs {
public:
    void ShowMessage(const std::string& text) override;
    TModalResult MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons,
                            int helpContext) override;
    int MessageBox(const std::string& text, const std::string& caption, uint32_t flags) override;
    std::optional<TColor> ColorDialog(TColor initial) override;
    std::optional<std::string> SaveDialog(const TSaveDialogOptions& options) override;
    std::optional<rtl::TDateTime> CalendarDialog(const std::string& caption,
                                                  std::optional<rtl::TDateTime> initial) override;
    TModalResult RunModalForm(TForm& form) override;
};

}  // namespace vcl
