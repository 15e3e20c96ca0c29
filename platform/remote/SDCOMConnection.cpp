/*
 * Chooses a server object when the connection opens and forwards calls and row requests to it.
 * server_ is the state that everything turns on: Open fills it, Close drops it, and the forwarding
 * methods raise while it is null. A blank class id leads to the HTTP link, any other to the class
 * registry.
 */
#include "platform/remote/SDCOMConnection.h"

#include <cctype>

#include "platform/rtl/Exceptions.h"

namespace remote {

namespace {

// True for an empty text too, so a class id of nothing but spaces counts as not set.
bool Blank(const std::string& s) {
    for (char c : s)
        if (!std::isspace(static_cast<unsigned char>(c))) return false;
    return true;
}

}  // namespace

TSDCOMConnection::~TSDCOMConnection() = default;

bool TSDCOMConnection::IsDirect() const { return Blank(SetServerGUID); }

void TSDCOMConnection::Open() {
    if (server_) return;
    if (IsDirect()) {
        auto http = std::make_unique<HttpAppServer>(ComputerName, Timeouts);
        // Prove the daemon is there now, as a connection that opens is expected
        // to have reached its server; a refusal names the address.
        http->Ping();
        // Assigned only once Ping has succeeded. If Ping throws, http is freed on the way out and
        // server_ stays null, so Open can be tried again.
        server_ = std::move(http);
    } else {
        ClassRegistry& registry = Registry ? *Registry : ClassRegistry::Instance();
        server_ = registry.Create(SetServerGUID, SetServerName, PublicKeyToken);
    }
}

void TSDCOMConnection::Close() { server_.reset(); }

IAppServer& TSDCOMConnection::AppServer() {
    if (!server_) throw rtl::EDatabaseError("The connection to the application server is not open");
    return *server_;
}

rtl::Variant TSDCOMConnection::Call(const std::string& name, std::vector<rtl::Variant>& args) {
    return AppServer().Call(name, args);
}

rtl::Variant TSDCOMConnection::Call(const std::string& name) {
    std::vector<rtl::Variant> none;
    return AppServer().Call(name, none);
}

data::ProviderAnswer TSDCOMConnection::RequestRows(const data::ProviderRequest& request) {
    if (!server_)
        throw rtl::EDatabaseError("Cannot open the provider " + request.ProviderName +
                                  ": the connection to the application server is not open");
    return server_->RequestRows(request);
}

}  // namespace remote
