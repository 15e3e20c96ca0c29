#pragma once
// The registry of local server object classes: what stands in for the
// system's registration of in-process server classes. A connection that is not
// DCOM creates its server object here by class id and ProgID; the public key
// token it was given must match the one the class was registered with, so a
// connection configured for another build of the server is refused rather than
// served by whatever answers to the name.
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "AppServerInterface.h"

namespace remote {

using ServerObjectFactory = std::function<std::unique_ptr<IAppServer>()>;

class ClassRegistry {
public:
    // The process-wide registry that connections use.
    static ClassRegistry& Instance();

    // Registers (or replaces) a class. Class ids are GUID texts, compared
    // without regard to case or enclosing braces; ProgIDs and tokens are
    // compared without regard to case. An empty class id or ProgID, or a
    // missing factory, raises rtl::EOSError.
    void Register(const std::string& classId, const std::string& progId, const std::string& publicKeyToken,
                  ServerObjectFactory factory);
    // Removes a class; false when it was not registered.
    bool Unregister(const std::string& classId);
    bool IsRegistered(const std::string& classId) const;

    // Creates a server object. Raises rtl::EOSError, naming the class, when the
    // class id is not registered, when the ProgID does not name that class, or
    // when the public key token differs from the registered one (an empty token
    // matches only a class registered without one).
    std::unique_ptr<IAppServer> Create(const std::string& classId, const std::string& progId,
                                       const std::string& publicKeyToken) const;

private:
    struct Entry {
        std::string ClassId;  // as registered, for messages
        std::string Key;      // normalised class id
        std::string ProgId;
        std::string PublicKeyToken;
        ServerObjectFactory Factory;
    };
    const Entry* Find(const std::string& key) const;

    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
};

}  // namespace remote
