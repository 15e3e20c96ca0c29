#include "platform/vcl/Form.h"

#include <algorithm>

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPushButton>

#include "platform/vcl/Application.h"
#include "platform/vcl/DBCtrls.h"
#include "platform/vcl/StdCtrls.h"

namespace vcl {

TForm::TForm(QObject* owner, QWidget* parent) : QWidget(parent), owner_(owner) {
    if (auto* ownerForm = dynamic_cast<TForm*>(owner))
        ownerForm->InsertComponent(this);
    else
        Application().InsertComponent(this);
    qApp->installEventFilter(this);
}

TForm::~TForm() {
    if (loop_) loop_->quit();
    if (qApp) qApp->removeEventFilter(this);
    // Data controls let go of their sources while every source of the form
    // still exists (children go in creation order, sources may come first).
    for (QObject* c : components_)
        if (auto* dc = dynamic_cast<IDataControl*>(c)) dc->SetDataSource(nullptr);
    // The children go only after this body; their destruction must not
    // reach the component list any more.
    for (QObject* c : components_) QObject::disconnect(c, &QObject::destroyed, this, nullptr);
    components_.clear();
}

QObject* TForm::Components(int index) const {
    if (index < 0 || index >= ComponentCount())
        throw rtl::EListError("List index out of bounds (" + std::to_string(index) + ")");
    return components_[static_cast<size_t>(index)];
}

QObject* TForm::FindComponent(std::string_view name) const {
    if (name.empty()) return nullptr;
    QString q = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    for (QObject* c : components_)
        if (c->objectName().compare(q, Qt::CaseInsensitive) == 0) return c;
    return nullptr;
}

void TForm::InsertComponent(QObject* component) {
    if (!component || std::find(components_.begin(), components_.end(), component) != components_.end()) return;
    components_.push_back(component);
    connect(component, &QObject::destroyed, this, [this](QObject* gone) { RemoveComponent(gone); });
}

void TForm::RemoveComponent(QObject* component) {
    components_.erase(std::remove(components_.begin(), components_.end(), component), components_.end());
}

void TForm::RegisterHandler(const std::string& name, TNotifyEvent handler) { notifyHandlers_[name] = std::move(handler); }
void TForm::RegisterKeyPressHandler(const std::string& name, TKeyPressEvent handler) {
    keyHandlers_[name] = std::move(handler);
}
void TForm::RegisterCloseHandler(const std::string& name, TCloseEvent handler) {
    closeHandlers_[name] = std::move(handler);
}
void TForm::RegisterMouseHandler(const std::string& name, TMouseEvent handler) {
    mouseHandlers_[name] = std::move(handler);
}

bool TForm::HasHandler(const std::string& name) const {
    return notifyHandlers_.count(name) || keyHandlers_.count(name) || closeHandlers_.count(name) ||
           mouseHandlers_.count(name);
}

void TForm::BindHandlers() {
    for (const auto& b : bindings_) {
        QObject* target = b.Component.data();
        if (!target) continue;
        auto who = [&] { return target->objectName().toStdString() + "." + b.Event; };
        if (b.Event == "OnKeyPress") {
            auto it = keyHandlers_.find(b.Handler);
            if (it == keyHandlers_.end()) throw rtl::Exception("Handler " + b.Handler + " for " + who() + " does not exist");
            if (target == this)
                OnKeyPress = it->second;
            else
                SetKeyPressEvent(target, it->second);
        } else if (b.Event == "OnClose") {
            auto it = closeHandlers_.find(b.Handler);
            if (it == closeHandlers_.end()) throw rtl::Exception("Handler " + b.Handler + " for " + who() + " does not exist");
            if (target != this) throw rtl::Exception(who() + ": only a form has a close event");
            OnClose = it->second;
        } else if (b.Event == "OnMouseDown") {
            auto it = mouseHandlers_.find(b.Handler);
            if (it == mouseHandlers_.end()) throw rtl::Exception("Handler " + b.Handler + " for " + who() + " does not exist");
            SetMouseDownEvent(target, it->second);
        } else {
            auto it = notifyHandlers_.find(b.Handler);
            if (it == notifyHandlers_.end()) throw rtl::Exception("Handler " + b.Handler + " for " + who() + " does not exist");
            SetNotifyEvent(target, b.Event, it->second);
        }
    }
}

TNotifyEvent* TForm::NotifyEventSlot(std::string_view name) {
    if (name == "OnShow") return &OnShow;
    if (name == "OnHide") return &OnHide;
    return nullptr;
}

void TForm::Loaded() {
    ApplyTabOrder();
}

QWidget* TForm::ActiveControl() const {
    QWidget* f = QApplication::focusWidget();
    if (f && isAncestorOf(f)) return f;
    QWidget* own = focusWidget();
    return own && own != this ? own : nullptr;
}

void TForm::SetActiveControl(QWidget* control) {
    if (control) control->setFocus(Qt::OtherFocusReason);
}

namespace {

int TabOrderKey(const QWidget* w, int position) {
    QVariant v = w->property("TabOrder");
    return v.isValid() ? v.toInt() : position;
}

void CollectTabOrder(const QWidget* parent, std::vector<QWidget*>& out) {
    std::vector<std::pair<int, QWidget*>> kids;
    int pos = 0;
    for (QObject* o : parent->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (!w || w->isWindow()) continue;
        kids.emplace_back(TabOrderKey(w, pos++), w);
    }
    std::stable_sort(kids.begin(), kids.end(), [](auto& a, auto& b) { return a.first < b.first; });
    for (auto& [key, w] : kids) {
        out.push_back(w);
        // A composite control's inner widgets are its own business.
        if (w->property("__vclComposite").toBool()) continue;
        CollectTabOrder(w, out);
    }
}

bool IsTabStop(const QWidget* w) { return (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !w->focusProxy(); }

}  // namespace

std::vector<QWidget*> TForm::TabOrderList() const {
    std::vector<QWidget*> out;
    CollectTabOrder(this, out);
    return out;
}

QWidget* TForm::FindNextControl(QWidget* current, bool goForward, bool checkTabStop, bool checkParent) const {
    std::vector<QWidget*> list = TabOrderList();
    if (list.empty()) return nullptr;
    const int n = static_cast<int>(list.size());
    // A control's inner editor (a combo's line edit) stands for the control.
    while (current && current != this &&
           std::find(list.begin(), list.end(), current) == list.end())
        current = current->parentWidget();
    int start = -1;
    if (current) {
        auto it = std::find(list.begin(), list.end(), current);
        if (it != list.end()) start = static_cast<int>(it - list.begin());
    }
    if (start < 0) start = goForward ? n - 1 : 0;
    int i = start;
    for (int step = 0; step < n; ++step) {
        i = goForward ? (i + 1) % n : (i + n - 1) % n;
        QWidget* w = list[static_cast<size_t>(i)];
        if (w == current) break;
        if (checkParent && current && w->parentWidget() != current->parentWidget()) continue;
        if (checkTabStop && !IsTabStop(w)) continue;
        if (!w->isEnabled() || !w->isVisibleTo(this)) continue;
        // A control inside a disabled or hidden container cannot take the focus.
        bool reachable = true;
        for (QWidget* p = w->parentWidget(); p && p != this; p = p->parentWidget())
            if (!p->isEnabled() || !p->isVisibleTo(this)) {
                reachable = false;
                break;
            }
        if (reachable) return w;
    }
    return nullptr;
}

bool TForm::SelectNext(QWidget* current, bool goForward, bool checkTabStop) {
    QWidget* next = FindNextControl(current, goForward, checkTabStop, false);
    if (!next) return false;
    next->setFocus(goForward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void TForm::ApplyTabOrder() {
    QWidget* prev = nullptr;
    for (QWidget* w : TabOrderList()) {
        if (!IsTabStop(w)) continue;
        if (prev) QWidget::setTabOrder(prev, w);
        prev = w;
    }
}

TModalResult TForm::ShowModal() {
    modalResult_ = mrNone;
    ModalScope scope;
    return Dialogs().RunModalForm(*this);
}

void TForm::SetModalResult(TModalResult result) {
    modalResult_ = result;
    if (result != mrNone && loop_) loop_->quit();
}

TModalResult TForm::ExecModalLoop() {
    QEventLoop loop;
    Qt::WindowModality before = windowModality();
    if (isWindow()) setWindowModality(Qt::ApplicationModal);
    loop_ = &loop;
    show();
    if (modalResult_ == mrNone) loop.exec(QEventLoop::DialogExec);
    loop_ = nullptr;
    hide();
    if (isWindow()) setWindowModality(before);
    return modalResult_;
}

void TForm::Close() {
    if (closing_) return;
    closing_ = true;
    TCloseAction action = IsModal() ? caHide : caHide;
    if (OnClose) {
        auto fn = OnClose;
        try {
            fn(this, action);
        } catch (...) {
            closing_ = false;
            throw;
        }
    }
    closing_ = false;
    switch (action) {
        case caNone: return;
        case caMinimize: showMinimized(); return;
        case caHide:
        case caFree:
            if (IsModal()) {
                if (modalResult_ == mrNone) SetModalResult(mrCancel);
            } else {
                hide();
            }
            if (action == caFree) deleteLater();
            return;
    }
}

void TForm::SetMaxHeight(int h) { setMaximumHeight(h > 0 ? h : QWIDGETSIZE_MAX); }
void TForm::SetMaxWidth(int w) { setMaximumWidth(w > 0 ? w : QWIDGETSIZE_MAX); }

void TForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (event->spontaneous()) return;
    if (OnShow) {
        auto fn = OnShow;
        Guarded(this, [&] { fn(this); });
    }
}

void TForm::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (event->spontaneous()) return;
    if (OnHide) {
        auto fn = OnHide;
        Guarded(this, [&] { fn(this); });
    }
}

void TForm::closeEvent(QCloseEvent* event) {
    // The window system's close button: the same close request as Close().
    event->ignore();
    Guarded(this, [&] { Close(); });
}

QPushButton* TForm::DefaultButton() const {
    for (QPushButton* b : findChildren<QPushButton*>())
        if (b->isDefault() && b->window() == window() && b->isVisibleTo(this) && b->isEnabled()) return b;
    return nullptr;
}

bool TForm::DialogKey(QWidget* focused, char16_t key) {
    if (key == 13) {
        // A focused push button is the one Enter presses, as a click would.
        auto* target = qobject_cast<QPushButton*>(focused);
        if (!target || !target->isEnabled() || !isAncestorOf(target)) target = DefaultButton();
        if (!target) return false;
        target->click();
        return true;
    }
    if (key == 27) {
        for (QPushButton* b : findChildren<QPushButton*>()) {
            auto* bit = dynamic_cast<TBitBtn*>(b);
            if (bit && bit->Cancel && b->window() == window() && b->isVisibleTo(this) && b->isEnabled()) {
                b->click();
                return true;
            }
        }
        // A modal window closes on Escape as a dialog does.
        if (IsModal()) {
            SetModalResult(mrCancel);
            return true;
        }
    }
    return false;
}

void TForm::keyPressEvent(QKeyEvent* event) {
    // Enter and Escape reach the form only when the focused control let them
    // pass (a multi-line box, a cell being edited and an open list keep
    // them); with no modifier they act on the default and cancel buttons.
    const char16_t key = KeyCharOf(*event);
    const auto mods = event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    if ((key == 13 || key == 27) && mods == Qt::NoModifier && DialogKey(QApplication::focusWidget(), key)) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool TForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return false;
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w || (w != this && !isAncestorOf(w))) return false;
    // The key is seen once, at the focused widget; a key that a control let
    // pass travels on to its parents and the form, and is not seen again.
    QWidget* focus = QApplication::focusWidget();
    if (w != focus && !(w == this && (!focus || !isAncestorOf(focus)))) return false;
    auto* ke = static_cast<QKeyEvent*>(event);
    char16_t key = KeyCharOf(*ke);
    if (key == 0) return false;
    if (!KeyPreview || !OnKeyPress) return false;
    NoteKeyModifiers(ke->modifiers() & Qt::ShiftModifier);
    auto fn = OnKeyPress;
    Guarded(this, [&] { fn(this, key); });
    return key == 0;
}

TForm* GetParentForm(QWidget* control) {
    for (QWidget* w = control; w; w = w->parentWidget())
        if (auto* f = dynamic_cast<TForm*>(w)) return f;
    return nullptr;
}

}  // namespace vcl
