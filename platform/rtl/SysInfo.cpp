/*
 * Answers who runs the process and on which host by asking the password database, the host name
 * call and the resolver, and gives an empty result instead of an error when they fail.
 */
#include "platform/rtl/SysInfo.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

namespace rtl {

std::string GetUserName() {
    struct passwd pw{};
    struct passwd* result = nullptr;
    char buf[4096];
    // getpwuid_r returns 0 with a null result when the user has no entry, so both are tested
    // before the environment is tried.
    if (::getpwuid_r(::geteuid(), &pw, buf, sizeof buf, &result) == 0 && result && result->pw_name) {
        return result->pw_name;
    }
    for (const char* var : {"USER", "LOGNAME"}) {
        if (const char* v = std::getenv(var); v && *v) return v;
    }
    return {};
}

std::string GetComputerName() {
    char buf[256] = {};
    // The last byte stays zero, since a name cut to fit need not be terminated.
    if (::gethostname(buf, sizeof buf - 1) != 0) return {};
    return buf;
}

std::vector<std::string> GetIPv4Addresses(const std::string& hostName) {
    std::vector<std::string> out;
    const std::string host = hostName.empty() ? GetComputerName() : hostName;
    if (host.empty()) return out;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Without a socket type the resolver would list an address once per type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &res) != 0) return out;
    for (addrinfo* p = res; p; p = p->ai_next) {
        if (p->ai_family != AF_INET || !p->ai_addr) continue;
        char text[INET_ADDRSTRLEN] = {};
        auto* sin = reinterpret_cast<sockaddr_in*>(p->ai_addr);
        if (!::inet_ntop(AF_INET, &sin->sin_addr, text, sizeof text)) continue;
        if (std::find(out.begin(), out.end(), text) == out.end()) out.emplace_back(text);
    }
    ::freeaddrinfo(res);
    return out;
}

}  // namespace rtl
