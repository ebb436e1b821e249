#include "service/http/response_writer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace roomcard {
namespace {

struct WriterCase {
    const char* name;
    std::function<void(HttpResponse&)> fill;
    // A std::string rather than a char pointer, because a body may hold a zero byte. That row
    // passes an explicit length of 6, where the plain literal would end after four bytes.
    std::string bytes;
};

TEST(ResponseWriter, WritesExactlyTheseBytes) {
    const WriterCase cases[] = {
        {"empty response", [](HttpResponse&) {},
         "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: text/html\r\nServer: Indy/9.0.18\r\n\r\n"},
        {"body",
         [](HttpResponse& r) {
             // Split because a hex escape swallows the hex digits after it, here 4 and 2. The body
             // is 02, four characters and 03, hence Content-Length 6.
             r.bodyText =
                 "\x02"
                 "42OK\x03";
         },
         "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: text/html\r\nContent-Length: 6\r\n"
         "Server: Indy/9.0.18\r\n\r\n\x02"
         "42OK\x03"},
        {"page with reset session cookie",
         [](HttpResponse& r) {
             r.bodyText = "abc";
             r.resetSessionCookie();
         },
         "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: text/html\r\nContent-Length: 3\r\n"
         "Server: Indy/9.0.18\r\nSet-Cookie: \r\n\r\nabc"},
        {"error",
         [](HttpResponse& r) {
             r.statusCode = 500;
             r.statusText = "Internal Server Error";
             r.bodyText = "COM2 not available";
         },
         "HTTP/1.1 500 Internal Server Error\r\nConnection: close\r\nContent-Type: text/html\r\n"
         "Content-Length: 18\r\nServer: Indy/9.0.18\r\n\r\nCOM2 not available"},
        {"body bytes unchanged, zero byte included",
         [](HttpResponse& r) { r.bodyText = std::string("\xA6\xC7\r\n\0x", 6); },
         "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: text/html\r\nContent-Length: 6\r\n"
         "Server: Indy/9.0.18\r\n\r\n" +
             std::string("\xA6\xC7\r\n\0x", 6)},
        {"cookies in list order, the session cookie replaced at the end",
         [](HttpResponse& r) {
             // The old entry's name differs in case from IDHTTPSESSIONID and is still removed, so
             // names are compared without regard to case.
             r.cookies = {{"idHttpSessionId", "old"}, {"lang", "zh"}};
             r.resetSessionCookie();
         },
         "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: text/html\r\nServer: Indy/9.0.18\r\n"
         "Set-Cookie: lang=zh\r\nSet-Cookie: \r\n\r\n"},
        {"extra headers after Server and before the cookies, in their order",
         [](HttpResponse& r) {
             r.statusCode = 401;
             r.statusText = "Unauthorized";
             r.extraHeaders = {{"WWW-Authenticate", "Basic realm=\"RoomCard Bridge\""},
                               {"Retry-After", "60"}};
             r.resetSessionCookie();
         },
         "HTTP/1.1 401 Unauthorized\r\nConnection: close\r\nContent-Type: text/html\r\n"
         "Server: Indy/9.0.18\r\n"
         "WWW-Authenticate: Basic realm=\"RoomCard Bridge\"\r\nRetry-After: 60\r\nSet-Cookie: \r\n\r\n"},
        {"cross-origin lines last, after every line of the route",
         [](HttpResponse& r) {
             r.bodyText = "abc";
             r.extraHeaders = {{"X-Request-Id", "r1"}};
             r.crossOriginHeaders = {{"Access-Control-Allow-Origin", "https://pms.example.com"},
                                     {"Vary", "Origin"}};
             // Called after both header lists are set, yet its line is written between them: a
             // line's place depends on its list, not on the order of calls.
             r.resetSessionCookie();
         },
         "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: text/html\r\nContent-Length: 3\r\n"
         "Server: Indy/9.0.18\r\nX-Request-Id: r1\r\nSet-Cookie: \r\n"
         "Access-Control-Allow-Origin: https://pms.example.com\r\nVary: Origin\r\n\r\nabc"},
        {"no content type line for an answer without a body",
         [](HttpResponse& r) {
             r.statusCode = 204;
             r.statusText = "No Content";
             // The default is text/html, so it must be cleared to drop the line. With no body and
             // contentLength unset, no Content-Length line appears either.
             r.contentType.clear();
         },
         "HTTP/1.1 204 No Content\r\nConnection: close\r\nServer: Indy/9.0.18\r\n\r\n"},
        {"length set by the handler is kept", [](HttpResponse& r) { r.contentLength = 0; },
         "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: text/html\r\nContent-Length: 0\r\n"
         "Server: Indy/9.0.18\r\n\r\n"},
    };
    for (const WriterCase& c : cases) {
        SCOPED_TRACE(c.name);
        HttpResponse response;
        c.fill(response);
        EXPECT_EQ(renderResponse(response), c.bytes);
        EXPECT_TRUE(response.headerWritten);
    }
}

TEST(ResponseWriter, ResetSessionCookieTwiceLeavesOneLine) {
    HttpResponse response;
    response.resetSessionCookie();
    response.resetSessionCookie();
    ASSERT_EQ(response.cookies.size(), 1u);
    EXPECT_EQ(response.cookies[0].name, "IDHTTPSESSIONID");
    // The name serves to find the entry again; the empty text is what renders as a bare Set-Cookie
    // line.
    EXPECT_EQ(response.cookies[0].text(), "");
}

}  // namespace
}  // namespace roomcard
