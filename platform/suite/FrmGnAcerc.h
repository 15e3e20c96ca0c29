#pragma once
// The about box: the form's title, the program, the client's date and
// version and the server's date and version, shown modally.
#include <string>

#include "platform/suite/FrmCliAncestro.h"

class QLabel;

namespace suite {

class TFrmGnAcerc : public TFrmCliAncestro {
    Q_OBJECT
public:
    explicit TFrmGnAcerc(QObject* owner = nullptr);
    void PGn_Acercade(const std::string& titulo, const std::string& programa, const std::string& fechaCliente,
                      const std::string& versionCliente, const std::string& fechaServidor,
                      const std::string& versionServidor);
    // The six texts as the box shows them, in the order received.
    std::string Texto(int index) const;

private:
    QLabel* values_[6] = {};
};

// The package's instance of the about box while it is shown (null otherwise).
extern TFrmGnAcerc* FrmGnAcerc;

}  // namespace suite
