#pragma once
// The selection button. It works on one client dataset: its click opens the
// criteria dialog over the dataset's fields and writes the user's conditions
// as "WHERE ..." into the dataset's command text (after the base query, each
// field qualified as the base names it), then reopens the dataset. With
// Empresa set, every WHERE it writes begins with the company condition on
// the base table's alias ("a.cod_empr = 12"), so a selection never reaches
// another company's rows.
#include <optional>
#include <string>

#include "platform/suite/Buttons.h"
#include "platform/suite/QbeSql.h"

namespace data {
class TClientDataSet;
}

namespace suite {

class TQbeDialog;

class TVZDBQbe : public TSuiteButton {
    Q_OBJECT
public:
    explicit TVZDBQbe(QWidget* parent = nullptr);

    // The dataset (a client dataset); its command text at this moment is the
    // base query. rtl::Exception for a dataset of another kind.
    void SetDataset(data::TDataSet* dataset);
    data::TClientDataSet* Dataset() const { return dataset_; }
    // Starts afresh: forgets the last selection and takes the dataset's
    // command text as base. Administrador: the audit fields (act_usua,
    // act_hora, act_esta) are offered too.
    void Inicializar(bool administrador);
    // Reopens the dataset with the text appended to the base query; a
    // leading AND or WHERE is fitted to the base (" AND 1=0 " on a base
    // without WHERE gives "WHERE 1=0"), the empty text opens the base.
    void Vquery(const std::string& text);

    std::string FormatoFecha = "dd/MM/yyyy";
    std::string Empresa;
    bool Administrador = false;
    // Options: PermiteFiltro starts the dialog from the last selection
    // (refining it) instead of empty; Refrescar reopens the dataset after a
    // selection (off: only the command text is written, the dataset closed);
    // SQLUpperCase compares texts without regard to case.
    bool PermiteFiltro = false;
    bool Refrescar = true;
    bool SQLUpperCase = false;

    const std::string& BaseSql() const { return base_; }
    // The command text the button wrote last.
    const std::string& LastCommandText() const { return lastWritten_; }
    const std::optional<QbeRequest>& LastRequest() const { return lastRequest_; }
    // The fields the criteria dialog offers.
    std::vector<QbeField> SelectableFields() const;
    QbeSqlBuilder Builder() const;

    // The click: criteria dialog, then the dataset reopened, then OnClick.
    void Click() override;
    // Writes a selection as if the user had accepted it in the dialog.
    void ApplySelection(const QbeRequest& request);

    bool SetPublishedProperty(std::string_view name, const QVariant& value) override;

private:
    void RefreshBase();
    void Reopen(const std::string& text, bool open);
    data::TClientDataSet* dataset_ = nullptr;
    std::string base_;
    std::string lastWritten_;
    std::optional<QbeRequest> lastRequest_;
};

}  // namespace suite
