#include "platform/vcl/Events.h"

#include <map>

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTextEdit>
#include <QWidget>

#include "platform/rtl/Exceptions.h"
#include "platform/vcl/Application.h"

namespace vcl {
namespace {

constexpr const char* kHubName = "__vclEventHub";

bool IsKnownEvent(std::string_view name) {
    static constexpr std::string_view kKnown[] = {"OnClick",  "OnDblClick",   "OnChange",    "OnEnter",
                                                  "OnExit",   "OnMouseEnter", "OnMouseLeave"};
    for (auto k : kKnown)
        if (k == name) return true;
    return false;
}

// One per component that has a hub-served event bound.
class EventHub : public QObject {
public:
    explicit EventHub(QObject* owner) : QObject(owner), owner_(owner) {
        setObjectName(kHubName);
        owner->installEventFilter(this);
        if (auto* check = qobject_cast<QCheckBox*>(owner)) {
            // A check box's click event follows its state, whoever changes it.
            connect(check, &QCheckBox::toggled, this, [this] { Dispatch("OnClick"); });
        } else if (auto* radio = qobject_cast<QRadioButton*>(owner)) {
            connect(radio, &QRadioButton::toggled, this, [this] { Dispatch("OnClick"); });
        } else if (auto* button = qobject_cast<QAbstractButton*>(owner)) {
            connect(button, &QAbstractButton::clicked, this, [this] { Dispatch("OnClick"); });
        } else if (auto* edit = qobject_cast<QLineEdit*>(owner)) {
            connect(edit, &QLineEdit::textChanged, this, [this] { Dispatch("OnChange"); });
        } else if (auto* combo = qobject_cast<QComboBox*>(owner)) {
            // Only the user's choice changes a list: setting the index by
            // program runs no handler.
            connect(combo, qOverload<int>(&QComboBox::activated), this, [this] {
                Dispatch("OnChange");
                Dispatch("OnClick");
            });
        } else if (auto* text = qobject_cast<QTextEdit*>(owner)) {
            connect(text, &QTextEdit::textChanged, this, [this] { Dispatch("OnChange"); });
        } else if (auto* plain = qobject_cast<QPlainTextEdit*>(owner)) {
            connect(plain, &QPlainTextEdit::textChanged, this, [this] { Dispatch("OnChange"); });
        } else if (auto* action = qobject_cast<QAction*>(owner)) {
            connect(action, &QAction::triggered, this, [this] { Dispatch("OnClick"); });
        } else if (owner->isWidgetType()) {
            clickByMouse_ = true;  // labels, images, panels: a click is a release over them
        }
    }

    std::map<std::string, TNotifyEvent, std::less<>> Notify;
    TKeyPressEvent KeyPress;
    TMouseEvent MouseDown;

    void Dispatch(std::string_view name) {
        auto it = Notify.find(name);
        if (it == Notify.end() || !it->second) return;
        TNotifyEvent fn = it->second;  // the handler may rebind itself
        Guarded(owner_, [&] { fn(owner_); });
    }

    void Fire(std::string_view name) {
        auto it = Notify.find(name);
        if (it == Notify.end() || !it->second) return;
        TNotifyEvent fn = it->second;
        fn(owner_);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != owner_) return false;
        switch (event->type()) {
            // Entering and leaving a control means moving the focus between
            // controls; a window that merely loses or regains activation, or
            // a popup that opens, is neither.
            case QEvent::FocusIn:
            case QEvent::FocusOut: {
                auto reason = static_cast<QFocusEvent*>(event)->reason();
                if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason) break;
                Dispatch(event->type() == QEvent::FocusIn ? "OnEnter" : "OnExit");
                break;
            }
            case QEvent::Enter: Dispatch("OnMouseEnter"); break;
            case QEvent::Leave: Dispatch("OnMouseLeave"); break;
            case QEvent::MouseButtonDblClick: Dispatch("OnDblClick"); break;
            case QEvent::MouseButtonRelease:
                if (clickByMouse_) {
                    auto* me = static_cast<QMouseEvent*>(event);
                    auto* w = static_cast<QWidget*>(owner_);
                    if (me->button() == Qt::LeftButton && w->rect().contains(me->position().toPoint()))
                        Dispatch("OnClick");
                }
                break;
            case QEvent::MouseButtonPress:
                if (MouseDown) {
                    auto* me = static_cast<QMouseEvent*>(event);
                    TMouseButton b = me->button() == Qt::RightButton    ? mbRight
                                     : me->button() == Qt::MiddleButton ? mbMiddle
                                                                        : mbLeft;
                    auto fn = MouseDown;
                    QPoint pos = me->position().toPoint();
                    Guarded(owner_, [&] { fn(owner_, b, pos.x(), pos.y()); });
                }
                break;
            case QEvent::KeyPress:
                if (KeyPress) {
                    auto* ke = static_cast<QKeyEvent*>(event);
                    NoteKeyModifiers(ke->modifiers() & Qt::ShiftModifier);
                    char16_t key = KeyCharOf(*ke);
                    if (key == 0) break;
                    auto fn = KeyPress;
                    Guarded(owner_, [&] { fn(owner_, key); });
                    if (key == 0) return true;
                }
                break;
            default: break;
        }
        return false;
    }

private:
    QObject* owner_;
    bool clickByMouse_ = false;
};

