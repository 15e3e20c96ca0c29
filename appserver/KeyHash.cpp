/*
 * Hashes keys, checks them against stored hashes and draws random keys and tokens with libsodium.
 * Each of these functions runs Init first, so callers need no set-up order.
 */
#include "appserver/KeyHash.h"

#include <sodium.h>

#include <stdexcept>

#include "platform/rtl/Exceptions.h"

namespace appserver {

namespace {
void Init() {
    // The static runs sodium_init once, even with several threads; a failure stays in rc, so later
    // calls throw too.
    static const int rc = sodium_init();
    if (rc < 0) throw rtl::EOSError("No se pudo iniciar la biblioteca criptográfica.");
}
}  // namespace

std::string HashKey(const std::string& key, HashStrength strength) {
    Init();
    char out[crypto_pwhash_STRBYTES];
    const unsigned long long ops =
        strength == HashStrength::Minimal ? crypto_pwhash_OPSLIMIT_MIN : crypto_pwhash_OPSLIMIT_INTERACTIVE;
    const size_t mem = strength == HashStrength::Minimal ? crypto_pwhash_MEMLIMIT_MIN : crypto_pwhash_MEMLIMIT_INTERACTIVE;
    if (crypto_pwhash_str_alg(out, key.data(), key.size(), ops, mem, crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw rtl::EOutOfMemory("No hay memoria para calcular el resumen de la clave.");
    return out;
}

bool VerifyKey(const std::string& hash, const std::string& key) {
    Init();
    // STRBYTES counts the terminating NUL, so a text that long cannot be a hash.
    if (hash.empty() || hash.size() >= crypto_pwhash_STRBYTES) return false;
    return crypto_pwhash_str_verify(hash.c_str(), key.data(), key.size()) == 0;
}

std::string RandomKey(size_t length) {
    Init();
    static const char kAlphabet[] = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    std::string key;
    // The -1 leaves out the literal's NUL; randombytes_uniform picks each character without modulo
    // bias.
    for (size_t i = 0; i < length; ++i) key += kAlphabet[randombytes_uniform(sizeof kAlphabet - 1)];
    return key;
}

std::string RandomToken() {
    Init();
    unsigned char raw[32];
    randombytes_buf(raw, sizeof raw);
    // 32 bytes give 64 digits plus the NUL: 65.
    char hex[sizeof raw * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, raw, sizeof raw);
    return hex;
}

}  // namespace appserver
