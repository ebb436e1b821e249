#include "service/http/peer_address_text.h"

namespace roomcard {

std::string peerAddressText(const asio::ip::address& address) {
    if (!address.is_v4()) {
        return address.to_string();
    }
    const auto bytes = address.to_v4().to_bytes();
    char text[sizeof "255.255.255.255"];
    char* at = text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0) {
            *at++ = '.';
        }
        const unsigned value = bytes[i];
        if (value >= 100) {
            *at++ = static_cast<char>('0' + value / 100);
        }
        if (value >= 10) {
            *at++ = static_cast<char>('0' + value / 10 % 10);
        }
        *at++ = static_cast<char>('0' + value % 10);
    }
    return std::string(text, at);
}

}  // namespace roomcard
