#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace roomcard {

/// A keyed hash under a random key made for this object alone, so that a digest held in memory
/// gives nothing away about its text outside this process, and cannot be matched by anyone who
/// does not hold the key. Fast, unlike the password hash: it is for remembering a value already
/// checked, never for storing a password.
/// Linux: libsodium's keyed BLAKE2b. Windows: HMAC-SHA256 of the platform's crypto.
///
/// Threads: digest() may be called from any thread; the key never changes after construction.
class KeyedDigest {
public:
    using Value = std::array<std::uint8_t, 32>;

    /// Throws std::runtime_error when the platform has no random key to give.
    KeyedDigest();
    ~KeyedDigest();
    KeyedDigest(const KeyedDigest&) = delete;
    KeyedDigest& operator=(const KeyedDigest&) = delete;

    Value digest(std::string_view text) const;

private:
    std::array<std::uint8_t, 32> key_;
    /// The platform's open hash provider where it needs one (Windows); null elsewhere.
    void* provider_ = nullptr;
};

}  // namespace roomcard
