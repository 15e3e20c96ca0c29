#pragma once
// The form base. A form is a widget built from a Qt Designer .ui resource
// (LoadFromUi), lists every component that the resource created in resource
// order, finds them by name, binds the event handlers that the resource
// names to handlers the form class registered under those names, moves the
// focus along the tab order across parents, and runs modally through the
// dialogs service (modal begin and end around the run).
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "platform/rtl/Exceptions.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Events.h"

class QEventLoop;
class QPushButton;

namespace vcl {

enum TCloseAction { caNone, caHide, caFree, caMinimize };
using TCloseEvent = std::function<void(QObject* Sender, TCloseAction& Action)>;

// A component that is no Qt object (a data source, a dataset, a server
// connection) placed on a form: the holder names it in the form's component
// list and owns it.
class TComponentHolder : public QObject {
public:
    using QObject::QObject;
};
template <class T>
class THolder : public TComponentHolder {
public:
    THolder(std::unique_ptr<T> object, QObject* parent) : TComponentHolder(parent), object_(std::move(object)) {}
    T* Get() const { return object_.get(); }

private:
    std::unique_ptr<T> object_;
};

// The component as a T: a Qt object of that class (or a derived one), or a
// holder of a T. Null otherwise.
template <class T>
T* ComponentAs(QObject* component) {
    if (!component) return nullptr;
    if constexpr (std::is_base_of_v<QObject, T>) {
        return dynamic_cast<T*>(component);
    } else {
        if (auto* h = dynamic_cast<THolder<T>*>(component)) return h->Get();
        return dynamic_cast<T*>(component);
    }
}

// Classes the .ui loader can create, by the class name the resource gives.
// The toolkit's common widgets and the vcl classes are registered already;
// other layers add theirs (the suite's components, non-visual components).
using ComponentFactory = std::function<QObject*(QWidget* parent)>;
void RegisterComponentClass(const std::string& className, ComponentFactory factory);
bool IsComponentClassRegistered(const std::string& className);

class TForm : public QWidget, public IPublished {
    Q_OBJECT
public:
    // owner: the application (null: the application) or another form, whose
    // component list then holds this form. parent: the widget that hosts
    // it; without one the form is a window of its own.
    explicit TForm(QObject* owner = nullptr, QWidget* parent = nullptr);
    ~TForm() override;

    std::string Name() const { return objectName().toStdString(); }
    std::string Caption() const { return windowTitle().toStdString(); }
    void SetCaption(const std::string& caption) { setWindowTitle(QString::fromStdString(caption)); }
    QObject* Owner() const { return owner_; }

    // ---- resource ------------------------------------------------------
    // Reads a .ui file (a path, or ":/..." for a Qt resource) into this form:
    // the top widget's properties apply to the form, its children become
    // the form's children. Raises rtl::Exception naming the file and what
    // is wrong (unknown class, unreadable XML, unknown handler...).
    void LoadFromUi(const QString& path);
    void LoadFromUiText(const QByteArray& xml, const QString& sourceName = QStringLiteral("(text)"));
    // Adds the controls of another .ui (whose top widget is a container)
    // into parent, e.g. a form's own panel into its frame's scroll box.
    QWidget* AddUi(const QString& path, QWidget* parent);

    // ---- components ----------------------------------------------------
    int ComponentCount() const { return static_cast<int>(components_.size()); }
    QObject* Components(int index) const;
    const std::vector<QObject*>& ComponentList() const { return components_; }
    QObject* FindComponent(std::string_view name) const;
    // The named component as a T; raises rtl::Exception when it is missing
    // or of another class.
    template <class T>
    T* Component(std::string_view name) const {
        QObject* c = FindComponent(name);
        if (!c) throw rtl::Exception("Component " + std::string(name) + " not found on " + Name());
        T* t = ComponentAs<T>(c);
        if (!t) throw rtl::Exception("Component " + std::string(name) + " has another class");
        return t;
    }
    // A component created by code joins the list at its end.
    void InsertComponent(QObject* component);
    void RemoveComponent(QObject* component);
    template <class T>
    T* AddNonVisual(const std::string& name, std::unique_ptr<T> object) {
        auto* h = new THolder<T>(std::move(object), this);
        h->setObjectName(QString::fromStdString(name));
        InsertComponent(h);
        return h->Get();
    }

