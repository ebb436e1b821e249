#include "base/card_values.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "encoder/card_frames.h"

namespace roomcard {
namespace {

// An error is nothing when the value passes that check. The two differ for a half-typed value:
// "12" passes as a field but not as an exact room number.
struct ValueCase {
    CardValue value;
    std::string text;
    std::optional<std::string> fieldError;
    std::optional<std::string> exactError;
};

TEST(CardValuesTest, FieldFormTakesShortPrintableValuesExactFormOnlyFullWidthDigits) {
    // The widths are 4 for the room number and 10 for check-in and check-out. Empty text fits the
    // field form, which sets only an upper limit, and the exact form has one message for wrong
    // length and wrong characters alike.
    const ValueCase cases[] = {
        {CardValue::RoomNumber, "0101", std::nullopt, std::nullopt},
        {CardValue::RoomNumber, "12", std::nullopt, "exactly 4 digits"},
        {CardValue::RoomNumber, "", std::nullopt, "exactly 4 digits"},
        {CardValue::RoomNumber, "12345", "at most 4 characters", "exactly 4 digits"},
        {CardValue::RoomNumber, "12a4", std::nullopt, "exactly 4 digits"},
        {CardValue::RoomNumber, "1 2_", std::nullopt, "exactly 4 digits"},
        {CardValue::CheckIn, "2405011200", std::nullopt, std::nullopt},
        {CardValue::CheckIn, "24050112001", "at most 10 characters", "exactly 10 digits"},
        {CardValue::CheckOut, "2405021200", std::nullopt, std::nullopt},
        {CardValue::CheckOut, "~", std::nullopt, "exactly 10 digits"},
        // Frame bytes, line ends, escapes, DEL and Big5 or UTF-8 bytes never reach a field.
        {CardValue::CheckIn, "\x03\x02 010\x03", "printable ASCII characters only", "exactly 10 digits"},
        {CardValue::RoomNumber,
         std::string("01\0"
                     "1",
                     4),
         "printable ASCII characters only", "exactly 4 digits"},
        {CardValue::RoomNumber, "01\n1", "printable ASCII characters only", "exactly 4 digits"},
        {CardValue::RoomNumber, "\x1b[2J", "printable ASCII characters only", "exactly 4 digits"},
        {CardValue::RoomNumber, "01\x7f", "printable ASCII characters only", "exactly 4 digits"},
        {CardValue::RoomNumber, "\xff\xfe", "printable ASCII characters only", "exactly 4 digits"},
        {CardValue::RoomNumber, "\xa4\xa4", "printable ASCII characters only", "exactly 4 digits"},
        // Unprintable and too long: the bytes are named first, since they are the worse fault.
        {CardValue::RoomNumber, "0101\x03", "printable ASCII characters only", "exactly 4 digits"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.text));
        EXPECT_EQ(fieldValueError(c.value, c.text), c.fieldError);
        EXPECT_EQ(exactValueError(c.value, c.text), c.exactError);
    }
}

TEST(CardValuesTest, ACardTimeIsARealTimeOfTheYear20yy) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"2405011200", std::nullopt},
        {"0001010000", std::nullopt},
        {"9912312359", std::nullopt},
        {"2402291200", std::nullopt},  // 2024 is a leap year
        {"0002290000", std::nullopt},  // so is 2000
        {"2702281200", std::nullopt},
        {"2702291200", "29 February only in a leap year"},
        {"2702301200", "day 01 to 28 in month 02"},
        {"2402301200", "day 01 to 29 in month 02"},
        {"2404301200", std::nullopt},
        {"2404311200", "day 01 to 30 in month 04"},
        {"2401321200", "day 01 to 31 in month 01"},
        {"2401001200", "day 01 to 31 in month 01"},
        {"2400011200", "month 01 to 12"},
        {"2413011200", "month 01 to 12"},
        {"2713459999", "month 01 to 12"},
        {"2401012400", "hour 00 to 23"},
        {"2401012360", "minute 00 to 59"},
        {"240101120", "exactly 10 digits"},
        {"24010112a0", "exactly 10 digits"},
    };
    for (const auto& [digits, error] : cases) {
        SCOPED_TRACE(digits);
        EXPECT_EQ(cardTimeError(digits), error);
    }
    // The field rule the plain route applies is not this one: any digits fit a time's field.
    EXPECT_EQ(fieldValueError(CardValue::CheckIn, "2713459999"), std::nullopt);
    EXPECT_EQ(exactValueError(CardValue::CheckIn, "2713459999"), std::nullopt);
}

TEST(CardValuesTest, WriteFrameRefusesARecordWithAByteOutsidePrintableAscii) {
    const std::string record = "000173500000010000000000000000000001010000";
    // The frame is 0x02, the characters )42, the record and 0x03, so a 0x03 inside the record
    // would look like the end of the frame.
    EXPECT_EQ(writeFrame(record), "\x02)42" + record + "\x03");
    // Space (0x20) and ~ (0x7E) are the two ends of the printable range and still pass.
    EXPECT_EQ(writeFrame(" !~_"), "\x02)42 !~_\x03");
    struct Case {
        std::string record;
        const char* message;
    };
    // The message names the first offending byte, with its offset counted from 0: the first record
    // also holds 0x02 and a second 0x03, but offset 7 is reported.
    const Case refused[] = {
        {"0001735\x03\x02 010\x03",
         "The card record holds the byte 0x03 at offset 7; only printable ASCII goes into a write frame"},
        {"\x19"
         "011",
         "The card record holds the byte 0x19 at offset 0; only printable ASCII goes into a write frame"},
        {"01\x7f",
         "The card record holds the byte 0x7F at offset 2; only printable ASCII goes into a write frame"},
        {"0101\xa4",
         "The card record holds the byte 0xA4 at offset 4; only printable ASCII goes into a write frame"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(::testing::PrintToString(c.record));
        try {
            writeFrame(c.record);
            // Reached only if nothing was thrown; it records the failure and lets the other cases
            // run.
            ADD_FAILURE() << "the frame was built";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    // The fixed command frames keep their control byte.
    EXPECT_EQ(frame011(), std::string("\x02\x19"
                                      "011\x03"));
}

}  // namespace
}  // namespace roomcard
