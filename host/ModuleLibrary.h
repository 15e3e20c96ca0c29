#pragma once
// The report module as the host drives it: opened with dlopen, its twelve
// entry points resolved by name (a module lacking any of them is refused),
// the load, resize and unload calls in the family the host chose.
//
// The module is never closed with dlclose: its widgets and Qt's
// registrations of its classes may outlive the unload (the application
// object owns them), and they must not point into an unmapped image.
#include <string>

#include "host/HostOptions.h"
#include "host/include/ModuleExports.h"

namespace host {

enum class Family { Plain, Wide };

struct ServerIdentity {
    std::string GuidNet;
    std::string NameNet;
    std::string PublicT;
};

class ModuleLibrary {
public:
    // Raises HostError(kExitModule) when the file is missing, cannot be
    // opened, or lacks an entry point (all missing ones are named).
    ModuleLibrary(const std::string& path, Family family);
    ~ModuleLibrary();
    ModuleLibrary(const ModuleLibrary&) = delete;
    ModuleLibrary& operator=(const ModuleLibrary&) = delete;

    const std::string& Path() const { return path_; }
    std::string Dir() const;
    Family GetFamily() const { return family_; }

    // Hands the module its texts and returns its form's window handle. The
    // key's copies made for the call are wiped when it returns. An error
    // escaping the module is raised as it came.
    ZfWindowHandle Load(const HostTexts& texts, const std::string& key);
    bool IsLoaded() const { return loaded_; }
    // Calls the unload entry point once per load; later calls do nothing.
    void Unload();

    // The host window's client area changed: heights and widths as the
    // module expects them (it keeps its own margins). Plain family:
    // CambiarAltura when only the height changed, else CambiarTamano; W
    // family: CambiarTamanoW with the numbers as texts.
    void Resize(int alto, int ancho, bool heightOnly);

    ServerIdentity IdentityPlain() const;
    ServerIdentity IdentityWide() const;

private:
    void* Resolve(const char* name, std::string& missing);

    std::string path_;
    Family family_;
    void* handle_ = nullptr;
    bool loaded_ = false;

    VOpLoadDllProc loadPlain_ = nullptr;
    VOpLoadDllWProc loadWide_ = nullptr;
    VOpUnLoadDllProc unload_ = nullptr;
    GetServerTextProc guidNet_ = nullptr, nameNet_ = nullptr, publicT_ = nullptr;
    GetServerTextWProc guidNetW_ = nullptr, nameNetW_ = nullptr, publicTW_ = nullptr;
    CambiarAlturaProc cambiarAltura_ = nullptr;
    CambiarTamanoProc cambiarTamano_ = nullptr;
    CambiarTamanoWProc cambiarTamanoW_ = nullptr;
};

}  // namespace host
