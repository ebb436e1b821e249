#include "service/routes/routes.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/service/field_recording_desk.h"
#include "tests/service/parsed_request.h"

namespace roomcard {
namespace {

/// A card desk that records what the route asks of it, in order.
class RecordingDesk : public test::FieldRecordingDesk<CardDesk> {
public:
    /// The latest reply and how many have come, as the encoder left them before the request.
    std::string reply;
    // A count tells a new reply from an old one even when the new text is empty or the same as
    // before, which comparing texts could not.
    std::uint64_t replies = 0;
    /// What the encoder answers during the sequence; nothing when empty.
    std::optional<std::string> answer;
    bool failOnSequence = false;

    std::uint64_t replyCount() const override {
        const_cast<RecordingDesk*>(this)->calls.push_back("replyCount");
        return replies;
    }
    std::string replySince(std::uint64_t count) const override {
        const_cast<RecordingDesk*>(this)->calls.push_back("replySince");
        return count != replies ? reply : std::string();
    }

private:
    void runSequence(const char*) override {
        if (answer) {
            reply = *answer;
            ++replies;
        }
        if (failOnSequence) {
            throw std::runtime_error("Cannot open COM2");
        }
    }
};

// GoogleTest builds a new fixture for each test, so desk and response carry over between requests
// of the same test but not between tests.
class RoutesTest : public ::testing::Test {
protected:
    /// Routes a GET of `target`; the response is left in response_.
    void get(const std::string& target) {
        // The target goes into the request line as it stands, so a caller has to percent-encode
        // spaces and control bytes.
        const test::ParsedRequest parsed = test::parseWhole("GET " + target + " HTTP/1.1\r\n\r\n");
        // A failed ASSERT leaves just this helper, not the test that called it; response_ then
        // still holds what it held before.
        ASSERT_EQ(parsed.status, ParseStatus::Complete);
        routeRequest(parsed.request, response_, desk_, now_);
    }

    /// Routes a POST of the form body `form` to /ROOMCARD; the response is left in response_.
    void postCard(std::string_view form) {
        // The length comes from the view's size and the body is copied by that size, so zero bytes
        // in the form are sent and counted like others.
        const test::ParsedRequest parsed = test::parseWhole(
            "POST /ROOMCARD HTTP/1.1\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
            std::to_string(form.size()) + "\r\n\r\n" + std::string(form));
        ASSERT_EQ(parsed.status, ParseStatus::Complete);
        routeRequest(parsed.request, response_, desk_, now_);
    }

    /// Which route answered, judged by the response alone.
    std::string answeredBy() const {
        // rfind with position 0 can match at the start only, which makes it a prefix test.
        if (response_.bodyText.rfind("this is my test string", 0) == 0) {
            return "test page";
        }
        if (response_.bodyText.rfind("<Table", 0) == 0) {
            return "table page";
        }
        if (!desk_.calls.empty()) {
            return "card operation";
        }
        // A body or a cookie with no known page and no desk call is reported as unexpected, so a
        // document that should be ignored can't pass as nothing when the response was changed.
        return response_.bodyText.empty() && response_.cookies.empty() ? "nothing" : "unexpected";
    }

