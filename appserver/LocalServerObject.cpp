/*
 * Provides a server object that starts without a target and forwards calls and row requests to the
 * one Set_Appserver chose. For LOCAL the target is a connection to an in-process Service, found or
 * created by database URL; for HTTP it is a remote client. Objects naming the same URL share one
 * Service through a mutex-guarded map of weak pointers, while each object holds its own
 * connection.
 */
#include "appserver/LocalServerObject.h"

#include <map>
#include <mutex>

#include "appserver/SqlText.h"
#include "platform/remote/HttpAppServer.h"

namespace appserver {

namespace {

std::mutex gMutex;
ServiceSettings gSettings;
// One in-process server per database, shared by the connections to it and
// released with the last of them.
std::map<std::string, std::weak_ptr<Service>> gServices;

std::shared_ptr<Service> ServiceFor(const std::string& url) {
    std::lock_guard lock(gMutex);
    // The lookup adds an empty entry for a new URL, and lock() gives null for that as for an
    // expired one, so both cases go on to create a service. URLs are compared as exact text.
    if (auto existing = gServices[url].lock()) return existing;
    // Settings are copied at creation, so a service already running keeps its old ones.
    ServiceSettings s = gSettings;
    s.DatabaseUrl = url;
    auto service = std::make_shared<Service>(s);
    gServices[url] = service;
    return service;
}

class LocalServerObject final : public remote::IAppServer {
public:
    rtl::Variant Call(const std::string& method, std::vector<rtl::Variant>& args) override {
        if (SameName(method, "Set_Appserver")) {
            if (args.size() < 2) throw rtl::Exception("Set_Appserver espera el protocolo y la dirección del servidor.");
            const std::string protocol = args[0].AsString();
            const std::string address = args[1].AsString();
            if (SameName(protocol, "LOCAL")) {
                // Both steps finish before the members change: if either throws, the previous
                // target stays in use.
                auto service = ServiceFor(address);
                auto connection = service->OpenConnection();
                service_ = std::move(service);
                target_ = std::move(connection);
            } else if (SameName(protocol, "HTTP")) {
                auto http = std::make_unique<remote::HttpAppServer>(address);
                // Pinging before the assignment means an exception here leaves the earlier target
                // in place.
                http->Ping();
                target_ = std::move(http);
                // Released only after the old connection was replaced, since that connection may
                // belong to this service.
                service_.reset();
            } else {
                throw rtl::Exception("Protocolo no admitido por el servidor de aplicaciones: \"" + protocol +
                                     "\" (se admiten LOCAL y HTTP).");
            }
            return rtl::Variant();
        }
        return Target().Call(method, args);
    }

    data::ProviderAnswer RequestRows(const data::ProviderRequest& request) override {
        if (!target_)
            throw rtl::EDatabaseError("El servidor de aplicaciones no está asignado: falta Set_Appserver.");
        return target_->RequestRows(request);
    }

private:
    remote::IAppServer& Target() {
        if (!target_) throw rtl::Exception("El servidor de aplicaciones no está asignado: falta Set_Appserver.");
        return *target_;
    }

    std::shared_ptr<Service> service_;  // before target_: the connection goes first
    std::unique_ptr<remote::IAppServer> target_;
};

}  // namespace

std::unique_ptr<remote::IAppServer> CreateLocalServerObject() { return std::make_unique<LocalServerObject>(); }

void RegisterLocalServerObject(remote::ClassRegistry& registry, const std::string& publicKeyToken) {
    registry.Register(kLocalServerClassId, kLocalServerProgId, publicKeyToken, [] { return CreateLocalServerObject(); });
}

void SetLocalServiceSettings(const ServiceSettings& settings) {
    std::lock_guard lock(gMutex);
    gSettings = settings;
}

void ResetLocalServices() {
    std::lock_guard lock(gMutex);
    // Only weak pointers go: services still in use live on, but the next LOCAL for their URL
    // starts a new one.
    gServices.clear();
}

}  // namespace appserver