EventHub* HubOf(QObject* component, bool create) {
    for (QObject* child : component->children())
        if (child->objectName() == QLatin1String(kHubName))
            if (auto* hub = dynamic_cast<EventHub*>(child)) return hub;
    return create ? new EventHub(component) : nullptr;
}

}  // namespace

char16_t KeyCharOf(const QKeyEvent& ke) {
    switch (ke.key()) {
        case Qt::Key_Tab:
        case Qt::Key_Backtab: return u'\t';
        case Qt::Key_Return:
        case Qt::Key_Enter: return u'\r';
        case Qt::Key_Escape: return 27;
        case Qt::Key_Backspace: return 8;
        default: break;
    }
    QString t = ke.text();
    return t.isEmpty() ? char16_t(0) : char16_t(t.at(0).unicode());
}

namespace {
bool g_lastShift = false;
}
bool ShiftIsDown() { return g_lastShift; }
void NoteKeyModifiers(bool shift) { g_lastShift = shift; }

void SetNotifyEvent(QObject* component, std::string_view eventName, TNotifyEvent handler) {
    if (!component) throw rtl::Exception("No component to bind the event " + std::string(eventName) + " to");
    if (auto* pub = dynamic_cast<IPublished*>(component)) {
        if (TNotifyEvent* slot = pub->NotifyEventSlot(eventName)) {
            *slot = std::move(handler);
            return;
        }
    }
    if (!IsKnownEvent(eventName))
        throw rtl::Exception("Component " + component->objectName().toStdString() + " has no event " +
                             std::string(eventName));
    HubOf(component, true)->Notify[std::string(eventName)] = std::move(handler);
}

TNotifyEvent GetNotifyEvent(QObject* component, std::string_view eventName) {
    if (!component) return {};
    if (auto* pub = dynamic_cast<IPublished*>(component))
        if (TNotifyEvent* slot = pub->NotifyEventSlot(eventName)) return *slot;
    if (EventHub* hub = HubOf(component, false)) {
        auto it = hub->Notify.find(eventName);
        if (it != hub->Notify.end()) return it->second;
    }
    return {};
}

void SetKeyPressEvent(QObject* component, TKeyPressEvent handler) {
    HubOf(component, true)->KeyPress = std::move(handler);
}

void SetMouseDownEvent(QObject* component, TMouseEvent handler) {
    HubOf(component, true)->MouseDown = std::move(handler);
}

bool HasMouseDownEvent(QObject* component) {
    EventHub* hub = HubOf(component, false);
    return hub && hub->MouseDown;
}

void FireNotifyEvent(QObject* component, std::string_view eventName) {
    if (!component) return;
    if (auto* pub = dynamic_cast<IPublished*>(component)) {
        if (TNotifyEvent* slot = pub->NotifyEventSlot(eventName)) {
            if (*slot) {
                TNotifyEvent fn = *slot;
                fn(component);
            }
            return;
        }
    }
    if (EventHub* hub = HubOf(component, false)) hub->Fire(eventName);
}

void Guarded(QObject* sender, const std::function<void()>& fn) {
    try {
        fn();
    } catch (...) {
        Application().HandleException(sender, std::current_exception());
    }
}

int GetTag(const QObject* component) {
    if (!component) return 0;
    if (auto* pub = dynamic_cast<const IPublished*>(component)) return pub->Tag;
    return component->property("Tag").toInt();
}

void SetTag(QObject* component, int tag) {
    if (!component) return;
    if (auto* pub = dynamic_cast<IPublished*>(component)) {
        pub->Tag = tag;
        return;
    }
    component->setProperty("Tag", tag);
}

std::string ClassName(const QObject* object) {
    if (!object) return {};
    std::string n = object->metaObject()->className();
    size_t p = n.rfind("::");
    return p == std::string::npos ? n : n.substr(p + 2);
}

std::string GetHint(const QObject* component) {
    if (auto* w = qobject_cast<const QWidget*>(component)) return w->toolTip().toStdString();
    if (auto* a = qobject_cast<const QAction*>(component)) return a->toolTip().toStdString();
    return {};
}

}  // namespace vcl
