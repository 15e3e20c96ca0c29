#pragma once
// TSDCOMConnection: the suite's connection to the application server. It keeps
// the platform connection's properties (computer name, server class id and
// ProgID) and the suite's own class id, ProgID and public key token, and picks
// the way to the server by them when it opens:
//   - the suite's own class id empty (the DCOM set-up): the server object is the
//     daemon on ComputerName ("host" or "host:port", default port 8211), reached
//     over HTTP;
//   - otherwise: the local server object is created from the class registry by
//     the suite's class id and ProgID, its public key token checked; that object's
//     Set_Appserver method then tells it where the application server runs.
// It is also the provider client of every remote dataset that names it.
#include <memory>
#include <string>
#include <vector>

#include "AppServerInterface.h"
#include "ClassRegistry.h"
#include "HttpAppServer.h"

namespace remote {

class TSDCOMConnection : public data::IProviderClient {
public:
    TSDCOMConnection() = default;
    ~TSDCOMConnection() override;
    TSDCOMConnection(const TSDCOMConnection&) = delete;
    TSDCOMConnection& operator=(const TSDCOMConnection&) = delete;

    // The platform connection's properties.
    std::string ComputerName;  // the daemon's host or host:port; empty is this machine
    std::string ServerGUID;    // server class id
    std::string ServerName;    // server ProgID
    // The suite's own.
    std::string SetServerGUID;   // local server object's class id; empty means DCOM
    std::string SetServerName;   // local server object's ProgID
    std::string PublicKeyToken;  // the token the local server object's class must carry
    // Time-outs of the HTTP link (DCOM set-up); the environment's settings or
    // the defaults until set.
    HttpTimeouts Timeouts = HttpTimeouts::FromEnvironment();
    // Where local server objects come from; the process-wide registry when null.
    ClassRegistry* Registry = nullptr;

    bool Connected() const { return server_ != nullptr; }
    void SetConnected(bool on) { on ? Open() : Close(); }
    // Opens the connection (nothing happens when already open). Raises the
    // transport's or the registry's error; the connection then stays closed.
    void Open();
    void Close();

    // The server object for late-bound calls. Raises rtl::EDatabaseError when
    // the connection is not open.
    IAppServer& AppServer();
    // Calls a server method; arguments passed by reference come back as the
    // server left them.
    rtl::Variant Call(const std::string& name, std::vector<rtl::Variant>& args);
    rtl::Variant Call(const std::string& name);

    // Forwards to the server object; rtl::EDatabaseError when not open.
    data::ProviderAnswer RequestRows(const data::ProviderRequest& request) override;

    // True when Open goes straight to the daemon (the suite's class id is empty).
    bool IsDirect() const;

private:
    std::unique_ptr<IAppServer> server_;
};

}  // namespace remote
