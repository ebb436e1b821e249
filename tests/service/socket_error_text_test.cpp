#include "service/http/socket_error_text.h"

#include <gtest/gtest.h>

#include <asio/error.hpp>
#include <system_error>
#include <vector>

namespace roomcard {
namespace {

TEST(BindErrorKind, ClassifiesTheSystemsCodesForTheExplanation) {
    struct Case {
        std::error_code error;
        SetupErrorKind kind;
    };
    // Asio's names stand for errno on Linux and the WSA codes on Windows: the same table holds
    // on both.
    const std::vector<Case> cases = {
        {asio::error::address_in_use, SetupErrorKind::listenPortTaken},
        {asio::error::access_denied, SetupErrorKind::listenPortDenied},
        {std::make_error_code(std::errc::address_not_available), SetupErrorKind::listenAddressUnavailable},
        {asio::error::no_descriptors, SetupErrorKind::listenFailed},
        {asio::error::invalid_argument, SetupErrorKind::listenFailed},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bindErrorKind(c.error), c.kind) << c.error.message();
        const ListenerStartError error(c.error);
        EXPECT_EQ(error.kind(), c.kind);
        EXPECT_EQ(error.what(), bindErrorText(c.error));
    }
}

}  // namespace
}  // namespace roomcard
