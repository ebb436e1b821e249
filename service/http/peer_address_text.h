#pragma once

#include <asio/ip/address.hpp>

#include <string>

namespace roomcard {

/// A client's address as text, the form the allow-list, the per-address counts and the log
/// know: dotted decimal for IPv4, exactly as inet_ntop writes it, and the standard text for IPv6.
///
/// Every accepted connection needs it; the C library's inet_ntop goes through sprintf, and that
/// was a twentieth of the listener's work for a short request.
std::string peerAddressText(const asio::ip::address& address);

}  // namespace roomcard
