#pragma once
// The local server object of the suite (class id
// "{74A88C72-8B0F-436E-A69C-37936FD3B4B4}", ProgID "VZafrelBD.VZafrel"). A
// connection that is not DCOM creates it from the class registry; its
// Set_Appserver then directs it:
//   Set_Appserver("LOCAL", "<SQLite path or postgresql:// URI>")  runs the
//       application server in this process over that database;
//   Set_Appserver("HTTP", "host[:port]")  talks to a daemon.
// Every later call and provider request goes to what it was directed to.
#include <memory>
#include <string>

#include "appserver/Service.h"
#include "platform/remote/ClassRegistry.h"

namespace appserver {

inline constexpr const char* kLocalServerClassId = "{74A88C72-8B0F-436E-A69C-37936FD3B4B4}";
inline constexpr const char* kLocalServerProgId = "VZafrelBD.VZafrel";
// Public key token of this build of the local server object.
inline constexpr const char* kLocalServerPublicKeyToken = "7d3a91c0e5b2f468";

std::unique_ptr<remote::IAppServer> CreateLocalServerObject();
// Registers the class in the registry (the process-wide one by default).
void RegisterLocalServerObject(remote::ClassRegistry& registry = remote::ClassRegistry::Instance(),
                               const std::string& publicKeyToken = kLocalServerPublicKeyToken);
// Settings of the in-process servers that "LOCAL" starts from now on (the
// database URL is the one Set_Appserver names).
void SetLocalServiceSettings(const ServiceSettings& settings);
// Forgets the in-process servers kept for later connections (tests).
void ResetLocalServices();

}  // namespace appserver
