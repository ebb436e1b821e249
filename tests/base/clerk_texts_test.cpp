#include "base/clerk_texts.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "app/big5/big5_text.h"
#include "base/clerk_language.h"

namespace roomcard {
namespace {

/// The marks %1..%9 a text holds.
std::set<char> marksOf(std::string_view text) {
    std::set<char> marks;
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == '%' && text[i + 1] >= '1' && text[i + 1] <= '9') {
            marks.insert(text[i + 1]);
        }
    }
    return marks;
}

TEST(ClerkTexts, EveryTextIsThereInBothLanguagesInItsPlace) {
    const auto texts = clerkTexts();
    ASSERT_FALSE(texts.empty());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const ClerkText& text = texts[i];
        SCOPED_TRACE("entry " + std::to_string(i) + ": " + std::string(text.english));
        // clerkText() finds an entry by its id's number.
        EXPECT_EQ(static_cast<std::size_t>(text.id), i);
        EXPECT_FALSE(text.english.empty());
        EXPECT_FALSE(text.chinese.empty());
        EXPECT_FALSE(text.chineseBig5.empty());
        // The values go into both languages.
        EXPECT_EQ(marksOf(text.english), marksOf(text.chinese));
        // An English text is ASCII, the same bytes in either encoding.
        for (const char c : text.english) {
            EXPECT_LT(static_cast<unsigned char>(c), 0x80) << text.english;
        }
    }
}

TEST(ClerkTexts, TheBig5BytesAreTheChineseText) {
    for (const ClerkText& text : clerkTexts()) {
        const std::string decoded = utf8FromUtf16(decodeBig5(text.chineseBig5));
        // On a mismatch: printf '%s' 'TEXT' | iconv -f UTF-8 -t CP950 | xxd gives the bytes.
        EXPECT_EQ(decoded, text.chinese) << text.english;
        EXPECT_EQ(decoded.find("\xEF\xBF\xBD"), std::string::npos) << text.english;
    }
}

TEST(ClerkTexts, ValuesGoInPlaceOfTheirMarksInEitherEncoding) {
    EXPECT_EQ(
        clerkText(ClerkTextId::writeDeviceMissing, ClerkLanguage::english, TextEncoding::big5, {"COM3"}),
        "write not done: COM3 does not exist on this computer; plug the encoder in or choose its port, "
        "then write again");
    EXPECT_EQ(clerkText(ClerkTextId::writePortHeld, ClerkLanguage::chinese, TextEncoding::utf8, {"COM2"}),
              "寫卡未完成：COM2 被其他程式佔用，請關閉該程式後再寫一次");
    // A value's own '%' and digits are not marks; a mark without its value stays as it is.
    EXPECT_EQ(
        clerkText(ClerkTextId::setupPortFailed, ClerkLanguage::english, TextEncoding::utf8, {"%2", "x"}),
        "%2: x; check the device and the cable");
    EXPECT_EQ(clerkText(ClerkTextId::setupPortFailed, ClerkLanguage::english, TextEncoding::utf8, {"COM1"}),
              "COM1: %2; check the device and the cable");
    const std::string big5 =
        clerkText(ClerkTextId::writeNoReply, ClerkLanguage::chinese, TextEncoding::big5, {});
    EXPECT_EQ(utf8FromUtf16(decodeBig5(big5)), "寫卡未確認：讀寫卡機沒有回應，請讀卡確認");
}

TEST(ClerkLanguageNames, TraditionalChineseOnlyForTaiwanHongKongAndTheTraditionalScript) {
    const struct {
        const char* name;
        ClerkLanguage expected;
    } cases[] = {
        {"zh_TW.UTF-8", ClerkLanguage::chinese},
        {"zh_TW.Big5", ClerkLanguage::chinese},
        {"zh-TW", ClerkLanguage::chinese},
        {"zh_HK.UTF-8", ClerkLanguage::chinese},
        {"zh-Hant", ClerkLanguage::chinese},
        {"zh-Hant-TW", ClerkLanguage::chinese},
        {"zh_TW.UTF-8@x", ClerkLanguage::chinese},
        {"zh_CN.UTF-8", ClerkLanguage::english},
        {"zh-Hans-HK", ClerkLanguage::english},
        {"zh", ClerkLanguage::english},
        {"en_US.UTF-8", ClerkLanguage::english},
        {"C", ClerkLanguage::english},
        {"", ClerkLanguage::english},
        {"zh_TWX", ClerkLanguage::english},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(languageOfLocaleName(c.name), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace roomcard
