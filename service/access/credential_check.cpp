/*
 * Runs the name comparison and the password verifier to their end before joining the results, so a
 * wrong name does not skip the slow hash.
 */
#include "service/access/credential_check.h"

#include "service/access/constant_time.h"
#include "service/access/password_hash.h"

namespace roomcard {

CredentialCheck::CredentialCheck(std::string userName, std::string passwordHash, PasswordVerifier verify)
    : userName_(std::move(userName)),
      passwordHash_(std::move(passwordHash)),
      verify_(verify ? std::move(verify) : PasswordVerifier(verifyPassword)) {}

bool CredentialCheck::matches(std::string_view userName, std::string_view password) const {
    const bool nameMatches = equalInConstantTime(userName_, userName);
    const bool passwordMatches = verify_ && verify_(passwordHash_, password);
    // With an empty stored name this refuses, even when the password verifies.
    return required() && nameMatches && passwordMatches;
}

}  // namespace roomcard
