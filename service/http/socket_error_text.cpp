#include "service/http/socket_error_text.h"

#include <asio/error.hpp>

namespace roomcard {

std::string bindErrorText(const std::error_code& error) {
    if (error == asio::error::address_in_use) {
        return "Could not bind socket. Address and port are already in use.";
    }
    return "Socket Error # " + std::to_string(error.value()) + "\r\n" + error.message();
}

SetupErrorKind bindErrorKind(const std::error_code& error) {
    // Asio gives the system's codes (errno, WSA errors) the same names on every system.
    if (error == asio::error::address_in_use) {
        return SetupErrorKind::listenPortTaken;
    }
    if (error == asio::error::access_denied || error == std::errc::permission_denied) {
        return SetupErrorKind::listenPortDenied;
    }
    if (error == std::errc::address_not_available) {
        return SetupErrorKind::listenAddressUnavailable;
    }
    return SetupErrorKind::listenFailed;
}

}  // namespace roomcard
