#pragma once
// The suite's base form, the ancestor of every report form: it makes the
// suite's classes and glyphs known to the form loader and passes named
// remote functions to the server.
#include <string>

#include "platform/rtl/Variant.h"
#include "platform/vcl/Form.h"

namespace remote {
class TSDCOMConnection;
}

namespace suite {

class TFrmCliAncestro : public vcl::TForm {
    Q_OBJECT
public:
    explicit TFrmCliAncestro(QObject* owner = nullptr, QWidget* parent = nullptr);

    // Calls the server's function name with (input, output, error text), the
    // last two by reference. Returns the server's integer result (0 when it
    // gives none); a failed call returns 1 with the error's text in error.
    // Without a connection: 1 and a message saying so.
    int ExecRemoteFunction(remote::TSDCOMConnection* connection, const std::string& functionName,
                           const rtl::Variant& dataIn, rtl::Variant& dataOut, std::string& error);
};

}  // namespace suite
