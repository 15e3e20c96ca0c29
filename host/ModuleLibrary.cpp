/*
 * Opens the module, binds its entry points and makes the calls in the chosen text family. The
 * constructor either binds every entry point or throws, so the other methods call the pointers
 * without checking them. The flag loaded_ ties the rest together: Load sets it, Unload clears it,
 * and Resize does nothing without it. The identity calls work whether or not the module is loaded.
 */
#include "host/ModuleLibrary.h"

#include <dlfcn.h>

#include <filesystem>
#include <vector>

namespace host {

namespace fs = std::filesystem;

namespace {

// Nothing checks that the symbol really has the type Proc; the type named at each call must match
// the module's export.
template <typename Proc>
Proc As(void* symbol) {
    return reinterpret_cast<Proc>(symbol);
}

// The empty text travels as null, as the host runtime's empty wide string does.
WideString Text(const std::string& utf8) { return utf8.empty() ? WideString() : WideString::FromUtf8(utf8); }

// Writing through a volatile pointer keeps the compiler from dropping stores to a string that is
// about to die. The zeroing comes before clear, which only resets the length and would leave the
// characters in memory.
void WipeUtf16(std::u16string& text) {
    volatile char16_t* p = text.data();
    for (size_t i = 0; i < text.size(); ++i) p[i] = 0;
    text.clear();
}

}  // namespace

ModuleLibrary::ModuleLibrary(const std::string& path, Family family) : path_(path), family_(family) {
    std::error_code ec;
    if (!fs::exists(path_, ec))
        throw HostError(kExitModule, "the module " + path_ + " does not exist (build it, or name it with --module PATH)");
    // A path with a slash is opened as it stands, never searched for.
    const std::string openPath = path_.find('/') == std::string::npos ? "./" + path_ : path_;
    // Discards any older error, so a message read after the open belongs to this open. RTLD_NOW
    // then makes unresolved symbols fail here rather than in the middle of a later call.
    dlerror();
    handle_ = ::dlopen(openPath.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle_) {
        const char* why = dlerror();
        throw HostError(kExitModule, "the module " + path_ + " cannot be loaded: " + (why ? why : "unknown reason"));
    }
    // Resolve adds each absent name to this list instead of throwing, so one error names them all,
    // for example "VOpLoadDllW, CambiarAltura".
    std::string missing;
    loadPlain_ = As<VOpLoadDllProc>(Resolve("VOpLoadDll", missing));
    loadWide_ = As<VOpLoadDllWProc>(Resolve("VOpLoadDllW", missing));
    unload_ = As<VOpUnLoadDllProc>(Resolve("VOpUnLoadDll", missing));
    guidNet_ = As<GetServerTextProc>(Resolve("getServerGuidNet", missing));
    nameNet_ = As<GetServerTextProc>(Resolve("getServerNameNet", missing));
    publicT_ = As<GetServerTextProc>(Resolve("getServerPublicT", missing));
    guidNetW_ = As<GetServerTextWProc>(Resolve("getServerGuidNetW", missing));
    nameNetW_ = As<GetServerTextWProc>(Resolve("getServerNameNetW", missing));
    publicTW_ = As<GetServerTextWProc>(Resolve("getServerPublicTW", missing));
    cambiarAltura_ = As<CambiarAlturaProc>(Resolve("CambiarAltura", missing));
    cambiarTamano_ = As<CambiarTamanoProc>(Resolve("CambiarTamano", missing));
    cambiarTamanoW_ = As<CambiarTamanoWProc>(Resolve("CambiarTamanoW", missing));
    if (!missing.empty()) {
        // Left open (RTLD_NODELETE): whatever its initialisers registered stays valid.
        handle_ = nullptr;
        throw HostError(kExitModule, "the module " + path_ + " lacks the entry point(s): " + missing);
    }
}

ModuleLibrary::~ModuleLibrary() {
    try {
        Unload();
    } catch (...) {
        // A destructor cannot report; the caller unloads explicitly to see errors.
    }
}

void* ModuleLibrary::Resolve(const char* name, std::string& missing) {
    void* symbol = ::dlsym(handle_, name);
    if (!symbol) missing += (missing.empty() ? "" : ", ") + std::string(name);
    return symbol;
}

// For "mods/libx.so" this is "mods"; for a bare file name it is empty.
std::string ModuleLibrary::Dir() const { return fs::path(path_).parent_path().string(); }

ZfWindowHandle ModuleLibrary::Load(const HostTexts& texts, const std::string& key) {
    ZfWindowHandle handle = 0;
    loaded_ = true;  // the module holds objects from here on, even when the load throws
    if (family_ == Family::Plain) {
        // These locals own the texts and must outlive the call, which receives only their
        // pointers.
        WideString protocolo = Text(texts.Protocolo);
        WideString datoLogin = Text(texts.DatoLogin);
        WideString servidor = Text(texts.Servidor);
        WideString usuario = Text(texts.Usuario);
        WideString clave = Text(key);
        WideString derechos = Text(texts.Derechos);
        WideString filtro = Text(texts.Filtro);
        WideString version = Text(texts.Version);
        try {
            handle = loadPlain_(0, protocolo.Get(), datoLogin.Get(), servidor.Get(), usuario.Get(), clave.Get(),
                                derechos.Get(), filtro.Get(), version.Get());
        } catch (...) {
            clave.Wipe();
            throw;
        }
        clave.Wipe();
    } else {
        // Here an empty text travels as a pointer to an empty string, not as null as in the plain
        // family.
        const std::u16string protocolo = Utf8ToUtf16(texts.Protocolo);
        const std::u16string datoLogin = Utf8ToUtf16(texts.DatoLogin);
        const std::u16string servidor = Utf8ToUtf16(texts.Servidor);
        const std::u16string usuario = Utf8ToUtf16(texts.Usuario);
        // Not const like its neighbours, because it is overwritten after the call.
        std::u16string clave = Utf8ToUtf16(key);
        const std::u16string derechos = Utf8ToUtf16(texts.Derechos);
        const std::u16string filtro = Utf8ToUtf16(texts.Filtro);
        const std::u16string version = Utf8ToUtf16(texts.Version);
        try {
            handle = loadWide_(0, protocolo.c_str(), datoLogin.c_str(), servidor.c_str(), usuario.c_str(),
                               clave.c_str(), derechos.c_str(), filtro.c_str(), version.c_str());
        } catch (...) {
            WipeUtf16(clave);
            throw;
        }
        WipeUtf16(clave);
    }
    return handle;
}

// If the entry point throws, the flag is already cleared, so neither a later call nor the
// destructor tries the unload again.
void ModuleLibrary::Unload() {
    if (!loaded_) return;
    loaded_ = false;  // before the call: its close handlers may end the event loop and come back here
    unload_();
}

// Height comes before width throughout. For a client area 800 wide and 600 high, the wide family
// gets the texts "600" and "800" even when only the height changed; the plain family gets 600
// alone in that case, and otherwise 600 and 800.
void ModuleLibrary::Resize(int alto, int ancho, bool heightOnly) {
    if (!loaded_) return;  // the module's form exists only between load and unload
    if (family_ == Family::Wide) {
        const UString altoText = UString::FromUtf8(std::to_string(alto));
        const UString anchoText = UString::FromUtf8(std::to_string(ancho));
        cambiarTamanoW_(altoText.Get(), anchoText.Get());
    } else if (heightOnly) {
        cambiarAltura_(alto);
    } else {
        cambiarTamano_(alto, ancho);
    }
}

ServerIdentity ModuleLibrary::IdentityPlain() const {
    auto get = [](GetServerTextProc proc) {
        WideString result;
        proc(result.Out());
        return result.ToUtf8();
    };
    // The order must match the fields of ServerIdentity: all three are strings, so a swap would
    // compile unnoticed.
    return {get(guidNet_), get(nameNet_), get(publicT_)};
}

ServerIdentity ModuleLibrary::IdentityWide() const {
    // The module hands back a pointer, not a copy: the text is converted to UTF-8 at once and
    // nothing is freed here.
    auto get = [](GetServerTextWProc proc) {
        const char16_t* text = nullptr;
        proc(&text);
        return Utf16ToUtf8(std::u16string_view(text ? text : u"", Utf16Length(text)));
    };
    return {get(guidNetW_), get(nameNetW_), get(publicTW_)};
}

}  // namespace host
