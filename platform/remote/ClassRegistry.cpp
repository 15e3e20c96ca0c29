/*
 * Keeps a mutex-guarded list of server classes and builds server objects from it. Class ids are
 * reduced to one normalised key on the way in, so registering, removing, looking up and creating
 * all meet on the same text. Creation checks the ProgID and the token against the stored entry,
 * copies the factory out and runs it once the lock is released.
 */
#include "platform/remote/ClassRegistry.h"

#include <algorithm>
#include <cctype>

#include "platform/rtl/Exceptions.h"

namespace remote {

namespace {

std::string Trim(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Trims before it looks for braces, so " {ABC-1} " and "abc-1" both give "abc-1". Blanks inside
// the braces stay. "{}" gives an empty key, which Register and Create refuse.
std::string ClassKey(const std::string& classId) {
    std::string k = Lower(Trim(classId));
    if (k.size() >= 2 && k.front() == '{' && k.back() == '}') k = k.substr(1, k.size() - 2);
    return k;
}

}  // namespace

ClassRegistry& ClassRegistry::Instance() {
    static ClassRegistry registry;
    return registry;
}

// The caller must hold mutex_. The pointer returned goes into entries_ and is good only until that
// vector changes.
const ClassRegistry::Entry* ClassRegistry::Find(const std::string& key) const {
    for (const auto& e : entries_)
        if (e.Key == key) return &e;
    return nullptr;
}

void ClassRegistry::Register(const std::string& classId, const std::string& progId, const std::string& publicKeyToken,
                             ServerObjectFactory factory) {
    const std::string key = ClassKey(classId);
    if (key.empty()) throw rtl::EOSError("Cannot register a server class without a class id");
    if (Trim(progId).empty()) throw rtl::EOSError("Cannot register the server class " + classId + " without a ProgID");
    if (!factory) throw rtl::EOSError("Cannot register the server class " + classId + " without a factory");
    // Built before the lock is taken, so the lock covers no more than the search and the move.
    // Replacing a class moves the new entry into the old one's place.
    Entry entry{Trim(classId), key, Trim(progId), Lower(Trim(publicKeyToken)), std::move(factory)};
    std::lock_guard lock(mutex_);
    for (auto& e : entries_)
        if (e.Key == key) {
            e = std::move(entry);
            return;
        }
    entries_.push_back(std::move(entry));
}

bool ClassRegistry::Unregister(const std::string& classId) {
    const std::string key = ClassKey(classId);
    std::lock_guard lock(mutex_);
    auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.Key == key; });
    if (it == entries_.end()) return false;
    entries_.erase(it);
    return true;
}

bool ClassRegistry::IsRegistered(const std::string& classId) const {
    std::lock_guard lock(mutex_);
    return Find(ClassKey(classId)) != nullptr;
}

std::unique_ptr<IAppServer> ClassRegistry::Create(const std::string& classId, const std::string& progId,
                                                  const std::string& publicKeyToken) const {
    ServerObjectFactory factory;
    {
        std::lock_guard lock(mutex_);
        const std::string key = ClassKey(classId);
        if (key.empty()) throw rtl::EOSError("No server class id was given (ProgID \"" + progId + "\")");
        const Entry* e = Find(key);
        if (!e) throw rtl::EOSError("The server class " + Trim(classId) + " (\"" + progId + "\") is not registered");
        // A blank ProgID skips this check, and the class id alone decides. The comparison ignores
        // case, while the message shows both ProgIDs as they were given.
        if (!Trim(progId).empty() && Lower(Trim(progId)) != Lower(e->ProgId))
            throw rtl::EOSError("The server class " + e->ClassId + " is registered as \"" + e->ProgId + "\", not \"" +
                                Trim(progId) + "\"");
        if (Lower(Trim(publicKeyToken)) != e->PublicKeyToken)
            throw rtl::EOSError("The public key token given for the server class " + e->ClassId + " (\"" + e->ProgId +
                                "\") does not match its registration");
        factory = e->Factory;  // run outside the lock: a factory may use the registry
    }
    std::unique_ptr<IAppServer> object = factory();
    if (!object) throw rtl::EOSError("The server class " + Trim(classId) + " created no object");
    return object;
}

}  // namespace remote
