/*
 * Holds the process-wide application object and routes what happens around the forms to its
 * handlers. Once a Qt application exists, Hook makes this object an event filter, which feeds
 * SetHint from mouse movement and reports locale changes. Errors handed to HandleException go to
 * OnException or, without one, to a message box. Modal runs are counted in modalLevel_ and
 * announced to the TApplicationEvents objects, which enter and leave listeners_ in their
 * constructor and destructor.
 */
#include "platform/vcl/Application.h"

#include <algorithm>

#include <QApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QUrl>
#include <QWidget>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/SpanishUi.h"

namespace vcl {

TApplication::TApplication() = default;
TApplication::~TApplication() = default;

TApplication& Application() {
    static TApplication* app = new TApplication();  // lives as long as the process
    // Tried on every access because the first one may come before the Qt application exists; once
    // hooked, it returns at once.
    app->Hook();
    return *app;
}

void TApplication::Hook() {
    // The hint follows the mouse, the regional settings follow the system
    // and Qt's texts are Spanish once a toolkit application exists.
    if (hooked_ || !QCoreApplication::instance()) return;
    // Set before the rest, so a call to Application() made from within this setup does not hook a
    // second time.
    hooked_ = true;
    QCoreApplication::instance()->installEventFilter(this);
    // The module speaks Spanish in any host, whatever the system's language.
    UseSpanishUi();
}

bool TApplication::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Enter) {
        // Qt sends Enter to window objects too, and the cast drops those. Moving between controls
        // with the same tooltip raises no OnHint, while a control without one clears the hint.
        if (auto* w = qobject_cast<QWidget*>(watched)) {
            std::string hint = w->toolTip().toStdString();
            if (hint != hint_) SetHint(hint);
        }
    } else if (event->type() == QEvent::LocaleChange && watched == QCoreApplication::instance()) {
        // Widgets receive LocaleChange as well when their own locale is set; the check on the
        // application object keeps those from counting as a system change.
        rtl::SystemSettingsChanged();
    }
    // False lets the event go on to its receiver; the filter just watches.
    return false;
}

void TApplication::SetHint(const std::string& hint) {
    // Stored before the handler runs, so OnHint can read the new text through Hint().
    hint_ = hint;
    if (OnHint) {
        auto fn = OnHint;
        try {
            fn(this);
        } catch (...) {
            HandleException(this, std::current_exception());
        }
    }
}

void TApplication::HandleException(QObject* sender, std::exception_ptr error) {
    if (!error) return;
    try {
        // Rethrown so that the catch clauses can sort it by type. They are tried in order, so
        // EAbort has to come before the general std::exception clause to stay silent.
        std::rethrow_exception(error);
    } catch (const rtl::EAbort&) {
        return;
    } catch (const std::exception& e) {
        if (OnException) {
            try {
                OnException(sender, &e);
            } catch (const std::exception& inner) {
                // The handler itself failed: show that plainly rather than
                // letting it unwind through the event loop.
                ShowException(&inner);
            }
        } else {
            ShowException(&e);
        }
    } catch (...) {
        if (OnException) {
            try {
                // Something thrown that is not a std::exception has no object to pass, hence the
                // null.
                OnException(sender, nullptr);
            } catch (const std::exception& inner) {
                ShowException(&inner);
            }
        } else {
            ShowException(nullptr);
        }
    }
}

void TApplication::ShowException(const std::exception* e) {
    std::string text = e ? e->what() : "Unknown error";
    // "File not found" is shown as "File not found."; a text that already ends in a period, or an
    // empty one, is left alone.
    if (!text.empty() && text.back() != '.') text += '.';
    try {
        vcl::MessageBox(text, Title, MB_OK | MB_ICONSTOP);
    } catch (...) {
        // Nothing sensible is left when even the message cannot be shown.
    }
}

int TApplication::MessageBox(const std::string& text, const std::string& caption, uint32_t flags) {
    return vcl::MessageBox(text, caption, flags);
}

