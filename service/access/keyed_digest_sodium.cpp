/*
 * Draws a random key from libsodium for each object, hashes texts under it to 32 bytes, and wipes
 * it at destruction. Digests can be compared only when they come from the same object.
 */
#include "service/access/keyed_digest.h"

#include <sodium.h>

#include <stdexcept>

namespace roomcard {

KeyedDigest::KeyedDigest() {
    // A result of 1 means the library was already initialised, so only negative values are
    // failures.
    if (sodium_init() < 0) {
        throw std::runtime_error("The hash library could not start.");
    }
    static_assert(sizeof(key_) >= crypto_generichash_KEYBYTES_MIN &&
                  sizeof(key_) <= crypto_generichash_KEYBYTES_MAX);
    randombytes_buf(key_.data(), key_.size());
}

KeyedDigest::~KeyedDigest() {
    sodium_memzero(key_.data(), key_.size());
}

KeyedDigest::Value KeyedDigest::digest(std::string_view text) const {
    Value value;
    static_assert(sizeof(value) >= crypto_generichash_BYTES_MIN &&
                  sizeof(value) <= crypto_generichash_BYTES_MAX);
    crypto_generichash(value.data(), value.size(), reinterpret_cast<const unsigned char*>(text.data()),
                       text.size(), key_.data(), key_.size());
    return value;
}

}  // namespace roomcard
