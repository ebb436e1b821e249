#pragma once

#include <string>
#include <string_view>

namespace roomcard {

/// A salted, deliberately slow hash of `password` in a text form that carries its own algorithm,
/// cost and salt, so that it can be stored and checked later. A new random salt every call.
/// Linux: libsodium's argon2id ("$argon2id$..."). Windows: PBKDF2-HMAC-SHA256 of the platform's
/// crypto ("$pbkdf2-sha256$..."). Throws std::runtime_error when the platform cannot hash.
std::string hashPassword(std::string_view password);

/// True when `password` is the one `storedHash` was made from. A damaged or foreign hash matches
/// nothing. The comparison takes the same time wherever a wrong password differs. Slow by design
/// (tenths of a second and, on Linux, 64 MiB): call it off threads that must stay responsive.
bool verifyPassword(std::string_view storedHash, std::string_view password);

/// True when `text` has the form hashPassword() writes on this platform.
bool isPasswordHash(std::string_view text);

}  // namespace roomcard
