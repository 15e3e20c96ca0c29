#pragma once
// The providers the application server answers, each with the command text it
// runs when a client sends none.
#include <string>
#include <vector>

namespace appserver {

struct ProviderDef {
    const char* Name;
    // Used when the request carries no command text; empty: a text is required.
    const char* DefaultText;
    // The default text reads the server's own tables (never the key hashes).
    bool Trusted;
};

const std::vector<ProviderDef>& Providers();
// Case-insensitive look-up; nullptr for an unknown name.
const ProviderDef* FindProvider(const std::string& name);

}  // namespace appserver
