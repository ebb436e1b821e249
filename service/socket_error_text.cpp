#include "service/socket_error_text.h"

#include <asio/error.hpp>

namespace roomcard {

std::string bindErrorText(const std::error_code& error) {
    if (error == asio::error::address_in_use) {
        return "Could not bind socket. Address and port are already in use.";
    }
    return "Socket Error # " + std::to_string(error.value()) + "\r\n" + error.message();
}

}  // namespace roomcard
