#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace roomcard {

/// The one user name and password that a request must carry when credentials are set. Holds the
/// name and the stored hash (password_hash.h), never the password.
///
/// Immutable, so any thread may ask it; matches() is slow by design and belongs off the io thread.
class CredentialCheck {
public:
    /// Checks a password against a stored hash; verifyPassword() unless a test counts the calls.
    using PasswordVerifier = std::function<bool(std::string_view storedHash, std::string_view password)>;

    /// No credentials: every request passes.
    CredentialCheck() = default;
    CredentialCheck(std::string userName, std::string passwordHash, PasswordVerifier verify = {});

    /// True when requests must carry credentials.
    bool required() const { return !userName_.empty(); }
    const std::string& userName() const { return userName_; }

    /// True when both the user name and the password are right. The password's hash is checked
    /// even when the user name is wrong, and the name is compared in constant time, so that the
    /// time of an answer does not tell which of the two was wrong.
    bool matches(std::string_view userName, std::string_view password) const;

private:
    std::string userName_;
    std::string passwordHash_;
    PasswordVerifier verify_;
};

}  // namespace roomcard
