#include "service/access/keyed_digest.h"

// clang-format off
#include <windows.h>
#include <bcrypt.h>
// clang-format on

#include <stdexcept>

namespace roomcard {
namespace {

bool succeeded(NTSTATUS status) {
    return status >= 0;
}

}  // namespace

KeyedDigest::KeyedDigest() {
    if (!succeeded(BCryptGenRandom(nullptr, key_.data(), static_cast<ULONG>(key_.size()),
                                   BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
        throw std::runtime_error("The system could not make a random key.");
    }
    // Opened once: opening a provider costs far more than hashing a short value. An open
    // provider may make hash objects on several threads at once.
    BCRYPT_ALG_HANDLE provider = nullptr;
    if (!succeeded(BCryptOpenAlgorithmProvider(&provider, BCRYPT_SHA256_ALGORITHM, nullptr,
                                               BCRYPT_ALG_HANDLE_HMAC_FLAG))) {
        SecureZeroMemory(key_.data(), key_.size());
        throw std::runtime_error("The system's SHA-256 provider could not be opened.");
    }
    provider_ = provider;
}

KeyedDigest::~KeyedDigest() {
    BCryptCloseAlgorithmProvider(static_cast<BCRYPT_ALG_HANDLE>(provider_), 0);
    SecureZeroMemory(key_.data(), key_.size());
}

KeyedDigest::Value KeyedDigest::digest(std::string_view text) const {
    Value value{};
    BCRYPT_HASH_HANDLE hash = nullptr;
    // No buffer of our own for the hash object: the system allocates it (Windows 7 and later).
    // The interface takes a non-const key and input but only reads them.
    bool done =
        succeeded(BCryptCreateHash(static_cast<BCRYPT_ALG_HANDLE>(provider_), &hash, nullptr, 0,
                                   const_cast<PUCHAR>(key_.data()), static_cast<ULONG>(key_.size()), 0));
    done = done && succeeded(BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(text.data())),
                                            static_cast<ULONG>(text.size()), 0));
    done = done && succeeded(BCryptFinishHash(hash, value.data(), static_cast<ULONG>(value.size()), 0));
    if (hash != nullptr) {
        BCryptDestroyHash(hash);
    }
    if (!done) {
        throw std::runtime_error("The system could not hash a value.");
    }
    return value;
}

}  // namespace roomcard
