#include "service/access/password_hash.h"

#include <sodium.h>

#include <stdexcept>

namespace roomcard {
namespace {

void initialiseSodium() {
    // Safe to call from several threads and more than once; only a failed start returns -1.
    if (sodium_init() < 0) {
        throw std::runtime_error("The password library could not start.");
    }
}

}  // namespace

std::string hashPassword(std::string_view password) {
    initialiseSodium();
    char hash[crypto_pwhash_STRBYTES];
    // The interactive costs: a check takes a fraction of a second, so a request that carries the
    // credentials is not noticeably slower, while each guess still costs 64 MiB of memory work.
    if (crypto_pwhash_str(hash, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
        throw std::runtime_error("Out of memory while hashing the password.");
    }
    return hash;
}

bool verifyPassword(std::string_view storedHash, std::string_view password) {
    initialiseSodium();
    if (!isPasswordHash(storedHash) || storedHash.size() >= crypto_pwhash_STRBYTES) {
        return false;
    }
    // crypto_pwhash_str_verify wants a zero-terminated text and compares in constant time.
    const std::string hash(storedHash);
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

bool isPasswordHash(std::string_view text) {
    return text.starts_with(crypto_pwhash_argon2id_STRPREFIX);
}

}  // namespace roomcard
