#pragma once
// Who and where: the logged-on user, the computer's name and its IPv4
// addresses.
#include <string>
#include <vector>

namespace rtl {

// The user the process runs as (the password database; $USER or $LOGNAME
// when it has no entry).
std::string GetUserName();
// The host name.
std::string GetComputerName();
// The IPv4 addresses of a host name (default: this computer's), dotted, in
// the order the resolver gives them, each once. Empty when it does not
// resolve.
std::vector<std::string> GetIPv4Addresses(const std::string& hostName = "");

}  // namespace rtl
