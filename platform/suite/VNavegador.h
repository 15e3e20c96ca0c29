#pragma once
// The record navigator: first, prior, next and last buttons (of class
// TNavButton) over a data source, enabled as the position allows, with one
// hint per button kind.
#include <array>
#include <string>

#include <QToolButton>
#include <QWidget>

#include "platform/rtl/Classes.h"
#include "platform/vcl/DBCtrls.h"

namespace suite {

enum TNavigateBtn { nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbEdit, nbPost, nbCancel, nbRefresh,
                    nbApplyUpdates, nbCancelUpdates };

// The package's hint texts, one per button kind, in TNavigateBtn order.
extern const std::array<std::string, 12> BtnHintOpcion;

class TNavButton : public QToolButton {
    Q_OBJECT
public:
    TNavButton(TNavigateBtn kind, QWidget* parent);
    TNavigateBtn Index() const { return kind_; }

private:
    TNavigateBtn kind_;
};

class TVNavegador : public QWidget, public vcl::IPublished, public vcl::IDataControl {
    Q_OBJECT
public:
    explicit TVNavegador(QWidget* parent = nullptr);
    data::TDataSource* DataSource() const { return link_.DataSource(); }
    void SetDataSource(data::TDataSource* source) override;

    // Hints by button kind; a button shows the hint of its kind (the
    // package's text while the list has no line for it).
    const rtl::TStringList& Hints() const { return hints_; }
    void SetHints(const rtl::TStringList& hints);
    void AddHint(const std::string& hint);
    bool Flat() const { return flat_; }
    void SetFlat(bool flat);
    TNavButton* Button(TNavigateBtn kind) const;
    // Acts as a press of the button.
    void BtnClick(TNavigateBtn kind);
    bool SetPublishedProperty(std::string_view name, const QVariant& value) override;

private:
    void UpdateButtons();
    void UpdateHints();
    vcl::TDataLink link_;
    rtl::TStringList hints_;
    std::array<TNavButton*, 4> buttons_{};
    bool flat_ = false;
};

}  // namespace suite
