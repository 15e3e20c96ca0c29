#pragma once
// The module's application object: title, hint and its event, help file and
// help requests, the general-purpose Tag, the exception event, the message
// loop's services (ProcessMessages, Terminate), the components it owns and
// the modal begin/end notifications that every modal run raises.
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include <QObject>

#include "platform/vcl/Events.h"

namespace vcl {

// E is null when what was raised is no exception object of ours or the
// standard library's.
using TExceptionEvent = std::function<void(QObject* Sender, const std::exception* E)>;
// A help request: Command is the help command (HELP_CONTEXT = 1), Data its
// argument. Set CallHelp to false when the handler took care of it.
using THelpEvent = std::function<bool(uint16_t Command, intptr_t Data, bool& CallHelp)>;

constexpr uint16_t HELP_CONTEXT = 1;

class TApplicationEvents;

class TApplication : public QObject {
    Q_OBJECT
public:
    TApplication();
    ~TApplication() override;

    std::string Title;
    std::string HelpFile;
    int Tag = 0;

    // The hint of the control under the mouse; every change raises OnHint.
    const std::string& Hint() const { return hint_; }
    void SetHint(const std::string& hint);
    TNotifyEvent OnHint;

    // An exception that escaped an event handler. With OnException set the
    // handler decides what the user sees; without it a plain error message
    // is shown. Silent aborts (rtl::EAbort) show nothing.
    TExceptionEvent OnException;
    void HandleException(QObject* sender, std::exception_ptr error);
    void ShowException(const std::exception* e);

    // The application's message box (a modal run through the dialogs service).
    int MessageBox(const std::string& text, const std::string& caption, uint32_t flags);

    // Help: HelpContext asks for the topic of a context number in HelpFile.
    THelpEvent OnHelp;
    bool HelpContext(int context);
    bool HelpCommand(uint16_t command, intptr_t data);
    // The last request that reached the help viewer (for diagnostics).
    std::string LastHelpFile;
    int LastHelpContext = 0;

    // Posts a quit to the running event loop; returns at once, the caller
    // goes on. Terminated tells that it was asked.
    void Terminate();
    bool Terminated() const { return terminated_; }
    void ResetTerminated() { terminated_ = false; }
    void ProcessMessages();

    // Components the application owns (forms and data modules created with
    // it as owner), in creation order; a destroyed one leaves the list.
    void InsertComponent(QObject* component);
    void RemoveComponent(QObject* component);
    int ComponentCount() const { return static_cast<int>(components_.size()); }
    QObject* Components(int index) const;
    const std::vector<QObject*>& ComponentList() const { return components_; }

    // Whether the format settings follow the system's regional settings.
    bool UpdateFormatSettings() const;
    void SetUpdateFormatSettings(bool follow);

    // Modal runs: every dialog of the dialogs service and every modal form
    // calls these around its run; they notify every TApplicationEvents.
    void ModalStarted();
    void ModalFinished();
    int ModalLevel() const { return modalLevel_; }

    // Help context of the main form (the form a help request without its
    // own context uses); set by the module's main form.
    int MainFormHelpContext = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

public:
    // Installs the hint and locale watch once a toolkit application exists.
    void Hook();

private:
    friend class TApplicationEvents;
    std::string hint_;
    bool terminated_ = false;
    bool hooked_ = false;
    int modalLevel_ = 0;
    std::vector<QObject*> components_;
    std::vector<TApplicationEvents*> listeners_;
};

// The process's application object.
TApplication& Application();

// A component that receives the application's events (placed on a form).
class TApplicationEvents : public QObject, public IPublished {
    Q_OBJECT
public:
    explicit TApplicationEvents(QObject* parent = nullptr);
    ~TApplicationEvents() override;
    TNotifyEvent OnModalBegin;
    TNotifyEvent OnModalEnd;
    TNotifyEvent* NotifyEventSlot(std::string_view name) override;
};

// Brackets a modal run: modal begin on construction, modal end on
// destruction (also when the run raises).
class ModalScope {
public:
    ModalScope() { Application().ModalStarted(); }
    ~ModalScope() { Application().ModalFinished(); }
    ModalScope(const ModalScope&) = delete;
    ModalScope& operator=(const ModalScope&) = delete;
};

}  // namespace vcl