    RecordingDesk desk_;
    HttpResponse response_;
    std::chrono::system_clock::time_point now_ = std::chrono::system_clock::now();
};

TEST_F(RoutesTest, ChoosesTheRouteByDocument) {
    // The page names must match in case, while ROOMCARD may be written in either case. The path is
    // percent-decoded before the comparison: %43 is C, so /ROOM%43ARD matches. A slash at the end
    // makes it another document.
    const std::pair<const char*, const char*> cases[] = {
        {"/index.html", "test page"},
        {"/INDEX.HTML", "nothing"},
        {"/index.htm", "nothing"},
        {"/ROOMCARD?ci=1&co=2&roomno=3", "card operation"},
        {"/roomcard?ci=1&co=2&roomno=3", "card operation"},
        {"/RoomCard?ci=1&co=2&roomno=3", "card operation"},
        {"/ROOM%43ARD?ci=1&co=2&roomno=3", "card operation"},
        {"/ROOMCARD/?ci=1&co=2&roomno=3", "nothing"},
        {"/CleanScreen.html", "table page"},
        {"/cleanscreen.html", "nothing"},
        {"/", "nothing"},
    };
    for (const auto& [target, route] : cases) {
        SCOPED_TRACE(target);
        // Without this, the log of a card request would make the following /ROOMCARD/ row look
        // like a card operation.
        desk_.calls.clear();
        response_ = HttpResponse{};
        get(target);
        EXPECT_EQ(answeredBy(), route);
        // An unknown document gets no error status; the response keeps its default of 200.
        EXPECT_EQ(response_.statusCode, 200);
    }
}

TEST_F(RoutesTest, CardOperationSetsFieldsRunsTheSequenceAndAnswersWithTheReply) {
    desk_.answer =
        "\x02"
        "42,0,OK\x03";
    get("/ROOMCARD?ci=0000000001&co=0000000002&roomno=0101&beep=1");
    // replyCount has to come before the sequence. Taken after it, the count would already include
    // the new reply, and replySince would return nothing.
    EXPECT_EQ(desk_.calls, (std::vector<std::string>{"begin unit", "replyCount", "checkInField=0000000001",
                                                     "checkOutField=0000000002", "roomNumberField=0101",
                                                     "write", "replySince", "end unit"}));
    EXPECT_EQ(response_.bodyText, *desk_.answer);
    EXPECT_TRUE(response_.cookies.empty()) << "the card operation keeps the session cookie alone";
}

// The body is the reply the encoder gave during this request's own sequence: an earlier card's
// reply would tell a front desk that this card was read or written when it was not.
TEST_F(RoutesTest, BodyIsOnlyAReplyDeliveredDuringTheOperation) {
    struct Case {
        const char* name;
        std::string before;
        std::uint64_t repliesBefore;
        std::optional<std::string> answer;
        std::string body;
    };
    // In the last row the empty answer raises the count from 3 to 4, so the body is that empty
    // reply and not the earlier card's text.
    const Case cases[] = {
        {"no reply ever", "", 0, std::nullopt, ""},
        {"silent encoder after an earlier card", "0101 card", 3, std::nullopt, ""},
        {"answer replaces an earlier card", "0101 card", 3, std::string("OK"), "OK"},
        {"empty answer", "0101 card", 3, std::string(""), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        desk_.reply = c.before;
        desk_.replies = c.repliesBefore;
        desk_.answer = c.answer;
        response_ = HttpResponse{};
        get("/ROOMCARD?ci=1&co=2&roomno=0909&beep=1");
        EXPECT_EQ(response_.bodyText, c.body);
        // A silent encoder is not reported as an error: the client sees 200 with an empty body.
        EXPECT_EQ(response_.statusCode, 200);
    }
}

// An empty value counts as missing, with or without the equals sign. The first item of a name
// decides even when it is empty, so ci=&ci=1 is still missing, and a shortened name such as c does
// not stand for ci.
TEST_F(RoutesTest, MissingParameterChangesNothing) {
    for (const char* target :
         {"/ROOMCARD?ci=1&co=2", "/ROOMCARD?ci=&co=2&roomno=3", "/ROOMCARD?ci&co=2&roomno=3",
          "/ROOMCARD?ci=&ci=1&co=2&roomno=3", "/ROOMCARD?c=1&co=2&roomno=3", "/ROOMCARD"}) {
        SCOPED_TRACE(target);
        desk_.calls.clear();
        get(target);
        EXPECT_TRUE(desk_.calls.empty()) << "no field set, no sequence";
        // response_ is not reset between these rows, so a body written by one of them would also
        // fail the rows after it.
        EXPECT_EQ(response_.bodyText, "");
    }
}

// A card value goes into the encoder's frame as it stands: a control byte could end the frame and
// forge another command, and a value longer than its field would be cut into another room's key.
TEST_F(RoutesTest, CardValueThatCannotGoIntoItsFieldIsRefusedAndTouchesNothing) {
    using namespace std::string_view_literals;
    const std::string escapes = "percent escapes of two hexadecimal digits other than %00 only";
    // A GET's target, or "POST " and a form body.
    const std::pair<std::string_view, std::string> cases[] = {
        {"/ROOMCARD?ci=%03%02%20010%03&co=2405021200&roomno=0101&beep=1",
         "ci: printable ASCII characters only"},
        {"/ROOMCARD?ci=%03%02%20010%03&co=2405021200&roomno=0101", "ci: printable ASCII characters only"},
        {"/ROOMCARD?ci=1&co=2&roomno=12345&beep=1", "roomno: at most 4 characters"},
        {"/ROOMCARD?ci=1&co=2&roomno=12345", "roomno: at most 4 characters"},
        {"/ROOMCARD?ci=12345678901&co=2&roomno=3", "ci: at most 10 characters"},
        {"/ROOMCARD?ci=1&co=12345678901&roomno=3&beep=1", "co: at most 10 characters"},
        {"/ROOMCARD?ci=%FF%FE&co=2&roomno=3&beep=1", "ci: printable ASCII characters only"},
        {"/ROOMCARD?ci=1&co=%1B[2J&roomno=3&beep=1", "co: printable ASCII characters only"},
        {"/ROOMCARD?ci=1&co=2&roomno=0%0A01&beep=1", "roomno: printable ASCII characters only"},
        {"/ROOMCARD?ci=1&co=2&roomno=%7F&beep=1", "roomno: printable ASCII characters only"},
        {"/ROOMCARD?ci=1&co=2&roomno=%A5%5B", "roomno: printable ASCII characters only"},
        // The first bad value in the order ci, co, roomno is named, whatever the request's order.
        {"/ROOMCARD?roomno=12345&co=%02&ci=1", "co: printable ASCII characters only"},
        {"/ROOMCARD?roomno=%03&co=2&ci=12345678901", "ci: at most 10 characters"},
        // The byte is named before the length: cutting the value would not make it safe.
        {"/ROOMCARD?ci=%03%03%03%03%03%03%03%03%03%03%03&co=2&roomno=3",
         "ci: printable ASCII characters only"},
        // The first item of a name is the value, as for a good request.
        {"/ROOMCARD?CI=%03&ci=1&co=2&roomno=3", "ci: printable ASCII characters only"},
        // A bad value is refused even when another is missing: nothing is set either way.
        {"/ROOMCARD?ci=%03&co=2", "ci: printable ASCII characters only"},
        // A form body's bytes reach the values as sent, a zero byte among them.
        {"POST ci=1&co=2&roomno=01\0\0&beep=1"sv, "roomno: printable ASCII characters only"},
        {"POST ci=1&co=2\r\n&roomno=0101&beep=1", "co: printable ASCII characters only"},
        {"POST ci=\x02 010\x03&co=2&roomno=0101", "ci: printable ASCII characters only"},
        // An escape that decoding would drop or shorten: what is left is not what was written.
        {"/ROOMCARD?ci=1&co=2&roomno=01%001&beep=1", "roomno: " + escapes},
        {"/ROOMCARD?ci=1&co=2&roomno=%00", "roomno: " + escapes},
        {"/ROOMCARD?ci=%zz1&co=2&roomno=3", "ci: " + escapes},
        {"/ROOMCARD?ci=1&co=2%4z&roomno=3&beep=1", "co: " + escapes},
        {"/ROOMCARD?ci=1&co=2&roomno=010%", "roomno: " + escapes},
        {"/ROOMCARD?ci=1&co=2&roomno=010%4", "roomno: " + escapes},
        {"/ROOMCARD?ci=1&co=2&ro%zzomno=0101", "roomno: " + escapes},
        {"/ROOMCARD?roomno=%000101&co=%03&ci=1", "co: printable ASCII characters only"},
        {"POST ci=1&co=2&roomno=01%001&beep=1", "roomno: " + escapes},
    };
    for (const auto& [request, body] : cases) {
        SCOPED_TRACE(request);
        desk_.calls.clear();
        response_ = HttpResponse{};
        if (request.starts_with("POST ")) {
            postCard(request.substr(5));
        } else {
            get(std::string(request));
        }
        EXPECT_EQ(response_.statusCode, 400);
        EXPECT_EQ(response_.statusText, "Bad Request");
        EXPECT_EQ(response_.contentType, "text/plain");
        EXPECT_EQ(response_.bodyText, body);
        EXPECT_TRUE(desk_.calls.empty()) << "no turn taken, no field set, no sequence";
        EXPECT_TRUE(response_.cookies.empty());
    }
}

TEST_F(RoutesTest, PrintableValuesUpToTheirFieldsWidthGoInAsGiven) {
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"/ROOMCARD?ci=%20~!0123456&co=2405021200&roomno=0101",
         {"checkInField= ~!0123456", "checkOutField=2405021200", "roomNumberField=0101"}},
        {"/ROOMCARD?ci=1&co=2&roomno=3", {"checkInField=1", "checkOutField=2", "roomNumberField=3"}},
        {"/ROOMCARD?ci=1&ci=%03&co=2&roomno=3&roomno=12345",
         {"checkInField=1", "checkOutField=2", "roomNumberField=3"}},
        {"/ROOMCARD?ci=a%5Cb&co=%7E&roomno=%20%20",
         {"checkInField=a\\b", "checkOutField=~", "roomNumberField=  "}},
        // Only the item a value comes from is judged, and "%25" is a percent sign as written.
        {"/ROOMCARD?ci=50%25&ci=%00&co=2&roomno=3&roomno=%zz&beep=%00",
         {"checkInField=50%", "checkOutField=2", "roomNumberField=3"}},
    };
    for (const auto& [target, fields] : cases) {
        SCOPED_TRACE(target);
        desk_.calls.clear();
        response_ = HttpResponse{};
        get(target);
        EXPECT_EQ(response_.statusCode, 200);
        ASSERT_EQ(desk_.calls.size(), 8u);
        EXPECT_EQ(std::vector<std::string>(desk_.calls.begin() + 2, desk_.calls.begin() + 5), fields);
    }
}

// An item is split at its first equals sign, so CI=a=b gives a=b. A plus sign becomes a space and
// %31%32 becomes 12.
TEST_F(RoutesTest, ParameterNamesIgnoreCaseAndTheFirstItemCounts) {
    get("/ROOMCARD?CI=a=b&ci=2&Co=x+y&ROOMNO=%31%32&BEEP=1");
    EXPECT_EQ(desk_.calls,
              (std::vector<std::string>{"begin unit", "replyCount", "checkInField=a=b", "checkOutField=x y",
                                        "roomNumberField=12", "write", "replySince", "end unit"}));
}

TEST_F(RoutesTest, BeepChoosesBetweenReadAndWrite) {
    // A write needs a whole number above zero within the signed 32-bit range; what is absent,
    // malformed, zero, negative or too large reads. So 2147483647 writes and 2147483648 reads. Hex
    // is taken after $, x or 0x: $A is ten. A leading space is allowed, but a tab or a space at
    // the end is not. The plus sign in +1 and +$1 reaches the number as a space, because the query
    // is decoded first.
    const std::pair<const char*, const char*> cases[] = {
        {"", "read"},
        {"&beep=0", "read"},
        {"&beep=-1", "read"},
        {"&beep=abc", "read"},
        {"&beep=1%20", "read"},
        {"&beep=2147483648", "read"},
        {"&beep=", "read"},
        {"&beep=$", "read"},
        {"&beep=-2147483648", "read"},
        {"&beep=1.0", "read"},
        {"&beep=0x", "read"},
        {"&beep=%091", "read"},
        {"&beep=1", "write"},
        {"&beep=2", "write"},
        {"&beep=%201", "write"},
        {"&beep=+1", "write"},
        {"&beep=$A", "write"},
        {"&beep=0x10", "write"},
        {"&beep=x10", "write"},
        {"&beep=0X1f", "write"},
        {"&beep=2147483647", "write"},
        {"&beep=01", "write"},
        {"&beep=+$1", "write"},
        {"&beep=$7FFFFFFF", "write"},
        {"&beep=$80000000", "read"},
    };
    for (const auto& [beep, sequence] : cases) {
        SCOPED_TRACE(beep);
        desk_.calls.clear();
        get(std::string("/ROOMCARD?ci=1&co=2&roomno=3") + beep);
        ASSERT_EQ(desk_.calls.size(), 8u);
        // Position 5 follows begin unit, replyCount and the three fields, for a read as well as
        // for a write.
        EXPECT_EQ(desk_.calls[5], sequence);
    }
}

TEST_F(RoutesTest, SequenceErrorPropagatesAfterTheFieldsAreSet) {
    desk_.failOnSequence = true;
    // Parsed here rather than through get, so that the expectation below covers routeRequest
    // alone.
    const test::ParsedRequest parsed = test::parseWhole("GET /ROOMCARD?ci=1&co=2&roomno=3 HTTP/1.1\r\n\r\n");
    EXPECT_THROW(
        {
            try {
                routeRequest(parsed.request, response_, desk_, now_);
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "Cannot open COM2");
                // EXPECT_THROW sees just the type, so the text is checked inside and the exception
                // is thrown again for it to catch.
                throw;
            }
        },
        std::runtime_error);
    // The error skips replySince, yet the unit is closed, and the fields set before the sequence
    // are not taken back.
    EXPECT_EQ(desk_.calls,
              (std::vector<std::string>{"begin unit", "replyCount", "checkInField=1", "checkOutField=2",
                                        "roomNumberField=3", "read", "end unit"}));
}

