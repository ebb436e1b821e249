#pragma once

#include <stdexcept>
#include <string>
#include <system_error>

#include "base/setup_error_explanation.h"

namespace roomcard {

/// The message of a failure to bind or listen: "Could not bind socket. Address and port are
/// already in use." when the address is in use, else "Socket Error # ", the error number, CR LF
/// and the system's text for it.
std::string bindErrorText(const std::error_code& error);

/// What a failure to bind or listen means for the desk: the port in use, refused, an address
/// this computer does not have, or something else.
SetupErrorKind bindErrorKind(const std::error_code& error);

/// The listener could not start. what() is bindErrorText(); kind() says what it means.
class ListenerStartError : public std::runtime_error {
public:
    explicit ListenerStartError(const std::error_code& error)
        : std::runtime_error(bindErrorText(error)), kind_(bindErrorKind(error)), reason_(error.message()) {}
    SetupErrorKind kind() const { return kind_; }
    /// The system's own text for the error.
    const std::string& reason() const { return reason_; }

private:
    SetupErrorKind kind_;
    std::string reason_;
};

}  // namespace roomcard