    // ---- handlers ------------------------------------------------------
    // Handlers by the names the resource uses; BindHandlers connects every
    // event the resource named (raises for a name nobody registered).
    void RegisterHandler(const std::string& name, TNotifyEvent handler);
    void RegisterKeyPressHandler(const std::string& name, TKeyPressEvent handler);
    void RegisterCloseHandler(const std::string& name, TCloseEvent handler);
    void RegisterMouseHandler(const std::string& name, TMouseEvent handler);
    bool HasHandler(const std::string& name) const;
    void BindHandlers();
    // Events the resource named, not yet bound: (component, event, handler).
    struct PendingBinding {
        QPointer<QObject> Component;
        std::string Event;
        std::string Handler;
    };
    const std::vector<PendingBinding>& ResourceBindings() const { return bindings_; }

    // ---- form events ---------------------------------------------------
    TNotifyEvent OnShow;
    TNotifyEvent OnHide;
    TCloseEvent OnClose;
    // With KeyPreview the form sees every key before the focused control.
    TKeyPressEvent OnKeyPress;
    bool KeyPreview = false;
    TNotifyEvent* NotifyEventSlot(std::string_view name) override;

    // ---- focus ---------------------------------------------------------
    QWidget* ActiveControl() const;
    void SetActiveControl(QWidget* control);
    // The tab order: depth-first over the form's controls, each parent's
    // children by their TabOrder (the resource's order by default), a parent
    // before its children.
    std::vector<QWidget*> TabOrderList() const;
    // The next (or previous) control after current in the tab order,
    // wrapping around; with checkTabStop only enabled, visible tab stops
    // count; with checkParent only controls of current's parent. Null when
    // none qualifies.
    QWidget* FindNextControl(QWidget* current, bool goForward, bool checkTabStop, bool checkParent) const;
    // Moves the focus there; false when no control qualifies.
    bool SelectNext(QWidget* current, bool goForward, bool checkTabStop);
    // Makes the toolkit's own Tab chain follow TabOrderList().
    void ApplyTabOrder();
    // The visible, enabled default button (Enter presses it from any control
    // that does not use Enter itself); null when there is none.
    QPushButton* DefaultButton() const;

    // ---- showing -------------------------------------------------------
    TModalResult ShowModal();
    TModalResult ModalResult() const { return modalResult_; }
    // A non-zero result ends a modal run.
    void SetModalResult(TModalResult result);
    bool IsModal() const { return loop_ != nullptr; }
    // Runs the modal event loop itself (the Qt dialogs service calls it).
    TModalResult ExecModalLoop();
    // The close request: OnClose decides (hide by default, free, or keep).
    void Close();
    int HelpContext = 0;

    // Whether the resource marks the form visible; the form's code shows it
    // after BindHandlers, so that its show handler is in place.
    bool VisibleInResource() const { return visibleInResource_; }

    // The resource's maximum sizes: 0 means no limit.
    void SetMaxHeight(int h);
    void SetMaxWidth(int w);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class UiReader;
    void Loaded() override;
    // Enter and Escape as the form's dialog keys; true when they were used.
    bool DialogKey(QWidget* focused, char16_t key);
    QObject* owner_ = nullptr;
    std::vector<QObject*> components_;
    std::vector<PendingBinding> bindings_;
    std::map<std::string, TNotifyEvent, std::less<>> notifyHandlers_;
    std::map<std::string, TKeyPressEvent, std::less<>> keyHandlers_;
    std::map<std::string, TCloseEvent, std::less<>> closeHandlers_;
    std::map<std::string, TMouseEvent, std::less<>> mouseHandlers_;
    TModalResult modalResult_ = mrNone;
    QEventLoop* loop_ = nullptr;
    bool closing_ = false;
    bool visibleInResource_ = false;
};

// The form a control sits on (null when none).
TForm* GetParentForm(QWidget* control);

}  // namespace vcl