TEST_F(RoutesTest, TablePageIsTheBig5TableAndResetsTheSessionCookie) {
    // The table as written in UTF-8, with its one Chinese word turned into Big5 here.
    std::string expected =
        "<Table Border=\"1\" CellPadding=\"5\"><TR><TD HEIGHT=\"30\" WIDTH=\"30\">Black</TD><TD "
        "HEIGHT=\"30\" "
        "WIDTH=\"30\">Navy</TD></TR><TR><TD HEIGHT=\"30\" WIDTH=\"30\">#000000</TD><TD HEIGHT=\"30\" "
        "WIDTH=\"30\">#000080</TD></TR><TR><TD HEIGHT=\"30\" WIDTH=\"14%\" FGCOLOR=\"WHITE\" "
        "BGCOLOR=\"#000000\"><FONT COLOR=\"WHITE\">灰色</TD><TD HEIGHT=\"30\" WIDTH=\"14%\" "
        "BGCOLOR=\"#000080\"><FONT COLOR=\"WHITE\">201</FONT></TD><TD HEIGHT=\"30\" WIDTH=\"14%\" "
        "FGCOLOR=\"WHITE\" BGCOLOR=\"#000000\"><FONT COLOR=\"WHITE\">灰色</TD><TD HEIGHT=\"30\" "
        "WIDTH=\"14%\" BGCOLOR=\"#000080\"><FONT COLOR=\"WHITE\">201</FONT></TD><TD HEIGHT=\"30\" "
        "WIDTH=\"14%\" FGCOLOR=\"WHITE\" BGCOLOR=\"#000000\"><FONT COLOR=\"WHITE\">灰色</TD><TD "
        "HEIGHT=\"30\" WIDTH=\"14%\" BGCOLOR=\"#000080\"><FONT COLOR=\"WHITE\">201</FONT></TD><TD "
        "HEIGHT=\"30\" WIDTH=\"14%\" FGCOLOR=\"WHITE\" BGCOLOR=\"#000000\"><FONT "
        "COLOR=\"WHITE\">灰色</TD></TR></TABLE>";
    const std::string grayUtf8 = "灰色";
    // The search goes on from the place just replaced and still ends, since the Big5 bytes don't
    // match the UTF-8 word. The word occurs four times and shrinks from six bytes to four, so the
    // text loses eight bytes on its way to 827.
    for (std::size_t at = expected.find(grayUtf8); at != std::string::npos;
         at = expected.find(grayUtf8, at)) {
        expected.replace(at, grayUtf8.size(), "\xA6\xC7\xA6\xE2");
    }
    get("/CleanScreen.html");
    EXPECT_EQ(response_.bodyText.size(), 827u);
    EXPECT_EQ(response_.bodyText, expected);
    ASSERT_EQ(response_.cookies.size(), 1u);
    EXPECT_EQ(response_.cookies[0].text(), "");
    EXPECT_TRUE(desk_.calls.empty());
}

