#pragma once

#include <string>
#include <system_error>

namespace roomcard {

/// The message of a failure to bind or listen: "Could not bind socket. Address and port are
/// already in use." when the address is in use, else "Socket Error # ", the error number, CR LF
/// and the system's text for it.
std::string bindErrorText(const std::error_code& error);

}  // namespace roomcard
