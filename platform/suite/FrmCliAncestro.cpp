/*
 * Passes a named function to the application server over the given connection and turns the
 * outcome, success or exception, into an integer result plus an output value and an error text.
 * The outputs are reset first, so a call that fails before giving results leaves no values from an
 * earlier one.
 */
#include "platform/suite/FrmCliAncestro.h"

#include "platform/remote/SDCOMConnection.h"
#include "platform/suite/Suite.h"

namespace suite {

TFrmCliAncestro::TFrmCliAncestro(QObject* owner, QWidget* parent) : vcl::TForm(owner, parent) {
    RegisterSuiteClasses();
    InitSuiteResources();
}

int TFrmCliAncestro::ExecRemoteFunction(remote::TSDCOMConnection* connection, const std::string& functionName,
                                        const rtl::Variant& dataIn, rtl::Variant& dataOut, std::string& error) {
    dataOut = rtl::Variant();
    error.clear();
    if (!connection) {
        error = "No hay conexión con el servidor de aplicaciones.";
        return 1;
    }
    rtl::Variant out;
    out.SetByRef(true);
    rtl::Variant err{std::string()};
    err.SetByRef(true);
    // The list holds copies of out and err, so what the server writes is read back from args[1]
    // and args[2].
    std::vector<rtl::Variant> args{dataIn, out, err};
    try {
        rtl::Variant result = connection->Call(functionName, args);
        dataOut = args[1];
        dataOut.SetByRef(false);
        error = args[2].AsString();
        return result.IsEmpty() || result.IsNull() ? 0 : result.AsInteger();
    } catch (const std::exception& e) {
        error = e.what();
        return 1;
    }
}

}  // namespace suite
