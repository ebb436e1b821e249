#include "service/request_trace.h"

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

}  // namespace
}  // namespace roomcard