TEST_F(RoutesTest, TestPageIsTheBig5TextAndTheTimestamp) {
    // 7 March 2005, 14:05:09 local time; the test runs in the C locale.
    std::tm local{};
    local.tm_year = 2005 - 1900;
    local.tm_mon = 2;
    local.tm_mday = 7;
    local.tm_hour = 14;
    local.tm_min = 5;
    local.tm_sec = 9;
    // A negative value lets mktime work out whether daylight saving time applies. The page prints
    // local time too, so the expected text does not depend on the machine's time zone.
    local.tm_isdst = -1;
    now_ = std::chrono::system_clock::from_time_t(std::mktime(&local));
    get("/index.html");
    const std::string text =
        "this is my test string....\xA5\x5B\xA4\xA4\xA4\xE5\r\xB2\x7B\xA6\x62\xAE\xC9\xB6\xA1:";
    // Guards the literal itself: 26 ASCII characters, 6 bytes of Big5, the CR, 8 more bytes and
    // the colon make 42. The timestamp's 19 characters bring the body to 61.
    ASSERT_EQ(text.size(), 42u);
    EXPECT_EQ(response_.bodyText, text + "2005/03/07 14:05:09");
    EXPECT_EQ(response_.bodyText.size(), 61u);
    // The CR follows the first 26 + 6 bytes, which puts it at index 32.
    EXPECT_EQ(response_.bodyText[32], '\r');
    EXPECT_NE(response_.bodyText[33], '\n') << "the CR stands alone";
    ASSERT_EQ(response_.cookies.size(), 1u);
    EXPECT_EQ(response_.cookies[0].name, "IDHTTPSESSIONID");
}

}  // namespace
}  // namespace roomcard
