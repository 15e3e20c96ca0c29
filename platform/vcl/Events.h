#pragma once
// Event handlers as the forms bind them. A component's event is a plain
// function object: the handler receives the component that raised it
// (Sender). Our own components keep their events as members; for the
// toolkit's standard widgets an event hub attached to the widget maps the
// widget's signals and input events onto the same named events, so a form
// binds "OnClick" of a push button and of a date picker the same way.
#include <functional>
#include <string>
#include <string_view>

#include <QObject>
#include <QVariant>

class QKeyEvent;

namespace vcl {

using TNotifyEvent = std::function<void(QObject* Sender)>;
// Key is the character typed (13 Enter, 9 Tab, 27 Escape); a handler that
// sets it to 0 consumes the key.
using TKeyPressEvent = std::function<void(QObject* Sender, char16_t& Key)>;
enum TMouseButton { mbLeft, mbRight, mbMiddle };
using TMouseEvent = std::function<void(QObject* Sender, TMouseButton Button, int X, int Y)>;

// What our components offer to the form loader and to event binding.
class IPublished {
public:
    virtual ~IPublished() = default;
    // A published property of the resource; false when unknown, so the
    // loader falls back to the toolkit's property of that name.
    virtual bool SetPublishedProperty(std::string_view name, const QVariant& value) {
        (void)name;
        (void)value;
        return false;
    }
    // The component's own slot for a notify event ("OnClick", "OnChange"...),
    // or null when the hub should provide it.
    virtual TNotifyEvent* NotifyEventSlot(std::string_view name) {
        (void)name;
        return nullptr;
    }
    // Called once the resource has been read completely.
    virtual void Loaded() {}

    // The general-purpose integer every component carries.
    int Tag = 0;
};

// Sets the named notify event of a component, replacing any handler it had.
// Known names: OnClick, OnDblClick, OnChange, OnEnter, OnExit, OnMouseEnter,
// OnMouseLeave. An empty handler unbinds. Raises rtl::Exception for a name
// the component has no such event for.
void SetNotifyEvent(QObject* component, std::string_view eventName, TNotifyEvent handler);
// The handler bound to the named event (empty when none).
TNotifyEvent GetNotifyEvent(QObject* component, std::string_view eventName);
void SetKeyPressEvent(QObject* component, TKeyPressEvent handler);
void SetMouseDownEvent(QObject* component, TMouseEvent handler);
bool HasMouseDownEvent(QObject* component);

// Raises the named event as the toolkit would (for tests and for code that
// acts on behalf of the user); exceptions of the handler propagate.
void FireNotifyEvent(QObject* component, std::string_view eventName);

// Runs a handler for an event that arrived from the event loop: an
// exception that escapes it goes to the application's exception handling
// (exceptions may not cross the toolkit's event loop).
void Guarded(QObject* sender, const std::function<void()>& fn);

// The Tag of any component: ours keep it in IPublished::Tag, the toolkit's
// widgets as a dynamic property "Tag".
int GetTag(const QObject* component);
void SetTag(QObject* component, int tag);

// The character a key event types, as the key-press event passes it (0 for
// keys that type nothing).
char16_t KeyCharOf(const QKeyEvent& event);

// Whether Shift was held with the key being handled (the key-press event
// passes only the character; Shift+Tab arrives as a Tab with Shift down).
bool ShiftIsDown();
void NoteKeyModifiers(bool shift);

// The class name without its namespace ("TNavButton" for suite::TNavButton),
// as the platform's class-name tests compare it.
std::string ClassName(const QObject* object);

// The hint text of a control (its tool tip).
std::string GetHint(const QObject* component);

}  // namespace vcl
