#pragma once
// Run-time loaded libraries. A Windows library name maps to its shared
// object ("VOpError.dll" -> "libVOpError.so"); a bare name is searched in
// the module folder (the folder of the shared object or program that holds
// this runtime), then in the system's library paths, never in the working
// folder.
#include <string>

namespace rtl {

using HMODULE = void*;  // 0 when nothing was loaded
using FARPROC = void*;

std::string MapLibraryName(const std::string& name);

// The folder, with a trailing '/', of the loaded object that contains the
// address (by default this runtime, so the calling module's own folder).
std::string ModuleFolder(const void* address = nullptr);

HMODULE LoadLibrary(const std::string& name);
// The same, searching `folder` before the module folder.
HMODULE LoadLibrary(const std::string& name, const std::string& folder);
FARPROC GetProcAddress(HMODULE module, const std::string& procName);
bool FreeLibrary(HMODULE module);
// Why the last load or look-up on this thread failed ("" after a success).
std::string LibraryError();

// Owns one loaded library.
class Library {
public:
    Library() = default;
    explicit Library(const std::string& name) : handle_(LoadLibrary(name)) {}
    Library(const std::string& name, const std::string& folder) : handle_(LoadLibrary(name, folder)) {}
    ~Library() { if (handle_) FreeLibrary(handle_); }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
    Library(Library&& o) noexcept : handle_(o.handle_) { o.handle_ = nullptr; }

    bool Loaded() const { return handle_ != nullptr; }
    HMODULE Handle() const { return handle_; }
    template <class Fn>
    Fn Proc(const std::string& name) const {
        return reinterpret_cast<Fn>(GetProcAddress(handle_, name));
    }

private:
    HMODULE handle_ = nullptr;
};

}  // namespace rtl
