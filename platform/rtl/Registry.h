#pragma once
// A per-user registry: keys below HKEY_CURRENT_USER holding named string
// values, kept in one store file. Keys and value names compare without
// regard to case; a key path is split at backslashes.
#include <cstdint>
#include <string>

#include "platform/rtl/Classes.h"

namespace rtl {

using HKEY = uintptr_t;
constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000u;
constexpr HKEY HKEY_CURRENT_USER = 0x80000001u;
constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002u;
constexpr HKEY HKEY_USERS = 0x80000003u;

// Access masks are kept so that a key opened without the right to set
// values refuses writes; the 64- and 32-bit view flags change nothing here.
constexpr uint32_t KEY_QUERY_VALUE = 0x0001;
constexpr uint32_t KEY_SET_VALUE = 0x0002;
constexpr uint32_t KEY_CREATE_SUB_KEY = 0x0004;
constexpr uint32_t KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr uint32_t KEY_NOTIFY = 0x0010;
constexpr uint32_t KEY_CREATE_LINK = 0x0020;
constexpr uint32_t KEY_WOW64_64KEY = 0x0100;
constexpr uint32_t KEY_WOW64_32KEY = 0x0200;
constexpr uint32_t KEY_READ = 0x20019;
constexpr uint32_t KEY_WRITE = 0x20006;
constexpr uint32_t KEY_ALL_ACCESS = 0xF003F;

// The store file: the path set here, else $ZAFREL_REGISTRY_FILE, else
// $XDG_CONFIG_HOME/zafrel/registry (or ~/.config/zafrel/registry).
std::string RegistryStorePath();
void SetRegistryStorePath(const std::string& path);  // "" restores the default

class TRegistry {
public:
    TRegistry() : TRegistry(KEY_ALL_ACCESS) {}
    explicit TRegistry(uint32_t access) : Access(access) {}

    HKEY RootKey = HKEY_CURRENT_USER;
    uint32_t Access;

    // A key given with a leading backslash starts at the root; without one
    // it is below the open key.
    bool KeyExists(const std::string& key) const;
    bool OpenKey(const std::string& key, bool canCreate);  // false when absent and not created
    bool OpenKeyReadOnly(const std::string& key);
    void CloseKey();
    bool HasCurrentKey() const { return open_; }
    std::string CurrentPath() const { return current_; }

    bool ValueExists(const std::string& name) const;
    std::string ReadString(const std::string& name) const;  // "" when absent
    // ERegistryException "Failed to set data for '<name>'" when the key was
    // opened without the right to set values or the store cannot be written.
    void WriteString(const std::string& name, const std::string& value);
    bool DeleteValue(const std::string& name);
    bool DeleteKey(const std::string& key);
    void GetValueNames(TStringList& names) const;
    void GetKeyNames(TStringList& names) const;

private:
    std::string Resolve(const std::string& key) const;  // full path with the root's name
    std::string Full() const;
    std::string current_;  // below the root, without leading backslash
    bool open_ = false;
    uint32_t openAccess_ = 0;
};

using Registry = TRegistry;

}  // namespace rtl
