/*
 * Keeps one record per label, with its help entries and its information keys, and answers a left
 * click on the label with a message built from that record. The entries and the keys may be set in
 * either order, as both setters go through InfoOf and fill only their own part. Reading goes
 * through Find, which adds nothing, so a label without a record still gets a text.
 */
#include "platform/suite/VInfoAyuda.h"

#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Screen.h"

namespace suite {

TVInfoAyuda::TVInfoAyuda(QObject* parent) : QObject(parent) {}

// The reference is good only until another label is added, since the vector may then move its
// records.
TVInfoAyuda::Info& TVInfoAyuda::InfoOf(QLabel* label) {
    for (auto& i : infos_)
        if (i.Label == label) return i;
    infos_.push_back({label, {}, {}, {}});
    return infos_.back();
}

const TVInfoAyuda::Info* TVInfoAyuda::Find(QLabel* label) const {
    for (const auto& i : infos_)
        if (i.Label == label) return &i;
    return nullptr;
}

void TVInfoAyuda::AsignarEventosMouseDown(const std::vector<QLabel*>& labels, const rtl::Variant& entries) {
    std::vector<std::string> list;
    // An array gives one entry per element, whatever its lower bound, and a single value gives one
    // entry. Null or empty leaves the list empty, which clears earlier entries.
    if (entries.IsArray()) {
        for (int i = entries.LowBound(); i <= entries.HighBound(); ++i) list.push_back(entries[i].AsString());
    } else if (!entries.IsNull() && !entries.IsEmpty()) {
        list.push_back(entries.AsString());
    }
    for (QLabel* label : labels) {
        if (!label) continue;
        InfoOf(label).Entries = list;
        QCursor help(Qt::WhatsThisCursor);
        if (vcl::Screen().HasCursorShape(5)) help = vcl::Screen().CursorShape(5);
        label->setCursor(help);
        // The guarded pointer turns null when the label is destroyed, and the handler then does
        // nothing.
        QPointer<QLabel> guard(label);
        vcl::SetMouseDownEvent(label, [this, guard](QObject*, vcl::TMouseButton button, int, int) {
            if (guard && button == vcl::mbLeft) MostrarAyuda(guard);
        });
    }
}

void TVInfoAyuda::CrearLlavesInformacion(const std::string& campo, const std::string& llave, QLabel* label) {
    if (!label) return;
    Info& i = InfoOf(label);
    i.Campo = campo;
    i.Llave = llave;
}

std::vector<std::string> TVInfoAyuda::Entradas(QLabel* label) const {
    const Info* i = Find(label);
    return i ? i->Entries : std::vector<std::string>{};
}

std::string TVInfoAyuda::TextoAyuda(QLabel* label) const {
    const Info* i = Find(label);
    // The '&' of the keyboard shortcut is removed from the copy that text() returns, so "&Centro"
    // reads "Centro" here while the label keeps its own text.
    std::string caption = label ? label->text().remove('&').toStdString() : std::string();
    std::string text = "Información de " + caption;
    if (i && !i->Campo.empty()) {
        text += "\nCampo: " + i->Campo;
        // A key equal to the field name would only repeat it, so it is left out.
        if (!i->Llave.empty() && i->Llave != i->Campo) text += "  Llave: " + i->Llave;
    }
    if (!i || i->Entries.empty()) return text + "\n\nNo hay información registrada.";
    text += "\n\nSe mantiene en:";
    for (const auto& e : i->Entries) text += "\n  " + e;
    return text;
}

void TVInfoAyuda::MostrarAyuda(QLabel* label) { vcl::ShowMessage(TextoAyuda(label)); }

}  // namespace suite
