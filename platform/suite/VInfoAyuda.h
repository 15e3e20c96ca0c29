#pragma once
// The help link: labels that show, when clicked, the help entries that the
// server keeps for them (the locations of the programs that maintain the
// data a label names) and the information keys given to the label.
#include <map>
#include <string>
#include <vector>

#include <QLabel>
#include <QObject>
#include <QPointer>

#include "platform/rtl/Variant.h"
#include "platform/vcl/Events.h"

namespace suite {

class TVInfoAyuda : public QObject, public vcl::IPublished {
    Q_OBJECT
public:
    explicit TVInfoAyuda(QObject* parent = nullptr);

    // Every label gets a mouse-down handler that shows the entries (a
    // variant array of texts, or one text); they replace earlier ones.
    void AsignarEventosMouseDown(const std::vector<QLabel*>& labels, const rtl::Variant& entries);
    // The keys (the table field and the information key) shown for the label.
    void CrearLlavesInformacion(const std::string& campo, const std::string& llave, QLabel* label);

    std::vector<std::string> Entradas(QLabel* label) const;
    // The text shown for a label.
    std::string TextoAyuda(QLabel* label) const;
    // What a click on the label does: shows TextoAyuda in a message.
    void MostrarAyuda(QLabel* label);

private:
    struct Info {
        QPointer<QLabel> Label;
        std::vector<std::string> Entries;
        std::string Campo;
        std::string Llave;
    };
    Info& InfoOf(QLabel* label);
    const Info* Find(QLabel* label) const;
    std::vector<Info> infos_;
};

}  // namespace suite
