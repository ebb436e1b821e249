#include "service/http/peer_address_text.h"

#include <gtest/gtest.h>

#include <random>

namespace roomcard {
namespace {

TEST(PeerAddressText, WritesWhatTheStandardTextOfTheAddressIs) {
    const char* const cases[] = {
        "0.0.0.0",    "127.0.0.1",    "10.0.100.9", "192.168.1.200", "255.255.255.255",  "1.20.30.99",
        "100.10.1.0", "9.99.199.249", "::1",        "fe80::1",       "::ffff:127.0.0.1", "2001:db8::42"};
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        const auto address = asio::ip::make_address(text);
        EXPECT_EQ(peerAddressText(address), address.to_string());
    }
    // Every byte value in every place, against the library's own text.
    std::mt19937 random(4444);
    // Makes 256 times 4, or 1024, addresses. The generator has a fixed seed, so a failure comes
    // back on the next run.
    for (unsigned value = 0; value < 256; ++value) {
        for (int place = 0; place < 4; ++place) {
            asio::ip::address_v4::bytes_type bytes{};
            for (auto& byte : bytes) {
                byte = static_cast<unsigned char>(random() % 256);
            }
            // Set after the random fill, so the value under test stands in its place whatever was
            // drawn there.
            bytes[place] = static_cast<unsigned char>(value);
            const asio::ip::address address(asio::ip::address_v4{bytes});
            ASSERT_EQ(peerAddressText(address), address.to_string());
        }
    }
}

}  // namespace
}  // namespace roomcard
