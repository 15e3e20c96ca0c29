#pragma once
// The application server's object as a client sees it: late-bound methods and
// providers. One instance per connection; it carries that connection's session.
// The HTTP client, the in-process server and the local forwarding object all
// implement it.
#include <string>
#include <vector>

#include "../data/Provider.h"
#include "../rtl/Variant.h"

namespace remote {

class IAppServer : public data::IProviderClient {
public:
    // Calls a method by name. Every element of args is the argument as passed;
    // arguments passed by reference (ByRef() set) come back as the server left them.
    // Server errors raise rtl::Exception (rtl::EDatabaseError for data errors)
    // with the server's text.
    virtual rtl::Variant Call(const std::string& method, std::vector<rtl::Variant>& args) = 0;
};

}  // namespace remote
