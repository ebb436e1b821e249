/*
 * Makes and checks password hashes with the PBKDF2 function of the Windows crypto API. Hashing
 * draws a random salt, derives a key and joins iteration count, salt and key into one text.
 * Checking splits that text again, repeats the derivation with the count and salt found in it, and
 * compares the two keys. Both the check and the form test go through the same parser, so a text
 * that fails the form test can never match a password. Nothing is shared between calls: each
 * derivation opens and closes its own provider.
 */
#include "service/access/password_hash.h"

// clang-format off
#include <windows.h>
#include <bcrypt.h>
// clang-format on

#include <charconv>
#include <stdexcept>
#include <vector>

#include "service/access/constant_time.h"

namespace roomcard {
namespace {

// Ends in "i=", so once the prefix is cut off the text starts with the first digit of the count.
constexpr std::string_view kPrefix = "$pbkdf2-sha256$i=";
// The iteration count recommended for PBKDF2-HMAC-SHA256 where a memory-hard hash is not at hand.
constexpr unsigned long long kIterations = 600'000;
// Bounds for a stored count, so that a hand-edited value cannot make each check take minutes.
constexpr unsigned long long kFewestIterations = 100'000;
// kIterations has to stay within these two bounds, or hashPassword() would write texts that
// parseStoredHash() rejects.
constexpr unsigned long long kMostIterations = 10'000'000;
// The parser demands exactly this size, so changing it makes hashes that are already stored
// unreadable. The same holds for kKeyBytes.
constexpr std::size_t kSaltBytes = 16;
// One SHA-256 output. PBKDF2 repeats the full iteration run for each further 32 bytes of key.
constexpr std::size_t kKeyBytes = 32;

// NTSTATUS is signed: success and informational codes are zero or above, warnings and errors are
// negative.
bool succeeded(NTSTATUS status) {
    return status >= 0;
}

/// The HMAC-SHA256 provider, closed when it goes out of scope.
class Sha256Hmac {
public:
    Sha256Hmac() {
        // PBKDF2 runs on HMAC, so the provider has to be opened with the HMAC flag. If opening
        // fails, the throw leaves the constructor and the destructor does not run, so no unopened
        // handle gets closed.
        if (!succeeded(BCryptOpenAlgorithmProvider(&handle_, BCRYPT_SHA256_ALGORITHM, nullptr,
                                                   BCRYPT_ALG_HANDLE_HMAC_FLAG))) {
            throw std::runtime_error("The system's SHA-256 provider could not be opened.");
        }
    }
    ~Sha256Hmac() { BCryptCloseAlgorithmProvider(handle_, 0); }
    // A copy would close the same handle a second time.
    Sha256Hmac(const Sha256Hmac&) = delete;
    Sha256Hmac& operator=(const Sha256Hmac&) = delete;

    BCRYPT_ALG_HANDLE get() const { return handle_; }

private:
    BCRYPT_ALG_HANDLE handle_ = nullptr;
};

std::string deriveKey(std::string_view password, const std::string& salt, unsigned long long iterations) {
    Sha256Hmac hmac;
    std::string key(kKeyBytes, '\0');
    // The interface takes non-const buffers but only reads the password and the salt.
    std::string passwordCopy(password);
    std::string saltCopy(salt);
    if (!succeeded(BCryptDeriveKeyPBKDF2(
            hmac.get(), reinterpret_cast<PUCHAR>(passwordCopy.data()),
            static_cast<ULONG>(passwordCopy.size()), reinterpret_cast<PUCHAR>(saltCopy.data()),
            static_cast<ULONG>(saltCopy.size()), iterations, reinterpret_cast<PUCHAR>(key.data()),
            static_cast<ULONG>(key.size()), 0))) {
        throw std::runtime_error("The system could not hash the password.");
    }
    // A plain memset on a buffer about to be destroyed may be optimised away; this call may not.
    SecureZeroMemory(passwordCopy.data(), passwordCopy.size());
    return key;
}

std::string toHex(const std::string& bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    // Unsigned, because a negative char would index before the table. The byte 0xAF gives 10 and
    // 15, so "af".
    for (unsigned char byte : bytes) {
        hex += digits[byte >> 4];
        hex += digits[byte & 0x0F];
    }
    return hex;
}

bool fromHex(std::string_view hex, std::string& bytes) {
    if (hex.size() % 2 != 0) {
        return false;
    }
    bytes.clear();
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        unsigned int value = 0;
        const auto [end, error] = std::from_chars(hex.data() + i, hex.data() + i + 2, value, 16);
        // Both characters must be consumed: "4g" parses as 4 without an error but stops one
        // character early. An empty text passes with no bytes, which the size checks in
        // parseStoredHash() then reject.
        if (error != std::errc() || end != hex.data() + i + 2) {
            return false;
        }
        bytes += static_cast<char>(value);
    }
    return true;
}

/// The parts of a stored hash "$pbkdf2-sha256$i=<count>$<salt hex>$<key hex>".
struct StoredHash {
    unsigned long long iterations = 0;
    std::string salt;
    std::string key;
};

// On false, `out` may be partly filled and must not be used.
bool parseStoredHash(std::string_view text, StoredHash& out) {
    if (!text.starts_with(kPrefix)) {
        return false;
    }
    text.remove_prefix(kPrefix.size());
    const std::size_t first = text.find('$');
    // After the prefix, "600000$", 32 salt digits, "$" and 64 key digits give first = 6 and second
    // = 39. If either separator is absent, `second` is npos, so one test covers both.
    const std::size_t second = first == std::string_view::npos ? first : text.find('$', first + 1);
    if (second == std::string_view::npos) {
        return false;
    }
    const std::string_view count = text.substr(0, first);
    const auto [end, error] = std::from_chars(count.data(), count.data() + count.size(), out.iterations);
    // Evaluated left to right: a count that overflows or has trailing characters fails before the
    // range is looked at. A third '$' would land in the key part, where fromHex() refuses it.
    return error == std::errc() && end == count.data() + count.size() &&
           out.iterations >= kFewestIterations && out.iterations <= kMostIterations &&
           fromHex(text.substr(first + 1, second - first - 1), out.salt) && out.salt.size() == kSaltBytes &&
           fromHex(text.substr(second + 1), out.key) && out.key.size() == kKeyBytes;
}

}  // namespace

std::string hashPassword(std::string_view password) {
    std::string salt(kSaltBytes, '\0');
    if (!succeeded(BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(salt.data()),
                                   static_cast<ULONG>(salt.size()), BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
        throw std::runtime_error("The system could not make a random salt.");
    }
    return std::string(kPrefix) + std::to_string(kIterations) + "$" + toHex(salt) + "$" +
           toHex(deriveKey(password, salt, kIterations));
}

bool verifyPassword(std::string_view storedHash, std::string_view password) {
    StoredHash stored;
    if (!parseStoredHash(storedHash, stored)) {
        return false;
    }
    // Uses the stored count, not kIterations, so existing hashes still verify after kIterations is
    // changed. Both keys are kKeyBytes long here, since the parser has checked the stored one.
    return equalInConstantTime(stored.key, deriveKey(password, stored.salt, stored.iterations));
}

// Parses without deriving a key, so it is quick compared with verifyPassword().
bool isPasswordHash(std::string_view text) {
    StoredHash stored;
    return parseStoredHash(text, stored);
}

}  // namespace roomcard
