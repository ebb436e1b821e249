#include "service/http/request_trace.h"

#include <gtest/gtest.h>

#include "tests/service/parsed_request.h"

namespace roomcard {
namespace {

std::array<std::string, 4> traceOf(const std::string& raw, const char* remoteIp = "192.0.2.10") {
    test::ParsedRequest parsed = test::parseWhole(raw);
    EXPECT_EQ(parsed.status, ParseStatus::Complete);
    parsed.request.remoteIp = remoteIp;
    return requestTraceTexts(parsed.request);
}

TEST(RequestTrace, TracesTheRoomCardRequestExactly) {
    const auto trace =
        traceOf("GET /ROOMCARD?ci=0000000001&co=0000000002&roomno=0101&beep=1 HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(trace[0],
              "RawHTTPCommand: GET /ROOMCARD?ci=0000000001&co=0000000002&roomno=0101&beep=1 HTTP/1.1");
    EXPECT_EQ(trace[1], "UnparsedParams: ci=0000000001&co=0000000002&roomno=0101&beep=1");
    EXPECT_EQ(trace[2], "Command: GET,  Document: /ROOMCARD,  RemoteIP: 192.0.2.10");
    EXPECT_EQ(trace[3], "Params: p0: ci=0000000001,p1: co=0000000002,p2: roomno=0101,p3: beep=1,");
}

TEST(RequestTrace, EdgeCases) {
    struct Case {
        std::string raw;
        std::array<std::string, 4> trace;
    };
    const Case cases[] = {
        {"get /index.html HTTP/1.1\r\n\r\n",
         {"RawHTTPCommand: get /index.html HTTP/1.1",
          "UnparsedParams: ", "Command: GET,  Document: /index.html,  RemoteIP: 192.0.2.10", "Params: "}},
        {"GET /ROOMCARD?ci=1& HTTP/1.1\r\n\r\n",
         {"RawHTTPCommand: GET /ROOMCARD?ci=1& HTTP/1.1", "UnparsedParams: ci=1&",
          "Command: GET,  Document: /ROOMCARD,  RemoteIP: 192.0.2.10", "Params: p0: ci=1,p1: ,"}},
        {"GET /index.html\r\n\r\n",
         {"RawHTTPCommand: GET /index.html",
          "UnparsedParams: ", "Command: GET,  Document: ,  RemoteIP: 192.0.2.10", "Params: "}},
        {"POST /a?co=2 HTTP/1.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
         "Authorization: Basic dXNlcjpzZWNyZXQ=\r\nContent-Length: 4\r\n\r\nci=1",
         {"RawHTTPCommand: POST /a?co=2 HTTP/1.1", "UnparsedParams: ci=1&co=2",
          "Command: POST,  Document: /a,  RemoteIP: 192.0.2.10", "Params: p0: ci=1,p1: co=2,"}},
        // Indexes of two digits.
        {"GET /x?a&b&c&d&e&f&g&h&i&j&k HTTP/1.1\r\n\r\n",
         {"RawHTTPCommand: GET /x?a&b&c&d&e&f&g&h&i&j&k HTTP/1.1", "UnparsedParams: a&b&c&d&e&f&g&h&i&j&k",
          "Command: GET,  Document: /x,  RemoteIP: 192.0.2.10",
          "Params: p0: a,p1: b,p2: c,p3: d,p4: e,p5: f,p6: g,p7: h,p8: i,p9: j,p10: k,"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(traceOf(c.raw), c.trace);
    }
}

TEST(RequestTrace, NeverShowsCredentials) {
    // The credentials decode to user "front" and password "s3cret"; neither may reach the log.
    const auto trace = traceOf("GET /x HTTP/1.1\r\nAuthorization: Basic ZnJvbnQ6czNjcmV0\r\n\r\n");
    for (const std::string& line : trace) {
        EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
        EXPECT_EQ(line.find("ZnJvbnQ6czNjcmV0"), std::string::npos) << line;
    }
}

// The trace goes to the window, standard output and whoever reads them; a password written into
// an absolute target must not.
TEST(RequestTrace, APasswordInAnAbsoluteTargetIsHidden) {
    const std::pair<const char*, const char*> cases[] = {
        {"GET http://user:secret@host/x HTTP/1.1", "GET http://user:***@host/x HTTP/1.1"},
        {"GET http://user:secret@192.0.2.1:4444/ROOMCARD?ci=1 HTTP/1.1",
         "GET http://user:***@192.0.2.1:4444/ROOMCARD?ci=1 HTTP/1.1"},
        {"GET http://user:se:cr@et@host HTTP/1.1", "GET http://user:***@host HTTP/1.1"},
        {"GET http:\\\\user:secret@host\\x HTTP/1.1", "GET http:\\\\user:***@host\\x HTTP/1.1"},
        {"GET http://user:secret@host/x", "GET http://user:***@host/x"},
        {"POST  http://user:secret@host/x  HTTP/1.0", "POST  http://user:***@host/x  HTTP/1.0"},
        // No password, or none in the authority: the line stays as received.
        {"GET http://user@host/x HTTP/1.1", "GET http://user@host/x HTTP/1.1"},
        {"GET http://user:@host/x HTTP/1.1", "GET http://user:@host/x HTTP/1.1"},
        {"GET http://host:4444/a:b@c HTTP/1.1", "GET http://host:4444/a:b@c HTTP/1.1"},
        {"GET /go?to=http://u:p@h/ HTTP/1.1", "GET /go?to=http://u:p@h/ HTTP/1.1"},
        {"GET /a:b@c HTTP/1.1", "GET /a:b@c HTTP/1.1"},
        {"GET", "GET"},
    };
    for (const auto& [line, shown] : cases) {
        SCOPED_TRACE(line);
        HttpRequest request;
        request.rawHttpCommand = line;
        EXPECT_EQ(requestTraceTexts(request)[0], std::string("RawHTTPCommand: ") + shown);
    }
    const auto trace = traceOf("GET http://front:s3cret@192.0.2.1/index.html HTTP/1.1\r\n\r\n");
    for (const std::string& text : trace) {
        EXPECT_EQ(text.find("s3cret"), std::string::npos) << text;
    }
}

TEST(RequestTrace, LongTextsAreCutWithTheCountOfBytesLeftOut) {
    // "RawHTTPCommand: " is 16 bytes, so a command of n bytes makes a text of 16 + n.
    const std::string big5Pair = "\xA5\x5B";  // one double-byte character
    struct Case {
        const char* name;
        std::string rawCommand;
        std::string expected;
    };
    const std::string fill(4096 - 16, 'a');
    const Case cases[] = {
        {"at the limit", fill, "RawHTTPCommand: " + fill},
        {"one over", fill + "b", "RawHTTPCommand: " + fill + traceCutMarker(1)},
        {"a megabyte over", fill + std::string(1 << 20, 'b'),
         "RawHTTPCommand: " + fill + traceCutMarker(1 << 20)},
        {"a character across the limit goes whole", fill.substr(1) + big5Pair + "c",
         "RawHTTPCommand: " + fill.substr(1) + traceCutMarker(3)},
        {"a character ending at the limit stays", fill.substr(2) + big5Pair + "c",
         "RawHTTPCommand: " + fill.substr(2) + big5Pair + traceCutMarker(1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpRequest request;
        request.rawHttpCommand = c.rawCommand;
        EXPECT_EQ(requestTraceTexts(request)[0], c.expected);
    }
    EXPECT_EQ(traceCutMarker(12), "... [12 bytes left out]");
}

TEST(RequestTrace, EveryTextOfAHugeRequestIsCut) {
    HttpRequest request;
    request.rawHttpCommand = "GET / HTTP/1.1";
    request.command = "GET";
    request.document = std::string(9000, 'd');
    request.remoteIp = "192.0.2.10";
    request.unparsedParams = std::string(1 << 20, 'u');
    std::string fullParams = "Params: ";
    for (int i = 0; i < 100000; ++i) {
        request.params.push_back("k=" + std::to_string(i));
        fullParams += "p" + std::to_string(i) + ": k=" + std::to_string(i) + ",";
    }
    const std::string fullCommand =
        "Command: GET,  Document: " + request.document + ",  RemoteIP: 192.0.2.10";
    const auto cutAtLimit = [](const std::string& full) {
        return full.substr(0, traceTextLimit) + traceCutMarker(full.size() - traceTextLimit);
    };
    const auto trace = requestTraceTexts(request);
    EXPECT_EQ(trace[0], "RawHTTPCommand: GET / HTTP/1.1");
    EXPECT_EQ(trace[1], cutAtLimit("UnparsedParams: " + request.unparsedParams));
    EXPECT_EQ(trace[2], cutAtLimit(fullCommand));
    EXPECT_EQ(trace[3], cutAtLimit(fullParams));
}

}  // namespace
}  // namespace roomcard
