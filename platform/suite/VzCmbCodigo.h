#pragma once
// A combo whose items carry a parallel list of codes: item i shows a name,
// code i is what the program works with. Setting the position by program
// runs no event; a user's choice runs OnChange (then OnClick).
#include <string>

#include <QComboBox>

#include "platform/rtl/Classes.h"
#include "platform/vcl/Events.h"

namespace suite {

class TVzCmbCodigo : public QComboBox, public vcl::IPublished {
    Q_OBJECT
public:
    explicit TVzCmbCodigo(QWidget* parent = nullptr);

    // The codes, entry i belonging to item i.
    rtl::TStringList& Codigos() { return codigos_; }
    const rtl::TStringList& Codigos() const { return codigos_; }

    // The items shown.
    int ItemsCount() const { return count(); }
    void ItemsAdd(const std::string& text) { addItem(QString::fromStdString(text)); }
    void ItemsClear() { clear(); }
    std::string Items(int index) const;  // EListError outside the list

    int ItemIndex() const { return currentIndex(); }
    // By program: no event.
    void SetItemIndex(int index);
    // The code of the selected item; EListError when there is none.
    std::string Codigo() const;
    // Selects the item whose code is code (case-insensitive); false when absent.
    bool SeleccionarCodigo(const std::string& code);

    vcl::TNotifyEvent OnChange;
    vcl::TNotifyEvent OnClick;
    vcl::TNotifyEvent* NotifyEventSlot(std::string_view name) override;
    bool SetPublishedProperty(std::string_view name, const QVariant& value) override;

    // What a user's choice of item index does (tests and keyboard helpers).
    void UserSelect(int index);

private:
    rtl::TStringList codigos_;
};

}  // namespace suite