bool TApplication::HelpContext(int context) { return HelpCommand(HELP_CONTEXT, context); }

bool TApplication::HelpCommand(uint16_t command, intptr_t data) {
    // The handler's result counts only if it sets callHelp to false. Otherwise it is dropped and
    // the request goes on to the help file.
    bool callHelp = true;
    bool result = false;
    if (OnHelp) result = OnHelp(command, data, callHelp);
    if (!callHelp) return result;
    if (HelpFile.empty()) return false;
    // Recorded before the viewer is launched, so the request can be read even where no display is
    // available. The context number is kept here but not passed on: the viewer just opens the
    // file.
    LastHelpFile = HelpFile;
    LastHelpContext = static_cast<int>(data);
    // The help viewer is whatever the desktop opens the file with; without
    // a display (tests, offscreen) nothing is launched.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) &&
        QGuiApplication::platformName() != QLatin1String("offscreen") &&
        QGuiApplication::platformName() != QLatin1String("minimal")) {
        return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(HelpFile)));
    }
    return true;
}

void TApplication::Terminate() {
    terminated_ = true;
    if (auto* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, &QCoreApplication::quit, Qt::QueuedConnection);
}

void TApplication::ProcessMessages() {
    if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void TApplication::InsertComponent(QObject* component) {
    // Null and repeated components are ignored, so the list holds no duplicates.
    if (!component || std::find(components_.begin(), components_.end(), component) != components_.end()) return;
    components_.push_back(component);
    // QObject emits destroyed from its own destructor, when the derived parts are already gone.
    // RemoveComponent therefore only compares the pointer.
    connect(component, &QObject::destroyed, this, [this](QObject* gone) { RemoveComponent(gone); });
}

void TApplication::RemoveComponent(QObject* component) {
    components_.erase(std::remove(components_.begin(), components_.end(), component), components_.end());
}

QObject* TApplication::Components(int index) const {
    if (index < 0 || index >= ComponentCount())
        throw rtl::EListError("List index out of bounds (" + std::to_string(index) + ")");
    return components_[static_cast<size_t>(index)];
}

bool TApplication::UpdateFormatSettings() const { return rtl::UpdateFormatSettings(); }
void TApplication::SetUpdateFormatSettings(bool follow) { rtl::SetUpdateFormatSettings(follow); }

void TApplication::ModalStarted() {
    // Raised before the handlers run, so they see the new level: a dialog opened from a modal form
    // takes it from 1 to 2, and nested runs notify as well.
    ++modalLevel_;
    auto listeners = listeners_;  // a handler may create or free listeners
    for (auto* l : listeners)
        if (l->OnModalBegin && std::find(listeners_.begin(), listeners_.end(), l) != listeners_.end()) {
            auto fn = l->OnModalBegin;
            Guarded(l, [&] { fn(l); });
        }
}

void TApplication::ModalFinished() {
    // Lowered before OnModalEnd, so the handler for the outermost run reads level 0. It does not
    // go below zero.
    if (modalLevel_ > 0) --modalLevel_;
    auto listeners = listeners_;
    for (auto* l : listeners)
        if (l->OnModalEnd && std::find(listeners_.begin(), listeners_.end(), l) != listeners_.end()) {
            auto fn = l->OnModalEnd;
            Guarded(l, [&] { fn(l); });
        }
}

TApplicationEvents::TApplicationEvents(QObject* parent) : QObject(parent) {
    Application().listeners_.push_back(this);
}

TApplicationEvents::~TApplicationEvents() {
    // Without this the list would keep a pointer to a freed object for the next modal run.
    auto& v = Application().listeners_;
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
}

TNotifyEvent* TApplicationEvents::NotifyEventSlot(std::string_view name) {
    if (name == "OnModalBegin") return &OnModalBegin;
    if (name == "OnModalEnd") return &OnModalEnd;
    return nullptr;
}

}  // namespace vcl
