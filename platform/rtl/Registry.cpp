/*
 * Keeps a small registry in one text file that is read afresh for every operation. TRegistry holds
 * only the open key's path and rights; a method turns them into a full path, loads the file into a
 * Store and searches that. Changes run as lock, Load, modify, Save, and the StoreLock must span
 * all of these steps or a change made by another process in between would be lost. Paths and value
 * names are folded to upper case for comparison but stored as first written.
 */
#include "platform/rtl/Registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FileText.h"
#include "platform/rtl/SysUtils.h"

namespace rtl {

namespace {

// Guards gStorePath alone; the store file is guarded by StoreLock.
std::mutex gPathMutex;
std::string gStorePath;

struct Value {
    std::string name, data;
};
struct Key {
    std::string path;  // as first written, root name included
    std::vector<Value> values;
};

// The store file's content:
//   [HKEY_CURRENT_USER\Some\Key]
//   "Name"="text with \" \\ \n escapes"
struct Store {
    std::vector<Key> keys;

    static std::string Fold(const std::string& s) { return AnsiUpperCase(s); }

    // Finds only keys stored under their own header. The pointer is good until keys is changed.
    Key* Find(const std::string& path) {
        const std::string f = Fold(path);
        for (Key& k : keys) {
            if (Fold(k.path) == f) return &k;
        }
        return nullptr;
    }
    // A key exists when it is stored or lies above a stored key.
    bool Exists(const std::string& path) const {
        const std::string f = Fold(path);
        for (const Key& k : keys) {
            std::string kf = Fold(k.path);
            // The added backslash keeps "A\B" from counting as the parent of "A\BC".
            if (kf == f || kf.rfind(f + "\\", 0) == 0) return true;
        }
        return false;
    }
};

// Line breaks must be escaped because Parse works line by line; a raw one inside a value would cut
// it in two.
std::string Escape(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '"': out += "\\\""; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default: out += c;
        }
    }
    return out + "\"";
}

// Reads a quoted, escaped text starting at s[i] == '"'.
bool Unescape(const std::string& s, size_t& i, std::string& out) {
    if (i >= s.size() || s[i] != '"') return false;
    ++i;
    out.clear();
    while (i < s.size()) {
        char c = s[i++];
        if (c == '"') return true;
        if (c == '\\' && i < s.size()) {
            char e = s[i++];
            out += e == 'n' ? '\n' : e == 'r' ? '\r' : e == 't' ? '\t' : e;
        } else {
            out += c;
        }
    }
    return false;
}

// A value belongs to the last header above it, so one before the first header is dropped. A
// malformed line is skipped without ending the parse.
Store Parse(const std::string& content) {
    Store st;
    TStringList lines;
    lines.SetText(content);
    for (const std::string& raw : lines) {
        std::string line = TrimRight(raw);
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            st.keys.push_back(Key{line.substr(1, line.size() - 2), {}});
        } else if (!line.empty() && line[0] == '"' && !st.keys.empty()) {
            size_t i = 0;
            Value v;
            if (!Unescape(line, i, v.name)) continue;
            if (i >= line.size() || line[i] != '=') continue;
            ++i;
            if (!Unescape(line, i, v.data)) continue;
            st.keys.back().values.push_back(v);
        }
    }
    return st;
}

std::string Render(const Store& st) {
    std::string out;
    for (const Key& k : st.keys) {
        out += "[" + k.path + "]\n";
        for (const Value& v : k.values) out += Escape(v.name) + "=" + Escape(v.data) + "\n";
        out += "\n";
    }
    return out;
}

// A file that does not exist counts as an empty store and succeeds. Another read failure gives
// false with an empty store; code that goes on to Save must stop then, or it would replace the
// stored keys with almost nothing.
bool Load(Store& st) {
    std::string content;
    if (!detail::ReadWholeFile(RegistryStorePath(), content)) {
        st = Store{};
        return errno == ENOENT;
    }
    st = Parse(content);
    return true;
}

// Serialises read-modify-write cycles across processes.
class StoreLock {
public:
    // The lock is on a separate ".lock" file and lasts as long as the object. Each object opens
    // its own descriptor, and flock locks belong to the open file, so threads of one process
    // exclude each other too. For the same reason a second StoreLock taken while one is held would
    // wait for itself.
    StoreLock() {
        std::string path = RegistryStorePath();
        ForceDirectories(ExtractFilePath(path));
        fd_ = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ >= 0) ::flock(fd_, LOCK_EX);
    }
    ~StoreLock() {
        if (fd_ >= 0) {
            ::flock(fd_, LOCK_UN);
            ::close(fd_);
        }
    }
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;

