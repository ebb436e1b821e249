/*
 * Checks how the JSON bodies of the card write and card read requests are accepted or refused.
 * parseCardWriteBody returns either the three card values or a list of field errors, while
 * checkCardReadBody returns only errors, with an empty list meaning that the body is accepted.
 * Both results go through describe, which turns errors into plain lines, so the tables can state
 * the exact messages a body must produce and in which order.
 */
#include "service/api/card_request_body.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace roomcard {
namespace {

// Joins field and message as "room: required". An error about the body as a whole has an empty
// field, which is why some expected lines begin with a colon.
std::vector<std::string> describe(const FieldErrors& errors) {
    std::vector<std::string> lines;
    for (const FieldError& error : errors) {
        lines.push_back(error.field + ": " + error.message);
    }
    return lines;
}

TEST(CardWriteBody, TakesExactlyTheThreeValuesInTheirExactForm) {
    // The members are deliberately not in the order room, checkin, checkout: they are found by
    // name, not by position.
    const auto parsed =
        parseCardWriteBody(R"({"checkout":"2405021200","room":"0101","checkin":"2405011200"})");
    // The streamed text is evaluated only when the assertion fails, so std::get<FieldErrors> is
    // not reached while the result holds the values, where it would throw.
    ASSERT_TRUE(std::holds_alternative<CardWriteValues>(parsed))
        << describe(std::get<FieldErrors>(parsed))[0];
    const CardWriteValues& values = std::get<CardWriteValues>(parsed);
    EXPECT_EQ(values.room, "0101");
    EXPECT_EQ(values.checkIn, "2405011200");
    EXPECT_EQ(values.checkOut, "2405021200");
}

// Every refusal names each field at fault, so a client can mend its request in one go; values
// the route would pad or cut never reach a card through the API.
TEST(CardWriteBody, RefusesWithEveryReason) {
    struct Case {
        const char* name;
        std::string body;
        // The complete list in the order reported, not just some of the errors.
        std::vector<std::string> errors;
    };
    // A time is checked from month to minute and stops at its first fault: 2713459999 has month
    // 13, day 45, hour 99 and minute 99, but only the month is named. In 2702291200 the date is 29
    // February of year 27, not a leap year. A repeated key hides the other checks: the room given
    // as "1", "2" and "3" is reported as repeated, not as too short. Unknown fields come before
    // missing ones, as "ROOM" before "room" shows.
    const Case cases[] = {
        {"empty body", "", {": the body is not valid JSON"}},
        {"not JSON", "room=0101", {": the body is not valid JSON"}},
        {"truncated", R"({"room":"0101")", {": the body is not valid JSON"}},
        {"array", R"(["0101"])", {": the body must be a JSON object"}},
        {"string", R"("0101")", {": the body must be a JSON object"}},
        {"all missing", "{}", {"room: required", "checkin: required", "checkout: required"}},
        {"short room and a number",
         R"({"room":"101","checkin":2405011200,"checkout":"2405021200"})",
         {"room: exactly 4 digits", "checkin: must be a string"}},
        {"long time",
         R"({"room":"0101","checkin":"24050112000","checkout":"2405021200"})",
         {"checkin: exactly 10 digits"}},
        {"blank in room",
         R"({"room":"01 1","checkin":"2405011200","checkout":"2405021200"})",
         {"room: exactly 4 digits"}},
        {"full-width digits",
         "{\"room\":\"\xEF\xBC\x90\xEF\xBC\x91\",\"checkin\":\"2405011200\",\"checkout\":\"2405021200\"}",
         {"room: exactly 4 digits"}},
        {"null",
         R"({"room":null,"checkin":"2405011200","checkout":"2405021200"})",
         {"room: must be a string"}},
        {"unknown field",
         R"({"room":"0101","checkin":"2405011200","checkout":"2405021200","beep":1})",
         {"beep: unknown field"}},
        {"field name in capitals",
         R"({"ROOM":"0101","checkin":"2405011200","checkout":"2405021200"})",
         {"ROOM: unknown field", "room: required"}},
        // The parser would keep the last of a repeated key: a body that repeats one is refused,
        // each repeated key named once, whatever the values and however deep.
        {"room twice, the last good",
         R"({"room":"\u0003","room":"0101","checkin":"2405011200","checkout":"2405021200"})",
         {"room: given more than once"}},
        {"the same value twice",
         R"({"room":"0101","checkin":"2405011200","checkout":"2405021200","checkout":"2405021200"})",
         {"checkout: given more than once"}},
        {"three times and another twice",
         R"({"room":"1","room":"2","room":"3","checkin":"2405011200","checkin":"2405011200","checkout":"2405021200"})",
         {"room: given more than once", "checkin: given more than once"}},
        {"inside a nested object",
         R"({"room":"0101","checkin":"2405011200","checkout":"2405021200","x":{"a":1,"a":2}})",
         {"a: given more than once"}},
        // Ten digits are not yet a time the encoder can keep: each field is named for its own.
        {"month, day, hour and minute out of range",
         R"({"room":"0101","checkin":"2713459999","checkout":"2405021260"})",
         {"checkin: month 01 to 12", "checkout: minute 00 to 59"}},
        {"a day its month lacks",
         R"({"room":"0101","checkin":"2404311200","checkout":"2702291200"})",
         {"checkin: day 01 to 30 in month 04", "checkout: 29 February only in a leap year"}},
        {"the field's default",
         R"({"room":"0101","checkin":"0000000000","checkout":"2405022400"})",
         {"checkin: month 01 to 12", "checkout: hour 00 to 23"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto parsed = parseCardWriteBody(c.body);
        // Must come before std::get, which throws if the body was accepted. A failure here ends
        // the whole test, so the cases after it don't run.
        ASSERT_TRUE(std::holds_alternative<FieldErrors>(parsed));
        EXPECT_EQ(describe(std::get<FieldErrors>(parsed)), c.errors);
    }
}

TEST(CardReadBody, TakesNothingOrAnEmptyObjectOnly) {
    struct Case {
        const char* body;
        std::vector<std::string> errors;
    };
    // Unlike a write, a read may have an empty or blank body, which counts the same as an empty
    // object. Even room, a valid field of a write, is unknown here, and when it is repeated only
    // the repetition is reported.
    const Case cases[] = {
        {"", {}},
        {" \r\n", {}},
        {"{}", {}},
        {" { } ", {}},
        {R"({"room":"0101"})", {"room: unknown field"}},
        {"[]", {": the body must be a JSON object"}},
        {"read", {": the body is not valid JSON"}},
        {R"({"room":"0101","room":"0101"})", {"room: given more than once"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        // An accepted body gives an empty list, so one comparison serves accepted and refused
        // bodies alike.
        EXPECT_EQ(describe(checkCardReadBody(c.body)), c.errors);
    }
}

}  // namespace
}  // namespace roomcard
