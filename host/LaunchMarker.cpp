/*
 * Leaves the launch marker in one of two places: a parameter library loaded into this process, or
 * a per-user registry value. RunHost uses at most one of them, and does so before the module's
 * load call. Failures come out as HostError, with kExitModule for the library and kExitUsage for
 * the registry.
 */
#include "host/LaunchMarker.h"

#include <dlfcn.h>

#include <filesystem>

#include "host/HostOptions.h"
#include "host/include/VOpParams.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Registry.h"

namespace host {

namespace fs = std::filesystem;

std::string LeaveMarkerInParams(const std::string& marker, const std::vector<std::string>& folders) {
    std::string tried;
    // The first folder that has the file decides. If that copy cannot be loaded or lacks
    // SetParams, the search ends with an error and does not move on, as a marker in another copy
    // would not be seen by the module.
    for (const std::string& folder : folders) {
        const fs::path path = fs::path(folder) / kVOpParamsFileName;
        std::error_code ec;
        if (!fs::exists(path, ec)) {
            // Collects the paths without the file, separated by commas, for the final message.
            tried += (tried.empty() ? "" : ", ") + path.string();
            continue;
        }
        // Never closed: the marker is state of the loaded library.
        void* lib = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        if (!lib) {
            const char* why = dlerror();
            throw HostError(kExitModule, path.string() + " cannot be loaded: " + (why ? why : "unknown reason"));
        }
        auto setParams = reinterpret_cast<SetParamsProc>(::dlsym(lib, "SetParams"));
        if (!setParams) throw HostError(kExitModule, path.string() + " lacks SetParams");
        // Held in a local so the pointer passed to SetParams stays valid throughout the call.
        WideString text = WideString::FromUtf8(marker);
        setParams(text.Get());
        return path.string();
    }
    throw HostError(kExitModule, std::string("cannot leave the launch marker: ") + kVOpParamsFileName +
                                     " is in none of " + (tried.empty() ? std::string("the folders") : tried));
}

void LeaveMarkerInRegistry(const std::string& marker) {
    try {
        rtl::TRegistry registry(rtl::KEY_ALL_ACCESS);
        // Set before OpenKey, which opens the key relative to this root.
        registry.RootKey = rtl::HKEY_CURRENT_USER;
        if (!registry.OpenKey(kMarkerKey, true))
            throw HostError(kExitUsage, "cannot create the registry key HKEY_CURRENT_USER" + std::string(kMarkerKey) +
                                            " in " + rtl::RegistryStorePath());
        registry.WriteString(kMarkerValue, marker);
        registry.CloseKey();
    } catch (const rtl::Exception& e) {
        throw HostError(kExitUsage, std::string("cannot leave the launch marker in the registry: ") + e.what());
    }
}

}  // namespace host
