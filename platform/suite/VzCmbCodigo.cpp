/*
 * Pairs a Qt combo box with a list of codes by position alone, so whoever fills it adds items and
 * codes in the same order. The handlers hang on Qt's activated signal, which setCurrentIndex does
 * not emit.
 */
#include "platform/suite/VzCmbCodigo.h"

#include "platform/rtl/Exceptions.h"

namespace suite {

TVzCmbCodigo::TVzCmbCodigo(QWidget* parent) : QComboBox(parent) {
    setProperty("__vclComposite", true);
    // Qt also emits activated when the user picks the item already selected, so OnChange can run
    // without a change. Each handler is copied first, so it may replace itself while running.
    connect(this, qOverload<int>(&QComboBox::activated), this, [this] {
        vcl::Guarded(this, [this] {
            if (OnChange) { auto fn = OnChange; fn(this); }
            if (OnClick) { auto fn = OnClick; fn(this); }
        });
    });
}

std::string TVzCmbCodigo::Items(int index) const {
    if (index < 0 || index >= count()) throw rtl::EListError("List index out of bounds (" + std::to_string(index) + ")");
    return itemText(index).toStdString();
}

void TVzCmbCodigo::SetItemIndex(int index) {
    QSignalBlocker block(this);  // a position set by program is no user's choice
    // With three items, 2 is kept while 3 or -5 becomes -1, no selection.
    setCurrentIndex(index < -1 || index >= count() ? -1 : index);
}

std::string TVzCmbCodigo::Codigo() const { return codigos_[currentIndex()]; }

bool TVzCmbCodigo::SeleccionarCodigo(const std::string& code) {
    int i = codigos_.IndexOf(code);
    if (i < 0) return false;
    SetItemIndex(i);
    return true;
}

void TVzCmbCodigo::UserSelect(int index) {
    setCurrentIndex(index);
    // Emitted by hand because setCurrentIndex alone would not reach the handlers.
    emit activated(index);
}

vcl::TNotifyEvent* TVzCmbCodigo::NotifyEventSlot(std::string_view name) {
    if (name == "OnChange") return &OnChange;
    if (name == "OnClick") return &OnClick;
    return nullptr;
}

bool TVzCmbCodigo::SetPublishedProperty(std::string_view name, const QVariant& value) {
    if (name == "Codigos") {
        codigos_.Clear();
        for (const QString& s : value.toStringList()) codigos_.Add(s.toStdString());
        return true;
    }
    if (name == "Items") {
        clear();
        addItems(value.toStringList());
        return true;
    }
    // Items must be set before this: on an empty combo, index 0 ends as -1.
    if (name == "ItemIndex") { SetItemIndex(value.toInt()); return true; }
    return false;
}

}  // namespace suite
