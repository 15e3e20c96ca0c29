#pragma once
// Leaving the launch marker, as the suite's menu does before it starts a
// module: in libVOpParams.so (SetParams) or in the per-user registry value
// CusVerV under HKEY_CURRENT_USER\ZaVedIdirOzi. The module's start-up reads
// and empties both.
#include <string>
#include <vector>

namespace host {

inline constexpr const char* kMarkerKey = "\\ZaVedIdirOzi";
inline constexpr const char* kMarkerValue = "CusVerV";

// Opens libVOpParams.so from the first of `folders` that holds it (the
// module's folder first: the module loads the copy beside itself, and the
// marker lives in that copy), calls SetParams, and keeps the library open so
// the marker stays. Returns the path used. Raises HostError(kExitModule)
// when the library is nowhere or lacks SetParams.
std::string LeaveMarkerInParams(const std::string& marker, const std::vector<std::string>& folders);

// Creates the key if needed and writes the value. Raises HostError
// (kExitUsage) when the store cannot be written.
void LeaveMarkerInRegistry(const std::string& marker);

}  // namespace host
