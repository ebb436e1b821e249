/*
 * Checks the Big5 decoder on code page 950 bytes, and the function that measures the next
 * character in bytes. Both follow one rule: a lead byte takes its follower along only when that
 * byte can trail.
 */
#include "app/big5/big5_text.h"

#include <gtest/gtest.h>

namespace roomcard {
namespace {

TEST(Big5Text, DecodesCodePage950ForDisplay) {
    struct Case {
        const char* what;
        std::string bytes;
        std::u16string text;
    };
    const Case cases[] = {
        {"ascii", "## GET /ROOMCARD", u"## GET /ROOMCARD"},
        {"the button captions", "\xC5\xAA\xA5\x64 \xBC\x67\xA5\x64", u"\u8B80\u5361 \u5BEB\u5361"},
        {"a trail byte that is a backslash", "\xA6\xA8\xA5\x5C", u"\u6210\u529F"},
        {"half a character at the end", "1\xA5", u"1\uFFFD"},
        {"a lead byte before a byte that cannot trail", "\xA5\x0A", u"\uFFFD\n"},
        {"a pair the code page does not map", "\xFE\xFE", u"\uFFFD"},
        {"zero bytes pass", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
        {"empty", "", u""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decodeBig5(c.bytes), c.text) << c.what;
    }
}

TEST(Big5Text, CharacterLengthsFollowLeadAndTrailBytes) {
    EXPECT_EQ(big5CharLength(""), 0u);
    EXPECT_EQ(big5CharLength("A"), 1u);
    EXPECT_EQ(big5CharLength("\xC5\xAA"), 2u);
    EXPECT_EQ(big5CharLength("\xA5\x5C"), 2u);
    EXPECT_EQ(big5CharLength("\xA5"), 1u);
    // A space cannot trail, so the lead byte counts alone and the space is left to be measured as
    // the next character.
    EXPECT_EQ(big5CharLength("\xA5\x20"), 1u);
}

}  // namespace
}  // namespace roomcard
