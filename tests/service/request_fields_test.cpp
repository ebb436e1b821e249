#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "service/http/base64_decoding.h"
#include "service/http/document_path.h"
#include "service/http/url_decoding.h"
#include "tests/service/parsed_request.h"

namespace roomcard {
namespace {

using test::parseWhole;

struct DocumentCase {
    std::string target;
    std::string document;
};

TEST(DocumentDerivation, FollowsTheTargetRules) {
    const DocumentCase cases[] = {
        {"/index%2Ehtml", "/index.html"},
        {"\\ROOMCARD?ci=1", "/ROOMCARD"},
        {"\\a\\b", "/a/b"},
        {"http://192.0.2.1:4444/ROOMCARD?ci=1", "/ROOMCARD"},
        {"http://host", "/"},
        {"http://host/a/b#frag", "/a/b"},
        {"http://host/a#b/c", "/a#b/c"},
        {"http:\\\\host\\ROOMCARD", "/ROOMCARD"},
        {"*", "*"},
        {"/a+b", "/a+b"},
        {"/a#b", "/a#b"},
        {"/a%3Db=c%20d#x", "/a=b=c%20d"},
        {"/a%00b%zz%4", "/ab\x04"},
        {"/%C5%AA", "/\xC5\xAA"},
        // The second byte of a Big5 character (0x5C here) is no backslash.
        {"/\xB3\x5C\\x", "/\xB3\x5C/x"},
        {"/ROOMCARD?u=http://x/y", "/ROOMCARD"},
        {"", ""},
    };
    for (const DocumentCase& c : cases) {
        SCOPED_TRACE(c.target);
        const test::ParsedRequest parsed = parseWhole("GET " + c.target + " HTTP/1.1\r\n\r\n");
        ASSERT_EQ(parsed.status, ParseStatus::Complete);
        EXPECT_EQ(parsed.request.document, c.document);
    }
}

TEST(DocumentDerivation, AbsoluteTargetNamesTheHostWhenNoHeaderDoes) {
    // The host is taken from the target together with its port. The next check shows that a Host
    // header wins over it.
    EXPECT_EQ(parseWhole("GET http://desk.test:4444/ROOMCARD HTTP/1.1\r\n\r\n").request.host,
              "desk.test:4444");
    EXPECT_EQ(parseWhole("GET http://desk.test:4444/ROOMCARD HTTP/1.1\r\nHost: h\r\n\r\n").request.host, "h");
    EXPECT_EQ(deriveDocument("/ROOMCARD").hostInTarget, "");
}

struct ParamTextCase {
    std::string text;
    std::vector<std::string> items;
};

TEST(ParamDecoding, SplitsAtAmpersandsAndDecodes) {
    // The text is split before it is decoded, so "%26=%3D" stays one item, "&==". A "%" takes the
    // two characters after it even if they are no hex digits: "%4z1" loses "%4z" and leaves "1",
    // and "%%41" loses "%%4" and leaves "1". Empty items count, so "&&" gives three, but an empty
    // text gives none.
    const ParamTextCase cases[] = {
        {"a+b=c%20d&x", {"a b=c d", "x"}},
        {"ci=1&", {"ci=1", ""}},
        {"&&", {"", "", ""}},
        {"", {}},
        {"%41", {"A"}},
        {"%00", {""}},
        {"%zz", {""}},
        {"%", {""}},
        {"%4", {"\x04"}},
        {"%4z1", {"1"}},
        {"%%41", {"1"}},
        {"%2B+", {"+ "}},
        {"%ff%A5%5B", {"\xFF\xA5\x5B"}},
        {"%26=%3D", {"&=="}},
    };
    for (const ParamTextCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(decodeParamText(c.text), c.items);
    }
}

// The raw items are what the decoded ones came from, one for one, so that a rule on the raw text
// judges the very item whose value it refuses.
TEST(ParamDecoding, RawItemsAreTheDecodedOnesAsReceived) {
    for (const char* text : {"a+b=c%20d&x", "ci=1&", "&&", "", "%26=%3D&ro%zzomno=01%001", "%"}) {
        SCOPED_TRACE(text);
        const std::vector<std::string> raw = splitParamText(text);
        std::vector<std::string> decoded;
        for (const std::string& item : raw) {
            decoded.push_back(decodeParamItem(item));
        }
        EXPECT_EQ(decoded, decodeParamText(text));
    }
    EXPECT_EQ(splitParamText("a+b=%41&&c"), (std::vector<std::string>{"a+b=%41", "", "c"}));
}

TEST(ParamDecoding, AnEscapeThatDecodingWouldDropOrShortenIsUnsafe) {
    const std::pair<const char*, bool> cases[] = {
        {"01%001", true},     {"%00", true},    {"%zz", true},   {"%4z1", true},  {"%", true},
        {"01%4", true},       {"%%41", true},   {"a%0", true},   {"0101", false}, {"", false},
        {"%01%7e%FF", false}, {"50%25", false}, {"%2B+", false},
    };
    for (const auto& [text, unsafe] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(holdsUnsafeEscape(text), unsafe);
    }
}

TEST(ParamDecoding, PercentDecodingLeavesPlusAlone) {
    // Turning "+" into a blank belongs to decodeParamText() alone; here only "%2b" changes, and it
    // becomes a plus.
    EXPECT_EQ(percentDecode("a+b%2b"), "a+b+");
}

struct ParamsCase {
    const char* name;
    std::string raw;
    std::string unparsed;
    std::vector<std::string> params;
};

TEST(RequestParams, BodyFirstAndFormByMediaTypeAlone) {
    // `unparsed` joins body and query with "&" whatever the media type, while `params` takes in
    // the body only for a form. With the body "ci=1" and the query "co=2", a form gives both items
    // and JSON only "co=2". The type is compared without regard to case and only up to the
    // semicolon, so a charset or a blank before it does no harm, but one extra letter does.
    const ParamsCase cases[] = {
        {"form post, any letter case",
         "POST /ROOMCARD?co=2 HTTP/1.1\r\nContent-Type: APPLICATION/x-www-form-urlencoded\r\nContent-Length: "
         "4\r\n\r\n"
         "ci=1",
         "ci=1&co=2",
         {"ci=1", "co=2"}},
        {"form post with charset",
         "POST /ROOMCARD?co=2 HTTP/1.1\r\nContent-Type: application/x-www-form-urlencoded; charset=utf-8\r\n"
         "Content-Length: 4\r\n\r\nci=1",
         "ci=1&co=2",
         {"ci=1", "co=2"}},
        {"form post, capitals and a blank before the parameter",
         "POST /ROOMCARD?co=2 HTTP/1.1\r\nContent-Type: Application/X-WWW-Form-Urlencoded ;CHARSET=UTF-8\r\n"
         "Content-Length: 4\r\n\r\nci=1",
         "ci=1&co=2",
         {"ci=1", "co=2"}},
        {"a longer media type is no form",
         "POST /ROOMCARD?co=2 HTTP/1.1\r\nContent-Type: application/x-www-form-urlencodedx; charset=utf-8\r\n"
         "Content-Length: 4\r\n\r\nci=1",
         "ci=1&co=2",
         {"co=2"}},
        {"json body is no form",
         "POST /ROOMCARD?co=2 HTTP/1.1\r\nContent-Type: application/json\r\nContent-Length: 4\r\n\r\nci=1",
         "ci=1&co=2",
         {"co=2"}},
        {"form body without query",
         "POST /ROOMCARD HTTP/1.1\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: "
         "4\r\n\r\nci=1",
         "ci=1",
         {"ci=1"}},
        {"no query, no body", "GET /ROOMCARD HTTP/1.1\r\n\r\n", "", {}},
        {"empty query", "GET /ROOMCARD? HTTP/1.1\r\n\r\n", "", {}},
        {"query after second question mark", "GET /a?b=1?c=2 HTTP/1.1\r\n\r\n", "b=1?c=2", {"b=1?c=2"}},
        {"trailing ampersand", "GET /ROOMCARD?ci=1& HTTP/1.1\r\n\r\n", "ci=1&", {"ci=1", ""}},
    };
    for (const ParamsCase& c : cases) {
        SCOPED_TRACE(c.name);
        const test::ParsedRequest parsed = parseWhole(c.raw);
        ASSERT_EQ(parsed.status, ParseStatus::Complete);
        EXPECT_EQ(parsed.request.unparsedParams, c.unparsed);
        EXPECT_EQ(parsed.request.params, c.params);
    }
}

TEST(RequestParams, QueryTextStaysAsReceived) {
    const test::ParsedRequest parsed = parseWhole("GET /x?a+b=c%20d HTTP/1.1\r\n\r\n");
    // The raw query and the decoded parameters are kept side by side: "+" and "%20" survive here
    // and become blanks in `params`.
    EXPECT_EQ(parsed.request.queryText, "a+b=c%20d");
    EXPECT_EQ(parsed.request.params, std::vector<std::string>{"a b=c d"});
}

struct CredentialsCase {
    const char* header;
    const char* user;
    const char* password;
};

TEST(RequestCredentials, BasicIsDecodedAndSplitAtTheFirstColon) {
    // Only the first colon separates, so a password may contain colons itself. Without a colon the
    // whole text is the user name and the password is empty. The scheme matches in any letter
    // case, with several blanks after it, and a missing value gives two empty fields rather than a
    // rejected request.
    const CredentialsCase cases[] = {
        {"Basic dXNlcjpwYXNzOndvcmQ=", "user", "pass:word"},
        {"bAsIc   dXNlcjpwYXNzOndvcmQ=", "user", "pass:word"},
        {"Basic dXNlcg==", "user", ""},
        {"Basic", "", ""},
        {"", "", ""},
    };
    for (const CredentialsCase& c : cases) {
        SCOPED_TRACE(c.header);
        const test::ParsedRequest parsed =
            parseWhole(std::string("GET / HTTP/1.1\r\nAuthorization: ") + c.header + "\r\n\r\n");
        ASSERT_EQ(parsed.status, ParseStatus::Complete);
        EXPECT_EQ(parsed.request.authUsername, c.user);
        EXPECT_EQ(parsed.request.authPassword, c.password);
    }
}

TEST(Base64, DecodesGroupsAndSkipsForeignCharacters) {
    EXPECT_EQ(decodeBase64("QWxhZGRpbjpvcGVuIHNlc2FtZQ=="), "Aladdin:open sesame");
    // The line break inside the text is skipped and does not disturb the grouping: eight letters
    // still give six bytes.
    EXPECT_EQ(decodeBase64("QWxh\r\nZGRp"), "Aladdi");
    // Missing padding is accepted; two characters are enough for one byte.
    EXPECT_EQ(decodeBase64("YQ"), "a");
    EXPECT_EQ(decodeBase64("+/+/"), "\xFB\xFF\xBF");
    EXPECT_EQ(decodeBase64(""), "");
}

TEST(RequestCookies, EveryCookieHeaderIsSplitAtSemicolons) {
    const test::ParsedRequest parsed =
        parseWhole("GET / HTTP/1.1\r\nCookie: a=1; b=2;\r\nX: y\r\ncookie: IDHTTPSESSIONID=abc\r\n\r\n");
    // Cookies from all the headers end up in one list in the order received, and the header name
    // matches in any letter case. The blank after a semicolon is removed, and the semicolon at the
    // end of "b=2;" adds no empty cookie, unlike a trailing "&" in the parameters.
    EXPECT_EQ(parsed.request.cookies, (std::vector<std::string>{"a=1", "b=2", "IDHTTPSESSIONID=abc"}));
}

}  // namespace
}  // namespace roomcard
