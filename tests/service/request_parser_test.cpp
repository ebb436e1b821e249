#include "service/http/request_parser.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/service/parsed_request.h"

namespace roomcard {
namespace {

using test::describe;
using test::parseInPieces;
using test::parseWhole;

const std::string roomCardGet =
    "GET /ROOMCARD?ci=0000000001&co=0000000002&roomno=0101&beep=1 HTTP/1.1\r\n"
    "Host: 192.0.2.1:4444\r\n"
    "User-Agent: front-desk\r\n"
    "\r\n";

const std::string formPost =
    "POST /ROOMCARD?co=2 HTTP/1.1\r\n"
    "Content-Type: application/x-www-form-urlencoded\r\n"
    "Content-Length: 13\r\n"
    "Cookie: a=1; b=2\r\n"
    "Authorization: Basic dXNlcjpwYXNzOndvcmQ=\r\n"
    "\r\n"
    "ci=1&roomno=3";

/// Inputs that every way of cutting them into pieces must parse alike, the request after them
/// included (a second request on the same connection is never read).
struct GrindCase {
    const char* name;
    std::string raw;
    ParseStatus status;
    DropReason reason;
    AnsweredDocumentTest answeredDocument = nullptr;
};

/// The documents a test's listener answers in full, as the service names the API's.
bool underApi(std::string_view document) {
    return document.starts_with("/api/v1/");
}

std::vector<GrindCase> grindCases() {
    const std::string longLine = "GET /" + std::string(16400, 'a') + " HTTP/1.1\r\n\r\n";
    return {
        {"get with crlf", roomCardGet + "GET /second HTTP/1.1\r\n\r\n", ParseStatus::Complete,
         DropReason::None},
        {"get with bare lf", "get /index.html HTTP/1.0\nConnection: keep-alive\n\nGET /x HTTP/1.1\n\n",
         ParseStatus::Complete, DropReason::None},
        {"form post with body", formPost + "GET /second HTTP/1.1\r\n\r\n", ParseStatus::Complete,
         DropReason::None},
        {"post read to end of stream", "POST /ROOMCARD HTTP/1.1\r\nContent-Type: text/plain\r\n\r\nci=1&co=2",
         ParseStatus::Complete, DropReason::None},
        {"head", "HEAD /index.html HTTP/1.1\r\n\r\n", ParseStatus::Complete, DropReason::None},
        {"no blank", "GARBAGE\r\nHost: x\r\n\r\n", ParseStatus::Dropped, DropReason::BadCommand},
        {"put", "PUT /ROOMCARD HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc", ParseStatus::Dropped,
         DropReason::UnsupportedMethod},
        {"preflight",
         "OPTIONS /ROOMCARD HTTP/1.1\r\nOrigin: https://pms.example.com\r\n\r\nGET /x HTTP/1.1\r\n\r\n",
         ParseStatus::Complete, DropReason::None},
        {"options without origin", "options /ROOMCARD HTTP/1.1\r\nHost: x\r\n\r\nGET /x HTTP/1.1\r\n\r\n",
         ParseStatus::Dropped, DropReason::UnsupportedMethod},
        {"long line", longLine, ParseStatus::Dropped, DropReason::LineTooLong},
        {"bearer", "GET / HTTP/1.1\r\nAuthorization: Bearer abc\r\n\r\n", ParseStatus::Dropped,
         DropReason::UnsupportedAuthorization},
        {"folded header", "POST / HTTP/1.1\r\nIdempotency-Key: abc\r\n def\r\nContent-Length: 2\r\n\r\n{}",
         ParseStatus::Rejected, DropReason::None},
        {"answered put", "PUT /api/v1/cards HTTP/1.1\r\nContent-Length: 2\r\n\r\n{}GET /x HTTP/1.1\r\n\r\n",
         ParseStatus::Complete, DropReason::None, underApi},
        {"answered post without a length", "POST /api/v1/cards/read HTTP/1.1\r\nHost: x\r\n\r\n{}",
         ParseStatus::Complete, DropReason::None, underApi},
        {"answered long header line",
         "GET /api/v1/status HTTP/1.1\r\nX: " + std::string(16400, 'x') + "\r\n\r\n", ParseStatus::Rejected,
         DropReason::None, underApi},
        {"answered long length", "POST /api/v1/cards HTTP/1.1\r\nContent-Length: 1048577\r\n\r\n{}",
         ParseStatus::Rejected, DropReason::None, underApi},
    };
}

TEST(RequestParserGrind, EverySplitParsesAlike) {
    for (const GrindCase& c : grindCases()) {
        SCOPED_TRACE(c.name);
        const test::ParsedRequest whole = parseWhole(c.raw, {}, c.answeredDocument);
        ASSERT_EQ(whole.status, c.status);
        ASSERT_EQ(whole.reason, c.reason);
        const std::string expected = describe(whole);
        for (std::size_t cut = 0; cut <= c.raw.size(); ++cut) {
            ASSERT_EQ(describe(parseInPieces(c.raw, {cut}, {}, c.answeredDocument)), expected)
                << "cut at " << cut;
        }
        std::vector<std::size_t> everyByte;
        for (std::size_t i = 1; i < c.raw.size(); ++i) {
            everyByte.push_back(i);
        }
        ASSERT_EQ(describe(parseInPieces(c.raw, everyByte, {}, c.answeredDocument)), expected)
            << "fed byte by byte";
    }
}

TEST(RequestParser, ReadsTheRoomCardRequest) {
    const test::ParsedRequest parsed = parseWhole(roomCardGet + "GET /second HTTP/1.1\r\n\r\n");
    ASSERT_EQ(parsed.status, ParseStatus::Complete);
    EXPECT_EQ(parsed.consumed, roomCardGet.size()) << "the second request must stay unread";
    const HttpRequest& r = parsed.request;
    EXPECT_EQ(r.rawHttpCommand, "GET /ROOMCARD?ci=0000000001&co=0000000002&roomno=0101&beep=1 HTTP/1.1");
    EXPECT_EQ(r.command, "GET");
    EXPECT_EQ(r.document, "/ROOMCARD");
    EXPECT_EQ(r.version, "HTTP/1.1");
    EXPECT_EQ(r.queryText, "ci=0000000001&co=0000000002&roomno=0101&beep=1");
    EXPECT_EQ(r.unparsedParams, r.queryText);
    EXPECT_EQ(r.params,
              (std::vector<std::string>{"ci=0000000001", "co=0000000002", "roomno=0101", "beep=1"}));
    EXPECT_EQ(r.host, "192.0.2.1:4444");
    ASSERT_EQ(r.headers.size(), 2u);
    EXPECT_EQ(r.headers[1].name, "User-Agent");
    EXPECT_EQ(r.headers[1].value, "front-desk");
    EXPECT_EQ(r.formText, "");
    EXPECT_FALSE(r.contentLength.has_value());
}

TEST(RequestParser, ReadsFormBodyCookiesAndCredentials) {
    const test::ParsedRequest parsed = parseWhole(formPost);
    ASSERT_EQ(parsed.status, ParseStatus::Complete);
    const HttpRequest& r = parsed.request;
    EXPECT_EQ(r.formText, "ci=1&roomno=3");
    EXPECT_EQ(r.contentLength, 13u);
    EXPECT_EQ(r.unparsedParams, "ci=1&roomno=3&co=2");
    EXPECT_EQ(r.params, (std::vector<std::string>{"ci=1", "roomno=3", "co=2"}));
    EXPECT_EQ(r.cookies, (std::vector<std::string>{"a=1", "b=2"}));
    EXPECT_EQ(r.authUsername, "user");
    EXPECT_EQ(r.authPassword, "pass:word");
}

TEST(RequestParser, PostWithoutValidLengthReadsToTheEndOfTheStream) {
    for (const char* lengthHeader : {"", "Content-Length: abc\r\n", "Content-Length: -1\r\n"}) {
        SCOPED_TRACE(lengthHeader);
        RequestParser parser;
        const std::string head = std::string("POST /x HTTP/1.1\r\n") + lengthHeader + "\r\n";
        EXPECT_EQ(parser.feed(head + "ci=1").status, ParseStatus::ReadToEndOfStream);
        EXPECT_EQ(parser.feed("&co=2\r\n\r\nGET / HTTP/1.1\r\n\r\n").status, ParseStatus::ReadToEndOfStream);
        EXPECT_EQ(parser.finishAtEndOfStream(), ParseStatus::Complete);
        EXPECT_EQ(parser.request().formText, "ci=1&co=2\r\n\r\nGET / HTTP/1.1\r\n\r\n");
        EXPECT_FALSE(parser.request().contentLength.has_value());
    }
}

TEST(RequestParser, ReadsNoBodyWithoutLengthUnlessPost) {
    // A zero length is valid, so even a POST then has no body; GET and HEAD never read one
    // without a length.
    for (const char* raw :
         {"POST /x HTTP/1.1\r\nContent-Length: 0\r\n\r\nci=1", "GET /x HTTP/1.1\r\n\r\nci=1",
          "HEAD /x HTTP/1.1\r\nContent-Length: x\r\n\r\nci=1"}) {
        SCOPED_TRACE(raw);
        const test::ParsedRequest parsed = parseWhole(raw);
        EXPECT_EQ(parsed.status, ParseStatus::Complete);
        EXPECT_EQ(parsed.request.formText, "");
        EXPECT_EQ(parsed.consumed, std::string_view(raw).size() - 4);
    }
}

TEST(RequestParser, GetWithLengthReadsItsBody) {
    const test::ParsedRequest parsed = parseWhole("GET /x?b=2 HTTP/1.1\r\nContent-Length: 3\r\n\r\na=1GET");
    ASSERT_EQ(parsed.status, ParseStatus::Complete);
    EXPECT_EQ(parsed.request.formText, "a=1");
    EXPECT_EQ(parsed.request.unparsedParams, "a=1&b=2");
    EXPECT_EQ(parsed.request.params, std::vector<std::string>{"b=2"}) << "not a form: only the query counts";
}

struct ContentLengthCase {
    const char* value;
    std::optional<std::uint64_t> length;
};

TEST(RequestParser, ReadsContentLengthAsASignedWholeNumber) {
    // A POST whose length is read takes exactly that many bytes; one whose length counts as
    // absent reads its body until the client closes.
    const ContentLengthCase cases[] = {
        {"3", 3},
        {"+3", 3},
        {" \t+3 \t", 3},
        {"003", 3},
        {"-0", 0},
        {"+0", 0},
        {"2147483647", 2147483647},
        {"-3", std::nullopt},
        {"2147483648", std::nullopt},
        {"99999999999999999999999", std::nullopt},
        {"+", std::nullopt},
        {"", std::nullopt},
        {"+-3", std::nullopt},
        {"+ 3", std::nullopt},
        {"3 4", std::nullopt},
        {"3x", std::nullopt},
        {"$3", std::nullopt},
        {"0x3", std::nullopt},
    };
    for (const ContentLengthCase& c : cases) {
        SCOPED_TRACE(c.value);
        RequestParser parser({16384, 64 * 1024, std::size_t{1} << 40});
        const std::string head = std::string("POST /x HTTP/1.1\r\nContent-Length: ") + c.value + "\r\n\r\n";
        const FeedResult result = parser.feed(head + "a=1&b=2");
        EXPECT_EQ(parser.request().contentLength, c.length);
        if (!c.length) {
            EXPECT_EQ(result.status, ParseStatus::ReadToEndOfStream);
        } else if (*c.length == 3) {
            EXPECT_EQ(result.status, ParseStatus::Complete);
            EXPECT_EQ(parser.request().formText, "a=1");
        } else if (*c.length == 0) {
            EXPECT_EQ(result.status, ParseStatus::Complete);
            EXPECT_EQ(parser.request().formText, "");
        } else {
            EXPECT_EQ(result.status, ParseStatus::NeedMore) << "waits for the rest of a long body";
        }
    }
}

struct RequestLineCase {
    const char* line;
    const char* command;
    const char* document;
    const char* version;
};

TEST(RequestParser, SplitsTheRequestLine) {
    const RequestLineCase cases[] = {
        {"GET /index.html HTTP/1.1", "GET", "/index.html", "HTTP/1.1"},
        {"get /index.html HTTP/1.1", "GET", "/index.html", "HTTP/1.1"},
        {"pOsT /x HTTP/1.0", "POST", "/x", "HTTP/1.0"},
        {"GET /a b HTTP/1.1", "GET", "/a b", "HTTP/1.1"},
        {"GET /index.html", "GET", "", "/index.html"},
        {"GET  HTTP/1.1", "GET", "", "HTTP/1.1"},
        {"GET / ", "GET", "/", ""},
        {"GET /x\rY HTTP/1.1", "GET", "/x\rY", "HTTP/1.1"},
    };
    for (const RequestLineCase& c : cases) {
        SCOPED_TRACE(c.line);
        const test::ParsedRequest parsed = parseWhole(std::string(c.line) + "\r\n\r\n");
        ASSERT_EQ(parsed.status, ParseStatus::Complete);
        EXPECT_EQ(parsed.request.rawHttpCommand, c.line);
        EXPECT_EQ(parsed.request.command, c.command);
        EXPECT_EQ(parsed.request.document, c.document);
        EXPECT_EQ(parsed.request.version, c.version);
    }
}

struct BadInputCase {
    const char* name;
    std::string raw;
    DropReason reason;
    std::size_t consumed;
};

TEST(RequestParser, DropsBadInputs) {
    const std::string line16384 = "GET /" + std::string(16384 - 14, 'a') + " HTTP/1.1";
    ASSERT_EQ(line16384.size(), 16384u);
    const std::string header16384 = "X: " + std::string(16384 - 3, 'b');
    const BadInputCase cases[] = {
        {"empty request line", "\r\nGET / HTTP/1.1\r\n\r\n", DropReason::BadCommand, 2},
        {"bare lf request line", "\n", DropReason::BadCommand, 1},
        {"no blank", "GET\r\n\r\n", DropReason::BadCommand, 5},
        {"put", "PUT / HTTP/1.1\r\n\r\n", DropReason::UnsupportedMethod, 16},
        // Only a preflight is served, and only its head tells whether it is one.
        {"options without an origin", "OPTIONS * HTTP/1.1\r\nHost: x\r\n\r\n", DropReason::UnsupportedMethod,
         31},
        {"leading blank leaves an empty method", " GET / HTTP/1.1\r\n\r\n", DropReason::UnsupportedMethod,
         17},
        {"request line with cr over the limit", line16384 + "\r\n\r\n", DropReason::LineTooLong, 16385},
        {"request line over the limit", line16384 + "x\n\n", DropReason::LineTooLong, 16385},
        {"header line with cr over the limit", "GET / HTTP/1.1\r\n" + header16384 + "\r\n\r\n",
         DropReason::LineTooLong, 16 + 16385},
        {"other scheme", "GET / HTTP/1.1\r\nAuthorization: Digest x=1\r\n\r\n",
         DropReason::UnsupportedAuthorization, 45},
        {"scheme word only", "GET / HTTP/1.1\r\nAuthorization: Basicx\r\n\r\n",
         DropReason::UnsupportedAuthorization, 41},
        {"length over the body limit", "POST / HTTP/1.1\r\nContent-Length: 1048577\r\n\r\n",
         DropReason::BodyTooLarge, 44},
        {"length at the top of the integer range", "POST / HTTP/1.1\r\nContent-Length: 2147483647\r\n\r\n",
         DropReason::BodyTooLarge, 47},
    };
    for (const BadInputCase& c : cases) {
        SCOPED_TRACE(c.name);
        const test::ParsedRequest parsed = parseWhole(c.raw);
        EXPECT_EQ(parsed.status, ParseStatus::Dropped);
        EXPECT_EQ(parsed.reason, c.reason);
        EXPECT_EQ(parsed.consumed, c.consumed);
    }
}

TEST(RequestParser, LinesUpToTheLimitAreRead) {
    // 16384 bytes before the LF pass, a CR among them; one more does not.
    const std::string line16383 = "GET /" + std::string(16383 - 14, 'a') + " HTTP/1.1";
    const std::string line16384 = line16383 + "1";
    for (const std::string& raw : {line16383 + "\r\n\r\n", line16384 + "\n\n"}) {
        const test::ParsedRequest parsed = parseWhole(raw);
        EXPECT_EQ(parsed.status, ParseStatus::Complete) << raw.size();
    }
    EXPECT_EQ(parseWhole(line16384 + "\r\n\r\n").reason, DropReason::LineTooLong);

    // The same limit for a header line: 16384 bytes with its CR are read, 16385 are not.
    const std::string header16384 = "X-Long: " + std::string(16384 - 9, 'h') + "\r";
    ASSERT_EQ(header16384.size(), 16384u);
    const test::ParsedRequest atLimit = parseWhole("GET /x HTTP/1.1\r\n" + header16384 + "\n\r\n");
    ASSERT_EQ(atLimit.status, ParseStatus::Complete);
    ASSERT_EQ(atLimit.request.headers.size(), 1u);
    EXPECT_EQ(atLimit.request.headers[0].value.size(), 16384u - 9);
    EXPECT_EQ(parseWhole("GET /x HTTP/1.1\r\nX-Long: " + std::string(16384 - 8, 'h') + "\r\n\r\n").reason,
              DropReason::LineTooLong);
}

TEST(RequestParser, DropMessagesAreTheSystemsTexts) {
    EXPECT_EQ(dropMessage(DropReason::BadCommand), "Error in parsing command.");
    EXPECT_EQ(dropMessage(DropReason::LineTooLong), "Max line length exceeded.");
    EXPECT_EQ(dropMessage(DropReason::UnsupportedAuthorization), "Unsupported authorization scheme.");
    EXPECT_EQ(dropMessage(DropReason::UnsupportedMethod), "");
}

TEST(RequestParser, HeadAndBodyLimitsBoundBuffering) {
    // Many short headers, each within the line limit, together beyond the head limit.
    std::string manyHeaders = "GET / HTTP/1.1\r\n";
    while (manyHeaders.size() <= 64 * 1024) {
        manyHeaders += "X-Filler: " + std::string(990, 'f') + "\r\n";
    }
    EXPECT_EQ(parseWhole(manyHeaders + "\r\n").reason, DropReason::HeadTooLarge);

    const std::string oneMiB(1024 * 1024, 'b');
    const test::ParsedRequest atLimit = parseWhole(
        "POST / HTTP/1.1\r\nContent-Length: " + std::to_string(oneMiB.size()) + "\r\n\r\n" + oneMiB);
    EXPECT_EQ(atLimit.status, ParseStatus::Complete);
    EXPECT_EQ(atLimit.request.formText.size(), oneMiB.size());

    RequestParser toEnd;
    EXPECT_EQ(toEnd.feed("POST / HTTP/1.1\r\n\r\n" + oneMiB).status, ParseStatus::ReadToEndOfStream);
    EXPECT_EQ(toEnd.feed("b").status, ParseStatus::Dropped);
    EXPECT_EQ(toEnd.dropReason(), DropReason::BodyTooLarge);
}

// A line that crosses both the line limit and the head limit is dropped for the limit it crosses
// first in the stream, at that byte, however the stream is cut: a client's segmentation must not
// change the outcome.
TEST(RequestParser, TheLimitCrossedFirstDecidesTheDropInEverySplit) {
    RequestLimits limits;
    limits.maxLineLength = 40;
    limits.maxHeadBytes = 120;
    const std::string requestLine = "POST /x HTTP/1.1\r\n";  // 18 bytes
    const std::string longLine = "D: " + std::string(50, 'd') + "\r\n";
    struct Case {
        const char* name;
        std::string raw;
        DropReason reason;
        std::size_t consumed;  // up to and including the byte that crossed the limit
    };
    const Case cases[] = {
        {"head limit first: its 121st byte is the long line's 33rd",
         requestLine + "B: " + std::string(30, 'b') + "\r\n" + "C: " + std::string(30, 'c') + "\r\n" +
             longLine,
         DropReason::HeadTooLarge, 121},
        {"line limit first: the long line's 41st byte is the head's 59th", requestLine + longLine,
         DropReason::LineTooLong, 59},
        {"both at the same byte: the line limit",
         requestLine + "B: " + std::string(29, 'b') + "\r\n" + "C: " + std::string(23, 'c') + "\r\n" +
             longLine,
         DropReason::LineTooLong, 121},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::size_t> everyByte;
        for (std::size_t cut = 0; cut <= c.raw.size(); ++cut) {
            const test::ParsedRequest parsed =
                cut == 0 ? parseWhole(c.raw, limits) : parseInPieces(c.raw, {cut}, limits);
            ASSERT_EQ(parsed.status, ParseStatus::Dropped) << "cut at " << cut;
            EXPECT_EQ(parsed.reason, c.reason) << "cut at " << cut;
            EXPECT_EQ(parsed.consumed, c.consumed) << "cut at " << cut;
            if (cut > 0 && cut < c.raw.size()) {
                everyByte.push_back(cut);
            }
        }
        const test::ParsedRequest byteByByte = parseInPieces(c.raw, everyByte, limits);
        EXPECT_EQ(byteByByte.reason, c.reason) << "byte by byte";
        EXPECT_EQ(byteByByte.consumed, c.consumed) << "byte by byte";
    }
}

TEST(RequestParser, EndOfStreamBeforeTheEndDropsTheRequest) {
    for (const char* raw : {"", "GET / HTTP/1.1", "GET / HTTP/1.1\r\nHost: x\r\n",
                            "POST / HTTP/1.1\r\nContent-Length: 10\r\n\r\n12345"}) {
        SCOPED_TRACE(raw);
        RequestParser parser;
        parser.feed(raw);
        EXPECT_EQ(parser.finishAtEndOfStream(), ParseStatus::Dropped);
        EXPECT_EQ(parser.dropReason(), DropReason::EndedEarly);
    }
}

TEST(RequestParser, HeaderNamesIgnoreCaseAndValuesAreTrimmed) {
    const test::ParsedRequest parsed = parseWhole(
        "POST /x HTTP/1.1\r\n"
        "content-TYPE:   Application/X-WWW-Form-Urlencoded  \r\n"
        "CONTENT-LENGTH:\t 3 \r\n"
        "connection: keep-alive\r\n"
        "no colon here\r\n"
        "\r\n"
        "a=1");
    ASSERT_EQ(parsed.status, ParseStatus::Complete);
    const HttpRequest& r = parsed.request;
    EXPECT_EQ(r.contentType, "Application/X-WWW-Form-Urlencoded");
    EXPECT_EQ(r.contentLength, 3u);
    EXPECT_EQ(r.connection, "keep-alive");
    EXPECT_EQ(r.params, std::vector<std::string>{"a=1"});
    ASSERT_EQ(r.headers.size(), 4u);
    EXPECT_EQ(r.headers[3].name, "no colon here");
}

TEST(RequestParser, ResetStartsOver) {
    RequestParser parser;
    parser.feed("PUT / HTTP/1.1\r\n");
    ASSERT_EQ(parser.status(), ParseStatus::Dropped);
    parser.reset();
    EXPECT_EQ(parser.status(), ParseStatus::NeedMore);
    EXPECT_EQ(parser.feed("GET /a?b=1 HTTP/1.1\r\n\r\n").status, ParseStatus::Complete);
    EXPECT_EQ(parser.request().document, "/a");
    EXPECT_EQ(parser.request().params, std::vector<std::string>{"b=1"});
    EXPECT_TRUE(parser.request().headers.empty());
}

struct AnsweredCase {
    const char* name;
    std::string raw;
    ParseStatus status;
    Rejection rejection;
};

TEST(RequestParser, LengthsThatDoNotSayWhereTheBodyEndsAreRefusedWithAnAnswer) {
    const AnsweredCase cases[] = {
        {"two different lengths", "POST / HTTP/1.1\r\nContent-Length: 3\r\nContent-Length: 5\r\n\r\nabcde",
         ParseStatus::Rejected, Rejection::ConflictingContentLength},
        {"a length and a bad one", "GET / HTTP/1.1\r\ncontent-length: 3\r\nContent-Length: x\r\n\r\nabc",
         ParseStatus::Rejected, Rejection::ConflictingContentLength},
        {"the same length twice", "POST / HTTP/1.1\r\nContent-Length: 3\r\nContent-Length:  3\r\n\r\nabc",
         ParseStatus::Complete, Rejection::None},
        {"chunked post", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n",
         ParseStatus::Rejected, Rejection::LengthRequired},
        {"chunked post with a length",
         "POST / HTTP/1.1\r\nContent-Length: 3\r\ntransfer-encoding: chunked\r\n\r\nabc",
         ParseStatus::Rejected, Rejection::LengthRequired},
        {"chunked get", "GET / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", ParseStatus::Complete,
         Rejection::None},
    };
    for (const AnsweredCase& c : cases) {
        SCOPED_TRACE(c.name);
        const test::ParsedRequest parsed = parseWhole(c.raw);
        EXPECT_EQ(parsed.status, c.status);
        EXPECT_EQ(parsed.rejection, c.rejection);
        if (c.status == ParseStatus::Rejected) {
            // Refused at the end of the head: nothing of the body was taken.
            EXPECT_EQ(parsed.consumed, c.raw.find("\r\n\r\n") + 4);
            EXPECT_TRUE(parsed.request.formText.empty());
        }
    }
}

// Each of these lets a proxy in front and this service read one head two ways; the near misses
// beside them are what ordinary clients send and must stay served.
TEST(RequestParser, HeaderLinesThatCanBeReadTwoWaysAreRefusedWithAnAnswer) {
    const std::string post = "POST /api/v1/cards HTTP/1.1\r\n";
    const std::string body = "Content-Length: 2\r\n\r\n{}";
    struct Case {
        const char* name;
        std::string headerLines;
        bool refused;
    };
    const Case cases[] = {
        {"folded with a blank", "Idempotency-Key: abc\r\n def\r\n", true},
        {"folded with a tab", "Host: a\r\n\tb\r\n", true},
        {"folded first line", " Host: a\r\n", true},
        {"blank before the colon", "Authorization : Basic YTpi\r\n", true},
        {"tab before the colon", "Host\t: a\r\n", true},
        {"blank inside the name", "X Note: a\r\n", true},
        {"blank before the colon of any header", "Content-Type : text/plain\r\n", true},
        {"two hosts", "Host: a\r\nHost: a\r\n", true},
        {"two origins in other letter cases", "Origin: https://a.example\r\norigin: https://b.example\r\n",
         true},
        {"two authorizations", "Authorization: Basic YTpi\r\nAUTHORIZATION: Basic YzpkOg==\r\n", true},
        {"two keys", "Idempotency-Key: abc\r\nidempotency-key: def\r\n", true},
        {"two keys, the second empty", "Idempotency-Key: abc\r\nIdempotency-Key:\r\n", true},
        {"one of each",
         "Host: a\r\nOrigin: https://a.example\r\nAuthorization: Basic YTpi\r\nIdempotency-Key: k\r\n",
         false},
        {"blanks and tabs in values", "Host:\t a \r\nUser-Agent: front desk\t1\r\n", false},
        {"headers that may repeat", "Cookie: a=1\r\nCookie: b=2\r\nAccept: */*\r\nAccept: text/plain\r\n",
         false},
        {"a line without a colon", "no colon here\r\n", false},
        {"a colon in the value", "Host: 192.0.2.1:4444\r\nX-Note: a : b\r\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string raw = post + c.headerLines + body;
        const test::ParsedRequest parsed = parseWhole(raw);
        EXPECT_EQ(parsed.status, c.refused ? ParseStatus::Rejected : ParseStatus::Complete);
        EXPECT_EQ(parsed.rejection, c.refused ? Rejection::MalformedHeader : Rejection::None);
        if (c.refused) {
            // The whole head is read, so the answer meets a client done with it; no body is read.
            EXPECT_EQ(parsed.consumed, raw.find("\r\n\r\n") + 4);
            EXPECT_TRUE(parsed.request.formText.empty());
            // Refused before the head check: a paused parser never stops at the head for it.
            RequestParser paused(RequestLimits{}, true);
            EXPECT_EQ(paused.feed(raw).status, ParseStatus::Rejected);
        } else {
            EXPECT_EQ(parsed.request.formText, "{}");
        }
    }
    // One rule after another: a parser used again after a refusal takes an ordinary head.
    RequestParser parser;
    ASSERT_EQ(parser.feed("GET / HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n").status, ParseStatus::Rejected);
    parser.reset();
    EXPECT_EQ(parser.feed("GET / HTTP/1.1\r\nHost: a\r\n\r\n").status, ParseStatus::Complete);
}

TEST(RequestParser, HeaderLinesBeyondTheLimitDropTheRequest) {
    RequestLimits limits;
    limits.maxHeaderLines = 3;
    std::string atLimit = "GET / HTTP/1.1\r\n";
    for (int i = 0; i < 3; ++i) {
        atLimit += "a:\r\n";
    }
    EXPECT_EQ(parseWhole(atLimit + "\r\n", limits).status, ParseStatus::Complete);
    const test::ParsedRequest over = parseWhole(atLimit + "a:\r\n\r\n", limits);
    EXPECT_EQ(over.status, ParseStatus::Dropped);
    EXPECT_EQ(over.reason, DropReason::TooManyHeaderLines);
    EXPECT_EQ(dropMessage(DropReason::TooManyHeaderLines), "Too many header lines.");
    // The default keeps a flood of tiny header lines far below the head's byte limit.
    std::string flood = "GET / HTTP/1.1\r\n";
    for (int i = 0; i < 1000; ++i) {
        flood += "a:\r\n";
    }
    EXPECT_EQ(parseWhole(flood + "\r\n").reason, DropReason::TooManyHeaderLines);
}

TEST(RequestParser, PausesAtTheHeadUntilToldToReadTheBody) {
    const std::string head =
        "POST /ROOMCARD?co=2 HTTP/1.1\r\n"
        "Content-Type: application/x-www-form-urlencoded\r\n"
        "Content-Length: 13\r\n"
        "Authorization: Basic dXNlcjpwYXNz\r\n"
        "\r\n";
    const std::string body = "ci=1&roomno=3";
    RequestParser parser(RequestLimits{}, true);
    const FeedResult first = parser.feed(head + body);
    ASSERT_EQ(first.status, ParseStatus::HeadComplete);
    EXPECT_EQ(first.consumed, head.size());
    EXPECT_TRUE(parser.headRead());
    // What the head check needs is there; the body and the parameters are not.
    EXPECT_EQ(parser.request().document, "/ROOMCARD");
    EXPECT_EQ(parser.request().authUsername, "user");
    EXPECT_EQ(parser.request().authPassword, "pass");
    EXPECT_TRUE(parser.request().formText.empty());
    EXPECT_TRUE(parser.request().params.empty());
    // Fed again before being told, it takes nothing.
    EXPECT_EQ(parser.feed(body).consumed, 0u);

    EXPECT_EQ(parser.continueAfterHead(), ParseStatus::NeedMore);
    const FeedResult rest = parser.feed(body);
    EXPECT_EQ(rest.status, ParseStatus::Complete);
    EXPECT_EQ(rest.consumed, body.size());
    EXPECT_EQ(parser.request().params, (std::vector<std::string>{"ci=1", "roomno=3", "co=2"}));
    // The paused request parses as an unpaused one.
    EXPECT_EQ(describe(parser.request()), describe(parseWhole(head + body).request));

    RequestParser noBody(RequestLimits{}, true);
    ASSERT_EQ(noBody.feed("GET /index.html?a=1 HTTP/1.1\r\n\r\n").status, ParseStatus::HeadComplete);
    EXPECT_EQ(noBody.continueAfterHead(), ParseStatus::Complete);
    EXPECT_EQ(noBody.request().params, std::vector<std::string>{"a=1"});

    RequestParser toEnd(RequestLimits{}, true);
    ASSERT_EQ(toEnd.feed("POST / HTTP/1.1\r\n\r\nci=1").status, ParseStatus::HeadComplete);
    EXPECT_EQ(toEnd.continueAfterHead(), ParseStatus::ReadToEndOfStream);
}

// An answered document's request is read as RFC 9112 frames it, and every one that the older
// reading drops is answered; the same bytes for another document keep the older reading.
TEST(RequestParser, AnAnsweredDocumentsRequestsAreAllAnswered) {
    const std::string longHeader = "X-Long: " + std::string(16384 - 7, 'h') + "\r\n";
    std::string manyLines;
    for (int i = 0; i < 101; ++i) {
        manyLines += "a:\r\n";
    }
    std::string bigHead;
    while (bigHead.size() <= 64 * 1024) {
        bigHead += "X-Filler: " + std::string(990, 'f') + "\r\n";
    }
    struct Case {
        const char* name;
        std::string raw;
        ParseStatus status;
        Rejection rejection;
        /// Bytes taken (`whole`: all of them).
        std::size_t consumed;
        const char* body;
    };
    constexpr std::size_t whole = std::string::npos;
    const std::string putHead = "PUT /api/v1/cards HTTP/1.1\r\nContent-Length: 2\r\n\r\n";
    const std::string postHead = "POST /api/v1/cards/read HTTP/1.1\r\nHost: x\r\n\r\n";
    const std::string longHead = "GET /api/v1/status HTTP/1.1\r\n" + longHeader;
    const std::string tooLong = "POST /api/v1/cards HTTP/1.1\r\nContent-Length: 1048577\r\n\r\n";
    const std::string badLength = "POST /api/v1/cards HTTP/1.1\r\nContent-Length: 2x\r\n\r\n";
    const std::string bearer = "GET /api/v1/status HTTP/1.1\r\nAuthorization: Bearer abc\r\n\r\n";
    const Case cases[] = {
        {"put with its body", putHead + "{}", ParseStatus::Complete, Rejection::None, putHead.size() + 2,
         "{}"},
        {"delete", "DELETE /api/v1/cards HTTP/1.1\r\n\r\n", ParseStatus::Complete, Rejection::None, whole,
         ""},
        {"patch in small letters", "patch /api/v1/cards HTTP/1.1\r\n\r\n", ParseStatus::Complete,
         Rejection::None, whole, ""},
        {"trace", "TRACE /api/v1/status HTTP/1.1\r\n\r\n", ParseStatus::Complete, Rejection::None, whole, ""},
        {"options without an origin", "OPTIONS /api/v1/status HTTP/1.1\r\nHost: x\r\n\r\n",
         ParseStatus::Complete, Rejection::None, whole, ""},
        {"post without a length has no body", postHead + "ci=1", ParseStatus::Complete, Rejection::None,
         postHead.size(), ""},
        {"a decoded path", "DELETE /api%2Fv1/cards HTTP/1.1\r\n\r\n", ParseStatus::Complete, Rejection::None,
         whole, ""},
        {"an absolute target", "PUT http://192.0.2.1:4444/api/v1/cards HTTP/1.1\r\n\r\n",
         ParseStatus::Complete, Rejection::None, whole, ""},
        {"length over the body limit", tooLong + "{}", ParseStatus::Rejected, Rejection::BodyTooLarge,
         tooLong.size(), ""},
        {"a length that is not a number", badLength + "{}", ParseStatus::Rejected,
         Rejection::InvalidContentLength, badLength.size(), ""},
        {"header line over the limit", longHead + "\r\n", ParseStatus::Rejected, Rejection::HeaderLineTooLong,
         longHead.size() - 2, ""},
        {"more header lines than the limit", "GET /api/v1/status HTTP/1.1\r\n" + manyLines + "\r\n",
         ParseStatus::Rejected, Rejection::HeadTooLarge, 29 + 100 * 4 + 4, ""},
        {"head over its limit", "GET /api/v1/status HTTP/1.1\r\n" + bigHead + "\r\n", ParseStatus::Rejected,
         Rejection::HeadTooLarge, 64 * 1024 + 1, ""},
        {"another scheme", bearer, ParseStatus::Rejected, Rejection::UnsupportedAuthorization, bearer.size(),
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const test::ParsedRequest parsed = parseWhole(c.raw, {}, underApi);
        EXPECT_EQ(parsed.status, c.status);
        EXPECT_EQ(parsed.rejection, c.rejection);
        EXPECT_EQ(parsed.consumed, c.consumed == whole ? c.raw.size() : c.consumed);
        EXPECT_EQ(parsed.request.formText, c.body);
        // The same bytes for a plain document are dropped or read to the end, as before.
        std::string plain = c.raw;
        plain.replace(plain.find("api"), 3, "xyz");
        const test::ParsedRequest older = parseWhole(plain, {}, underApi);
        EXPECT_TRUE(older.status == ParseStatus::Dropped ||
                    (older.status == ParseStatus::Complete && plain.starts_with("POST") &&
                     !older.request.contentLength))
            << describe(older);
        EXPECT_EQ(older.rejection, Rejection::None);
    }
    const test::ParsedRequest put = parseWhole(putHead + "{}", {}, underApi);
    EXPECT_EQ(put.request.command, "PUT");
    EXPECT_EQ(put.request.document, "/api/v1/cards");
    EXPECT_EQ(parseWhole("patch /api/v1/cards HTTP/1.1\r\n\r\n", {}, underApi).request.command, "PATCH");

    // Near misses: another letter case, a path beside the API's, a request line over the limit
    // (its document is not known before its end) and a parser told of no answered documents.
    EXPECT_EQ(parseWhole("PUT /API/v1/cards HTTP/1.1\r\n\r\n", {}, underApi).reason,
              DropReason::UnsupportedMethod);
    EXPECT_EQ(parseWhole("PUT /api/v1x HTTP/1.1\r\n\r\n", {}, underApi).reason,
              DropReason::UnsupportedMethod);
    EXPECT_EQ(parseWhole("GET /api/v1/" + std::string(16400, 'a') + " HTTP/1.1\r\n\r\n", {}, underApi).reason,
              DropReason::LineTooLong);
    EXPECT_EQ(parseWhole("PUT /api/v1/cards HTTP/1.1\r\n\r\n").reason, DropReason::UnsupportedMethod);

    // Paused at the head, the body's limit and the scheme are decided once the head is admitted.
    RequestParser paused(RequestLimits{}, true, underApi);
    ASSERT_EQ(paused.feed(tooLong).status, ParseStatus::HeadComplete);
    EXPECT_EQ(paused.continueAfterHead(), ParseStatus::Rejected);
    EXPECT_EQ(paused.rejection(), Rejection::BodyTooLarge);
    paused.reset();
    ASSERT_EQ(paused.feed(bearer).status, ParseStatus::HeadComplete);
    EXPECT_EQ(paused.continueAfterHead(), ParseStatus::Rejected);
    EXPECT_EQ(paused.rejection(), Rejection::UnsupportedAuthorization);
    paused.reset();
    ASSERT_EQ(paused.feed(postHead).status, ParseStatus::HeadComplete);
    EXPECT_EQ(paused.continueAfterHead(), ParseStatus::Complete);
}

// Without a check at the head the request is dropped there; paused at the head, it is marked, so
// the access check can refuse it as a wrong login. Either way no byte of the body is read.
TEST(RequestParser, AnUnsupportedSchemeStopsBeforeTheBodyIsRead) {
    const std::string head = "POST / HTTP/1.1\r\nAuthorization: Bearer x\r\nContent-Length: 5\r\n\r\n";
    for (const bool pause : {false, true}) {
        SCOPED_TRACE(pause);
        RequestParser parser(RequestLimits{}, pause);
        const FeedResult result = parser.feed(head + "abcde");
        EXPECT_EQ(result.status, pause ? ParseStatus::HeadComplete : ParseStatus::Dropped);
        EXPECT_EQ(result.consumed, head.size());
        EXPECT_TRUE(parser.request().unsupportedAuthorization);
        if (pause) {
            // Admitted because no login is asked for, it is still never served.
            EXPECT_EQ(parser.continueAfterHead(), ParseStatus::Dropped);
            EXPECT_EQ(parser.dropReason(), DropReason::UnsupportedAuthorization);
        }
    }
    RequestParser basic(RequestLimits{}, true);
    ASSERT_EQ(basic.feed("GET / HTTP/1.1\r\nAuthorization: Basic YTpi\r\n\r\n").status,
              ParseStatus::HeadComplete);
    EXPECT_FALSE(basic.request().unsupportedAuthorization);
}

}  // namespace
}  // namespace roomcard
