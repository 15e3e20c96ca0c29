#pragma once
// Users' keys are kept only as Argon2id hashes (libsodium's crypto_pwhash_str);
// nothing compares or stores a key in the clear.
#include <string>

namespace appserver {

enum class HashStrength {
    Interactive,  // the default for real users
    Minimal,      // the library's minimum: for fixtures and tests, where speed matters more
};

std::string HashKey(const std::string& key, HashStrength strength = HashStrength::Interactive);
// False for a wrong key and for a text that is no hash.
bool VerifyKey(const std::string& hash, const std::string& key);
// A random key of the given length from letters and digits without look-alikes.
std::string RandomKey(size_t length = 14);
// A random token for a session, as hexadecimal text.
std::string RandomToken();

}  // namespace appserver
