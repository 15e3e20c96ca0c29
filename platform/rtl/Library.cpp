/*
 * Maps Windows-style library names to shared object names and loads them with dlopen, keeping the
 * reason for a failure per thread. LoadLibrary maps the name first, then opens a name with a slash
 * as a path, while a bare name is tried in the given folder, the module folder and the loader's
 * own search, in that order. Each load or look-up clears the stored reason before it starts, so
 * LibraryError speaks of the latest one on the calling thread.
 */
#include "platform/rtl/Library.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <vector>

#include "platform/rtl/SysUtils.h"

namespace rtl {

namespace {

thread_local std::string gLastError;

bool EndsWithNoCase(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && SameText(std::string_view(s).substr(s.size() - tail.size()), tail);
}

// Symbolic links are followed, so the result is the folder that really holds the object; when
// realpath fails, the folder is cut from the path as given.
std::string RealFolder(const std::string& path) {
    char buf[PATH_MAX];
    if (::realpath(path.c_str(), buf)) return ExtractFilePath(buf);
    return ExtractFilePath(path);
}

HMODULE Open(const std::string& path, std::string& errors) {
    // Drops any older message, so that the text read after a failure belongs to this dlopen.
    dlerror();
    // RTLD_NOW makes an unresolved symbol fail the load here; RTLD_LOCAL keeps the library's
    // symbols out of the look-ups of libraries loaded later.
    void* h = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        const char* e = dlerror();
        if (!errors.empty()) errors += "; ";
        errors += e ? e : path;
    }
    return h;
}

}  // namespace

std::string MapLibraryName(const std::string& name) {
    std::string dir = ExtractFilePath(name);
    std::string file = ExtractFileName(name);
    // "libx.so.2" passes unchanged, while "VOpError.DLL" loses its ending and becomes
    // "libVOpError.so".
    if (file.find(".so") != std::string::npos && !EndsWithNoCase(file, ".dll")) return name;
    if (EndsWithNoCase(file, ".dll")) file.resize(file.size() - 4);
    if (file.rfind("lib", 0) != 0) file = "lib" + file;
    return dir + file + ".so";
}

std::string ModuleFolder(const void* address) {
    Dl_info info{};
    const void* probe = address ? address : reinterpret_cast<const void*>(&ModuleFolder);
    if (::dladdr(probe, &info) && info.dli_fname && info.dli_fname[0] == '/') {
        return RealFolder(info.dli_fname);
    }
    // The main program reports the name it was started by, which may be
    // relative to a working folder that has changed since: take its
    // executable instead.
    char buf[PATH_MAX];
    // readlink writes no terminator, so one byte is kept back for it.
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n > 0) {
        buf[n] = '\0';
        return ExtractFilePath(buf);
    }
    return {};
}

HMODULE LoadLibrary(const std::string& name, const std::string& folder) {
    gLastError.clear();
    if (name.empty()) {
        gLastError = "empty library name";
        return nullptr;
    }
    const std::string mapped = MapLibraryName(name);
    std::string errors;
    if (mapped.find('/') != std::string::npos) {
        // A path: absolute as given, relative to the module folder, never to
        // the working folder.
        std::string path = mapped[0] == '/' ? mapped : ModuleFolder() + mapped;
        HMODULE h = Open(path, errors);
        if (!h) gLastError = errors;
        return h;
    }
    std::vector<std::string> folders;
    if (!folder.empty()) folders.push_back(IncludeTrailingPathDelimiter(folder));
    std::string own = ModuleFolder();
    if (!own.empty()) folders.push_back(own);
    for (const std::string& f : folders) {
        // A folder without the file adds nothing to the error text, which thus lists only real
        // load failures.
        if (!FileExists(f + mapped)) continue;
        if (HMODULE h = Open(f + mapped, errors)) return h;
    }
    // A bare name makes the dynamic loader search only the system's paths.
    if (HMODULE h = Open(mapped, errors)) {
        gLastError.clear();
        return h;
    }
    gLastError = errors;
    return nullptr;
}

HMODULE LoadLibrary(const std::string& name) { return LoadLibrary(name, std::string()); }

FARPROC GetProcAddress(HMODULE module, const std::string& procName) {
    gLastError.clear();
    if (!module) {
        gLastError = "no library";
        return nullptr;
    }
    dlerror();
    void* p = ::dlsym(module, procName.c_str());
    if (!p) {
        const char* e = dlerror();
        gLastError = e ? e : procName + " not found";
    }
    return p;
}

bool FreeLibrary(HMODULE module) {
    if (!module) return false;
    return ::dlclose(module) == 0;
}

std::string LibraryError() { return gLastError; }

}  // namespace rtl
