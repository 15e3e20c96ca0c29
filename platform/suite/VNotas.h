#pragma once
// The notes button: notes that users leave on a form, kept by the
// application server. ExistenNotas asks whether the form has any; a click
// opens the notes window, which lists them and adds new ones.
#include <string>
#include <vector>

#include "platform/rtl/DateTime.h"
#include "platform/suite/Buttons.h"
#include "platform/vcl/Form.h"

class QTableWidget;
class QPlainTextEdit;
class QLabel;

namespace suite {

struct TNota {
    int Id = 0;
    std::string Usuario;
    rtl::TDateTime Fecha;
    std::string Texto;
};

// The server's notes methods, shared by the button and its window.
bool ServerHasNotes(remote::TSDCOMConnection& server, const std::string& forma, const std::string& usuario);
std::vector<TNota> ServerListNotes(remote::TSDCOMConnection& server, const std::string& forma);
int ServerAddNote(remote::TSDCOMConnection& server, const std::string& forma, const std::string& texto);

class TVNotas : public TSuiteButton {
    Q_OBJECT
public:
    explicit TVNotas(QWidget* parent = nullptr);
    remote::TSDCOMConnection* Servidor = nullptr;
    void SetServidor(remote::TSDCOMConnection* connection) { Servidor = connection; }
    std::string TituloForma;
    std::string Forma;
    std::string Usuario;
    // False without a server; the server's errors pass to the caller.
    bool ExistenNotas();
    // The click: the notes window (modal), then OnClick.
    void Click() override;
    bool SetPublishedProperty(std::string_view name, const QVariant& value) override;
};

class TFrmNotas : public vcl::TForm {
    Q_OBJECT
public:
    TFrmNotas(QObject* owner, remote::TSDCOMConnection* server, std::string forma, const std::string& titulo,
              std::string usuario);
    // Reads the notes again from the server.
    void Recargar();
    // Adds a note with this text (trimmed; an empty one is refused with a
    // message) and reloads the list.
    bool AgregarNota(const std::string& texto);
    // The text the user is writing.
    void SetTextoNuevo(const std::string& texto);
    const std::vector<TNota>& Notas() const { return notas_; }
    int FilasMostradas() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    remote::TSDCOMConnection* server_;
    std::string forma_;
    std::string usuario_;
    std::vector<TNota> notas_;
    QTableWidget* list_ = nullptr;
    QPlainTextEdit* editor_ = nullptr;
    QLabel* count_ = nullptr;
};

}  // namespace suite
