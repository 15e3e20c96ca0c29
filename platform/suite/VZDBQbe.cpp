/*
 * Turns a base query plus the user's conditions into the command text of one client dataset. Click
 * shows the dialog and hands its request to ApplySelection, which, like Vquery, calls RefreshBase,
 * has Builder compose the text and passes it to Reopen. The base is kept apart from what the
 * button writes, so a new selection replaces the previous one instead of piling up on it.
 * lastWritten_ is what tells the two apart, so code that writes the command text here must update
 * it too.
 */
#include "platform/suite/VZDBQbe.h"

#include "platform/data/ClientDataSet.h"
#include "platform/data/SClientDataSet.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "platform/suite/QbeDialog.h"

namespace suite {
namespace {

bool IsAuditField(const std::string& name) {
    return rtl::SameText(name, "act_usua") || rtl::SameText(name, "act_hora") || rtl::SameText(name, "act_esta");
}

}  // namespace

TVZDBQbe::TVZDBQbe(QWidget* parent) : TSuiteButton("QBE", parent) {}

void TVZDBQbe::SetDataset(data::TDataSet* dataset) {
    // Null passes this check and detaches the button. The throw comes before a member is changed,
    // so a refused dataset leaves the previous one in place.
    if (dataset && !dynamic_cast<data::TClientDataSet*>(dataset))
        throw rtl::Exception("El botón de selección necesita un conjunto de datos de cliente (" + dataset->Name + ").");
    dataset_ = static_cast<data::TClientDataSet*>(dataset);
    // With lastWritten_ empty, a command text set after this call but before the first selection
    // is still picked up as base by RefreshBase.
    lastWritten_.clear();
    lastRequest_.reset();
    base_ = dataset_ ? dataset_->CommandText() : std::string();
}

// Must run before Builder(), which copies base_. If the base is "SELECT * FROM t" and the button
// wrote "SELECT * FROM t WHERE x=1", the dataset's text equals lastWritten_ and the base stays
// without the WHERE.
void TVZDBQbe::RefreshBase() {
    // A command text someone else wrote is the new base.
    if (dataset_ && dataset_->CommandText() != lastWritten_) base_ = dataset_->CommandText();
}

void TVZDBQbe::Inicializar(bool administrador) {
    Administrador = administrador;
    lastRequest_.reset();
    RefreshBase();
}

QbeSqlBuilder TVZDBQbe::Builder() const {
    QbeSqlBuilder b;
    b.BaseSql = base_;
    b.FormatoFecha = FormatoFecha;
    b.Empresa = Empresa;
    b.SQLUpperCase = SQLUpperCase;
    b.Fields = SelectableFields();
    return b;
}

std::vector<QbeField> TVZDBQbe::SelectableFields() const {
    std::vector<QbeField> out;
    if (!dataset_) return out;
    for (const auto& f : dataset_->Fields()) {
        // Conditions are offered on plain data fields; other field kinds and blobs are left out.
        if (f->FieldKind != data::fkData || f->IsBlob()) continue;
        if (!Administrador && IsAuditField(f->FieldName)) continue;
        out.push_back({f->FieldName, f->DisplayName(), f->DataType()});
    }
    return out;
}

void TVZDBQbe::Reopen(const std::string& text, bool open) {
    if (!dataset_) throw rtl::Exception("El botón de selección " + objectName().toStdString() + " no tiene conjunto de datos.");
    const std::string before = dataset_->CommandText();
    // A new text rebuilds the parameter list: keep the values of the
    // parameters it still names.
    std::vector<std::pair<std::string, rtl::Variant>> values;
    for (int i = 0; i < dataset_->Params().Count(); ++i)
        values.emplace_back(dataset_->Params()[i].Name, dataset_->Params()[i].Value());
    auto write = [&](const std::string& t) {
        if (auto* s = dynamic_cast<data::SClientDataSet*>(dataset_)) s->SQL().Clear();
        dataset_->SetCommandText(t);
        for (auto& [name, v] : values)
            if (data::TParam* p = dataset_->Params().FindParam(name)) p->SetValue(v);
    };
    dataset_->Close();
    write(text);
    // Recorded even when the dataset stays closed, otherwise the next RefreshBase would take this
    // selection for a new base.
    lastWritten_ = text;
    if (!open) return;
    try {
        dataset_->Open();
    } catch (...) {
        // The dataset keeps the text it had, so a refused selection loses nothing.
        write(before);
        // Matches the restored text, so base_ stays valid. The dataset is not opened again here.
        lastWritten_ = before;
        throw;
    }
}

void TVZDBQbe::Vquery(const std::string& text) {
    RefreshBase();
    Reopen(Builder().BuildAppended(text), true);
}

void TVZDBQbe::ApplySelection(const QbeRequest& request) {
    RefreshBase();
    std::string text = Builder().BuildSelection(request);
    Reopen(text, Refrescar);
    // Reached when Reopen did not throw, so a refused selection is never the starting point of the
    // next dialog.
    lastRequest_ = request;
}

void TVZDBQbe::Click() {
    if (!dataset_) throw rtl::Exception("El botón de selección " + objectName().toStdString() + " no tiene conjunto de datos.");
    // Vquery refreshes the base itself, but an open dataset skips it and the dialog still gets a
    // Builder() made from base_.
    RefreshBase();
    // The dialog lists the dataset's fields: a closed dataset is opened
    // with its columns and no rows first.
    if (!dataset_->Active()) Vquery(" AND 1=0");
    TQbeDialog dialog(this->window(), SelectableFields(), Builder());
    dialog.SetCaption(Hint().empty() ? "Selección y ordenamientos" : Hint());
    if (PermiteFiltro && lastRequest_) dialog.SetRequest(*lastRequest_);
    if (dialog.ShowModal() == vcl::mrOk) ApplySelection(dialog.Request());
    // Runs after a cancelled dialog as well as an accepted one.
    TSpeedButton::Click();
}

bool TVZDBQbe::SetPublishedProperty(std::string_view name, const QVariant& value) {
    if (name == "FormatoFecha") { FormatoFecha = value.toString().toStdString(); return true; }
    if (name == "Empresa") { Empresa = value.toString().toStdString(); return true; }
    if (name == "PermiteFiltro") { PermiteFiltro = value.toBool(); return true; }
    if (name == "Refrescar") { Refrescar = value.toBool(); return true; }
    if (name == "SQLUpperCase") { SQLUpperCase = value.toBool(); return true; }
    return TSuiteButton::SetPublishedProperty(name, value);
}

}  // namespace suite
