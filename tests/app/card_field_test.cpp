/*
 * Pins down how the card form's texts are masked, reduced to integers and joined into the record
 * for the encoder. A masked field has a fixed number of positions and two readings: shown has
 * underscores where nothing was filled in, text has spaces there. cardRecord joins the field texts
 * into one string, whose length and offsets the last tests check.
 */
#include "app/card_fields/card_field.h"

#include <gtest/gtest.h>

namespace roomcard {
namespace {

struct MaskedCase {
    std::size_t positions;
    std::string value;
    std::string shown;
    std::string read;
};

class MaskedDigitFieldSetText : public ::testing::TestWithParam<MaskedCase> {};

TEST_P(MaskedDigitFieldSetText, ShowsAndReadsAsTheOperatorSeesIt) {
    const auto& c = GetParam();
    // The field starts full of zeros, so a zero left behind by setText would show: "12" must give
    // "12__", not "1200".
    MaskedDigitField field(c.positions, std::string(c.positions, '0'));
    field.setText(c.value);
    EXPECT_EQ(field.shown(), c.shown);
    EXPECT_EQ(field.text(), c.read);
    // Positions are bytes, not characters, so the width holds even when a Big5 pair is split.
    EXPECT_EQ(field.text().size(), c.positions);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MaskedDigitFieldSetText,
    ::testing::Values(MaskedCase{4, "12", "12__", "12  "},             //
                      MaskedCase{4, "1234567", "1234", "1234"},        //
                      MaskedCase{4, "1 3", "1_3_", "1 3 "},            //
                      MaskedCase{4, "ab", "ab__", "ab  "},             //
                      MaskedCase{10, "", "__________", "          "},  //
                      MaskedCase{4, "1_2", "1_2_", "1 2 "},  // an "_" from a request reads as a space
                      MaskedCase{3, "\xA5\x5B\xA4\xE5", "\xA5\x5B\xA4", "\xA5\x5B\xA4"}  // Big5 cut in half
                      ));

TEST(MaskedDigitField, DefaultsAreShownAsGiven) {
    CardFields fields;
    EXPECT_EQ(fields.customerNumberField.shown(), "000");
    EXPECT_EQ(fields.serialNumberField.shown(), "001");
    EXPECT_EQ(fields.checkInField.shown(), "0000000000");
    EXPECT_EQ(fields.holderField.shown(), "01");
    EXPECT_EQ(fields.cardTypeField.text(), "1");
    EXPECT_EQ(fields.hiddenAreaCodeField.text(), "735");
}

TEST(MaskedDigitField, FirstUnfilledFindsUnderscoreAndBlank) {
    MaskedDigitField field(4, "0000");
    EXPECT_EQ(field.firstUnfilled(), std::string::npos);
    field.setText("12");
    EXPECT_EQ(field.firstUnfilled(), 2u);
    field.setShown("1 34");
    EXPECT_EQ(field.firstUnfilled(), 1u);
}

TEST(NumericField, ReducesToAnInteger) {
    const std::pair<std::string, std::string> cases[] = {
        {"", "0"},
        {"7", "7"},
        {"007", "7"},
        {"-5", "-5"},
        {"+5", "5"},
        {"a1b2", "12"},
        {"abc", "0"},
        {"-", "0"},
        {"5-", "5"},
        {"99999999999", "0"},
        {"-2147483648", "-2147483648"},
        {"12", "12"},
    };
    for (const auto& [in, out] : cases) {
        // A minus counts only in front, so "5-" gives 5. The lowest 32-bit integer passes
        // unchanged, while 99999999999 lies outside that range and becomes 0.
        EXPECT_EQ(NumericField::reduce(in), out) << "input '" << in << "'";
    }
}

TEST(CardFields, DefaultRecordIsTheKnownFortyTwoBytes) {
    CardFields fields;
    EXPECT_EQ(fields.cardRecord(), "000173500000010000000000000000000001010000");
}

TEST(CardFields, RecordCarriesRequestValuesAndBlanks) {
    CardFields fields;
    fields.roomNumberField.setText("12");
    fields.checkInField.setText("0000000001");
    const std::string record = fields.cardRecord();
    ASSERT_EQ(record.size(), 42u);
    // Customer number, card type and area code (000, 1, 735) fill the first seven bytes, so the
    // room starts at offset 7. Four room and three serial positions later, check-in starts at 14.
    EXPECT_EQ(record.substr(7, 4), "12  ");
    EXPECT_EQ(record.substr(14, 10), "0000000001");
}

TEST(CardFields, TwoDigitCardTypeLengthensTheRecord) {
    CardFields fields;
    fields.cardTypeField.setText("12");
    // The second digit is kept, not cut off: 42 + 1 = 43.
    EXPECT_EQ(fields.cardRecord().size(), 43u);
}

}  // namespace
}  // namespace roomcard