private:
    int fd_ = -1;
};

bool Save(const Store& st) {
    std::string path = RegistryStorePath();
    ForceDirectories(ExtractFilePath(path));
    return detail::ReplaceFile(path, Render(st));
}

std::string RootName(HKEY root) {
    switch (root) {
        case HKEY_CLASSES_ROOT: return "HKEY_CLASSES_ROOT";
        case HKEY_CURRENT_USER: return "HKEY_CURRENT_USER";
        case HKEY_LOCAL_MACHINE: return "HKEY_LOCAL_MACHINE";
        case HKEY_USERS: return "HKEY_USERS";
        // An unlisted root gets its decimal number: 0x80000005 gives "HKEY_2147483653".
        default: return "HKEY_" + std::to_string(root);
    }
}

// "\A\\B\" -> "A\B"
std::string Normalise(const std::string& key) {
    std::string out;
    for (char c : key) {
        if (c == '\\' && (out.empty() || out.back() == '\\')) continue;
        out += c;
    }
    while (!out.empty() && out.back() == '\\') out.pop_back();
    return out;
}

}  // namespace

// The path is worked out on each call, so a change of the setting or the environment takes effect
// at the next operation. An environment variable that is set but empty counts as unset.
std::string RegistryStorePath() {
    {
        std::lock_guard<std::mutex> lock(gPathMutex);
        if (!gStorePath.empty()) return gStorePath;
    }
    if (const char* env = std::getenv("ZAFREL_REGISTRY_FILE"); env && *env) return env;
    std::string base;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) base = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home) base = std::string(home) + "/.config";
    else base = "/tmp";
    return base + "/zafrel/registry";
}

void SetRegistryStorePath(const std::string& path) {
    std::lock_guard<std::mutex> lock(gPathMutex);
    gStorePath = path;
}

// With "A" open, "B" gives "HKEY_CURRENT_USER\A\B", "\B" gives "HKEY_CURRENT_USER\B", and "" gives
// the open key itself.
std::string TRegistry::Resolve(const std::string& key) const {
    std::string rel = Normalise(key);
    std::string below;
    // The test looks at key and not rel, because Normalise has already removed the leading
    // backslash.
    if (!key.empty() && key[0] == '\\') below = rel;
    else below = current_.empty() ? rel : (rel.empty() ? current_ : current_ + "\\" + rel);
    return below.empty() ? RootName(RootKey) : RootName(RootKey) + "\\" + below;
}

std::string TRegistry::Full() const {
    return current_.empty() ? RootName(RootKey) : RootName(RootKey) + "\\" + current_;
}

bool TRegistry::KeyExists(const std::string& key) const {
    Store st;
    Load(st);
    std::string full = Resolve(key);
    // The root exists even when the store is empty.
    return full == RootName(RootKey) || st.Exists(full);
}

// The open key changes only on success; after a false result the earlier one is still open.
bool TRegistry::OpenKey(const std::string& key, bool canCreate) {
    std::string full = Resolve(key);
    std::string root = RootName(RootKey);
    // Cuts the root name and its backslash: "HKEY_CURRENT_USER" has 17 characters, so the part
    // below starts at 18.
    std::string below = full.size() > root.size() ? full.substr(root.size() + 1) : std::string();
    StoreLock lock;
    Store st;
    bool readable = Load(st);
    if (!st.Exists(full) && full != root) {
        if (!canCreate || !readable) return false;
        // Only the full path is stored; its parents exist from then on because Exists accepts a
        // key above a stored one.
        st.keys.push_back(Key{full, {}});
        if (!Save(st)) return false;
    }
    current_ = below;
    open_ = true;
    // The rights are fixed at opening, so a later change of Access does not touch the open key.
    openAccess_ = Access;
    return true;
}

bool TRegistry::OpenKeyReadOnly(const std::string& key) {
    uint32_t saved = Access;
    // KEY_READ lacks the KEY_SET_VALUE bit. OpenKey records this mask in openAccess_, which makes
    // WriteString throw and DeleteValue return false for the key.
    Access = KEY_READ | (saved & (KEY_WOW64_64KEY | KEY_WOW64_32KEY));
    bool ok = OpenKey(key, false);
    Access = saved;
    return ok;
}

void TRegistry::CloseKey() {
    current_.clear();
    open_ = false;
    openAccess_ = 0;
}

// A key that exists only as the parent of a stored one has no values, so the answer is false.
bool TRegistry::ValueExists(const std::string& name) const {
    Store st;
    Load(st);
    Key* k = st.Find(Full());
    if (!k) return false;
    for (const Value& v : k->values) {
        if (AnsiSameText(v.name, name)) return true;
    }
    return false;
}

// An absent value, an empty one and an unreadable store all give ""; ValueExists tells the first
// two apart.
std::string TRegistry::ReadString(const std::string& name) const {
    Store st;
    Load(st);
    Key* k = st.Find(Full());
    if (!k) return {};
    for (const Value& v : k->values) {
        if (AnsiSameText(v.name, name)) return v.data;
    }
    return {};
}

void TRegistry::WriteString(const std::string& name, const std::string& value) {
    // With no key open, the rights come from Access and the value goes to the root key.
    const uint32_t access = open_ ? openAccess_ : Access;
    if (!(access & KEY_SET_VALUE)) throw ERegistryException("Failed to set data for '" + name + "'");
    StoreLock lock;
    Store st;
    if (!Load(st)) throw ERegistryException("Failed to set data for '" + name + "'");
    Key* k = st.Find(Full());
    if (!k) {
        st.keys.push_back(Key{Full(), {}});
        // The pointer is taken after push_back, which may move the elements; keys is not changed
        // again before Save.
        k = &st.keys.back();
    }
    bool found = false;
    for (Value& v : k->values) {
        if (AnsiSameText(v.name, name)) {
            // Only the data is replaced, so the name keeps the spelling it was first written with.
            v.data = value;
            found = true;
            break;
        }
    }
    if (!found) k->values.push_back(Value{name, value});
    if (!Save(st)) throw ERegistryException("Failed to set data for '" + name + "'");
}

bool TRegistry::DeleteValue(const std::string& name) {
    const uint32_t access = open_ ? openAccess_ : Access;
    if (!(access & KEY_SET_VALUE)) return false;
    StoreLock lock;
    Store st;
    if (!Load(st)) return false;
    Key* k = st.Find(Full());
    if (!k) return false;
    for (size_t i = 0; i < k->values.size(); ++i) {
        if (AnsiSameText(k->values[i].name, name)) {
            k->values.erase(k->values.begin() + static_cast<long>(i));
            return Save(st);
        }
    }
    return false;
}

// Removes the key with everything below it, but never a root. The current path is left alone, so a
// later WriteString below a deleted open key stores that key again.
bool TRegistry::DeleteKey(const std::string& key) {
    std::string full = Resolve(key);
    if (full == RootName(RootKey)) return false;
    StoreLock lock;
    Store st;
    if (!Load(st) || !st.Exists(full)) return false;
    const std::string f = Store::Fold(full);
    std::vector<Key> kept;
    for (Key& k : st.keys) {
        std::string kf = Store::Fold(k.path);
        if (kf == f || kf.rfind(f + "\\", 0) == 0) continue;
        kept.push_back(std::move(k));
    }
    st.keys = std::move(kept);
    return Save(st);
}

void TRegistry::GetValueNames(TStringList& names) const {
    names.Clear();
    Store st;
    Load(st);
    if (Key* k = st.Find(Full())) {
        for (const Value& v : k->values) names.Add(v.name);
    }
}

void TRegistry::GetKeyNames(TStringList& names) const {
    names.Clear();
    Store st;
    Load(st);
    // The prefix is measured on the folded path but cuts the unfolded one, which works because
    // folding well-formed UTF-8 keeps the byte length of each letter.
    const std::string prefix = Store::Fold(Full()) + "\\";
    for (const Key& k : st.keys) {
        std::string kf = Store::Fold(k.path);
        if (kf.rfind(prefix, 0) != 0) continue;
        std::string rest = k.path.substr(prefix.size());
        // Takes the first part below the open key: for "A", a stored "A\B\C" yields "B" even when
        // "A\B" has no entry of its own.
        std::string child = rest.substr(0, rest.find('\\'));
        if (!child.empty() && names.IndexOf(child) < 0) names.Add(child);
    }
}

}  // namespace rtl
