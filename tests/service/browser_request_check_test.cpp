/*
 * Pins how requests from web pages are told apart from those of plain programs, and what bytes
 * each kind gets back. The first tests cover the parsers of the two lists an operator writes,
 * allowed origins and allowed host names. The middle ones call decide() on hand-made requests and
 * compare verdicts, with the computer's names supplied by a callback so that results don't depend
 * on the machine running them. The later ones go through serve() by way of ServeFixture, which
 * renders the whole response, counts route calls and keeps log lines. Only the last test asks the
 * real machine for its names.
 */
#include "service/browser/browser_request_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/monotonic_clock.h"
#include "service/access/allowed_host_names.h"
#include "service/access/client_allow_list.h"
#include "service/access/web_origins.h"
#include "service/browser/local_machine.h"
#include "service/http/response_writer.h"

namespace roomcard {
namespace {

// Scheme and host are lowered, one closing slash is dropped, and a port is dropped only when it is
// the default of its own scheme. So port 443 goes under https but stays under http, and 0080 is
// read as the number 80 before that comparison. Commas, spaces and tabs separate entries, a
// repeated entry is kept once at its first place, and blank text gives an empty list instead of an
// error.
TEST(WebOrigins, StoresOriginsInTheFormBrowsersSend) {
    const struct {
        const char* written;
        const char* stored;
    } cases[] = {
        {"https://pms.example.com", "https://pms.example.com"},
        {"HTTPS://PMS.Example.COM/", "https://pms.example.com"},
        {"http://localhost:8080", "http://localhost:8080"},
        {"http://desk:80", "http://desk"},
        {"https://desk:443", "https://desk"},
        {"http://desk:443", "http://desk:443"},
        {"http://192.168.10.5:0080", "http://192.168.10.5"},
        {"http://[::1]:8080", "http://[::1]:8080"},
        {"https://xn--bcher-kva.example", "https://xn--bcher-kva.example"},
        {"http://127.0.0.1:8080, https://pms.example.com  http://127.0.0.1:8080",
         "http://127.0.0.1:8080 https://pms.example.com"},
        {"", ""},
        {" \t ", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        const AllowedOrigins list = AllowedOrigins::parse(c.written);
        EXPECT_EQ(list.text(), c.stored);
        // Parsing the stored text again must give the same text, so a list can be saved in its
        // normal form and reloaded without drifting.
        EXPECT_EQ(AllowedOrigins::parse(list.text()).text(), c.stored);
    }
}

// A browser's Origin is a scheme, a host and perhaps a port, so anything beyond that is refused
// instead of being trimmed to fit. One closing slash is accepted in the test above, while two are
// refused here.
TEST(WebOrigins, RefusesWhatIsNoOrigin) {
    // The port cases sit on the edges: 0 and 65536 lie just outside 1 to 65535, and a colon with
    // nothing after it is refused too. A host made of numbers must be a full dotted address, so
    // three parts or a part of 256 fail. The last entry pairs a good origin with a bad one: a
    // single bad entry fails the whole list.
    const char* cases[] = {
        "null",
        "NULL",
        "*",
        "https://*.example.com",
        "pms.example.com",
        "ftp://pms.example.com",
        "file:///C:/desk.html",
        "https://",
        "https://:8080",
        "https://pms.example.com/desk",
        "https://pms.example.com//",
        "https://pms.example.com?x=1",
        "https://pms.example.com#top",
        "https://user@pms.example.com",
        "https://pms.example.com:0",
        "https://pms.example.com:65536",
        "https://pms.example.com:8a",
        "https://pms.example.com:",
        "https://pms..example.com",
        "https://-pms.example.com",
        "https://pms_desk.example.com",
        "http://256.1.1.1",
        "http://1.2.3",
        "https://b\xC3\xBC"
        "cher.example",
        "https://pms.example.com https://ok.example.com:99999",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        EXPECT_THROW(AllowedOrigins::parse(text), std::invalid_argument);
    }
}

TEST(WebOrigins, NamesTheBadEntry) {
    // The exception is caught by hand because its text matters here: it has to quote the offending
    // entry, not the good one before it. FAIL() is reached only if parse() returns normally.
    try {
        AllowedOrigins::parse("https://ok.example.com null");
        FAIL() << "null was listed";
    } catch (const std::invalid_argument& e) {
        EXPECT_EQ(
            std::string(e.what()),
            "\"null\" is not a web origin (\"null\" is what sandboxed pages and local files send, so it is "
            "never allowed)");
    }
}

/// A computer named "Desk-07" in the domain hotel.lan, with one network address, 192.168.10.5.
LocalMachineNames deskNames() {
    // Addresses are numbers with the first part in the highest byte: C0 A8 0A 05 reads as 192,
    // 168, 10, 5, and 7F 00 00 01 is loopback. The mixed-case names let the cases below show that
    // hosts are matched without regard to letter case.
    return {{0x7F000001, 0xC0A80A05}, "Desk-07", "Desk-07.hotel.lan"};
}

/// A request as the parser gives it: `host` also as its Host header, none when empty.
HttpRequest browserRequest(std::string command, std::string host, std::vector<HttpHeader> headers) {
    // The remote address is loopback in each request built here, so differences between verdicts
    // come from the headers and the host, not from the client's address.
    HttpRequest request;
    request.command = std::move(command);
    request.document = "/ROOMCARD";
    request.remoteIp = "127.0.0.1";
    // An empty host adds no header at all, which is different from a Host header with an empty
    // value. The header takes a copy of the string, so this has to come before the move below,
    // which leaves `host` unspecified.
    if (!host.empty()) {
        request.headers.push_back({"Host", host});
    }
    request.host = std::move(host);
    // The caller's headers follow Host in the order given. They are added as they stand, so a test
    // can use odd letter case or values that no browser would send.
    request.headers.insert(request.headers.end(), headers.begin(), headers.end());
    return request;
}

// `name` goes into the failure trace, since a verdict alone wouldn't tell which row of a long
// table failed.
struct DecideCase {
    const char* name;
    HttpRequest request;
    BrowserVerdict verdict;
};

// The rows also fix the order of the questions. The host comes first: a foreign host is refused
// even with a listed Origin. Then an Origin that is present decides, and a listed one passes
// although Sec-Fetch-Site says cross-site. Without an Origin, cross-site and same-site are
// refused, while same-origin and none pass.
TEST(BrowserRequestCheck, DecidesByTheHeadersBrowsersSetThemselves) {
    // Two origins are listed because a listed origin also lends its host name: a request to that
    // host passes as one of the service's own names. The last argument receives log lines, which
    // these cases ignore.
    const BrowserRequestCheck check(AllowedOrigins::parse("https://pms.example.com http://localhost:8080"),
                                    AllowedHostNames(), deskNames, [](const std::string&) {});
    const HttpHeader listed{"Origin", "https://pms.example.com"};
    const HttpHeader cors{"Sec-Fetch-Mode", "cors"};
    // Origin is compared exactly, so capitals or a closing slash make it unlisted although parse()
    // would accept both in the configured list. Header names and the Sec-Fetch-Site value are
    // matched without regard to case. An OPTIONS request counts as a preflight only once its
    // origin is found on the list; otherwise it gets the same verdict as an unlisted page's fetch.
    const DecideCase cases[] = {
        {"a front-desk server or script sends none of them", browserRequest("GET", "", {}),
         BrowserVerdict::Passed},
        {"a script with an arbitrary Host and no fetch metadata", browserRequest("POST", "evil.example", {}),
         BrowserVerdict::ForeignHost},
        {"listed page's fetch",
         browserRequest("POST", "127.0.0.1:4444", {listed, cors, {"Sec-Fetch-Site", "cross-site"}}),
         BrowserVerdict::Passed},
        {"listed page's preflight", browserRequest("OPTIONS", "localhost:4444", {listed, cors}),
         BrowserVerdict::Preflight},
        {"same-site page of a listed origin",
         browserRequest("GET", "localhost:4444",
                        {{"Origin", "http://localhost:8080"}, {"Sec-Fetch-Site", "same-site"}}),
         BrowserVerdict::Passed},
        {"unlisted page's fetch",
         browserRequest("POST", "127.0.0.1:4444", {{"Origin", "https://evil.example"}, cors}),
         BrowserVerdict::UnlistedOrigin},
        {"unlisted page's preflight",
         browserRequest("OPTIONS", "127.0.0.1:4444", {{"Origin", "https://evil.example"}}),
         BrowserVerdict::UnlistedOrigin},
        {"origin compared byte for byte", browserRequest("POST", "", {{"Origin", "https://PMS.example.com"}}),
         BrowserVerdict::UnlistedOrigin},
        {"origin with a path is no listed origin",
         browserRequest("POST", "", {{"Origin", "https://pms.example.com/"}}),
         BrowserVerdict::UnlistedOrigin},
        {"sandboxed page or local file", browserRequest("POST", "", {{"Origin", "null"}}),
         BrowserVerdict::UnlistedOrigin},
        {"another site's form without Origin",
         browserRequest("GET", "127.0.0.1:4444",
                        {{"Sec-Fetch-Site", "cross-site"}, {"Sec-Fetch-Mode", "navigate"}}),
         BrowserVerdict::OtherSite},
        {"another site's image, letter case of the value",
         browserRequest("GET", "127.0.0.1:4444",
                        {{"sec-fetch-site", "Cross-Site"}, {"Sec-Fetch-Dest", "image"}}),
         BrowserVerdict::OtherSite},
        {"a same-site page without a listed Origin",
         browserRequest("GET", "localhost:4444", {{"Sec-Fetch-Site", "same-site"}}),
         BrowserVerdict::OtherSite},
        {"address typed in the clerk's browser",
         browserRequest("GET", "127.0.0.1:4444",
                        {{"Sec-Fetch-Site", "none"}, {"Sec-Fetch-Mode", "navigate"}}),
         BrowserVerdict::Passed},
        {"same-origin request to the computer's name",
         browserRequest("GET", "desk-07:4444", {{"Sec-Fetch-Site", "same-origin"}}), BrowserVerdict::Passed},
        {"computer's name with a closing dot",
         browserRequest("GET", "DESK-07.", {{"Sec-Fetch-Site", "none"}}), BrowserVerdict::Passed},
        {"network address of the computer",
         browserRequest("GET", "192.168.10.5:4444", {{"Sec-Fetch-Site", "none"}}), BrowserVerdict::Passed},
        {"any loopback address", browserRequest("GET", "127.0.100.3:4444", {{"Sec-Fetch-Site", "none"}}),
         BrowserVerdict::Passed},
        {"IPv6 loopback", browserRequest("GET", "[::1]:4444", {{"Sec-Fetch-Site", "none"}}),
         BrowserVerdict::Passed},
        {"host of a listed origin",
         browserRequest("GET", "pms.example.com:4444", {{"Sec-Fetch-Site", "same-origin"}}),
         BrowserVerdict::Passed},
        {"rebound name",
         browserRequest("GET", "rebind.evil.example:4444", {{"Sec-Fetch-Site", "same-origin"}}),
         BrowserVerdict::ForeignHost},
        {"rebound name posting with its own Origin",
         browserRequest("POST", "rebind.evil.example:4444",
                        {{"Origin", "http://rebind.evil.example:4444"}, {"Sec-Fetch-Site", "same-origin"}}),
         BrowserVerdict::ForeignHost},
        {"rebound name on a listed origin's page is still refused by host",
         browserRequest("POST", "rebind.evil.example:4444", {listed, cors}), BrowserVerdict::ForeignHost},
        {"a name that only starts like the computer's",
         browserRequest("GET", "desk-07.evil.example", {{"Sec-Fetch-Site", "none"}}),
         BrowserVerdict::ForeignHost},
        {"another machine's address",
         browserRequest("GET", "192.168.10.6:4444", {{"Sec-Fetch-Site", "none"}}),
         BrowserVerdict::ForeignHost},
        {"no Host at all names no host to refuse", browserRequest("GET", "", {{"Sec-Fetch-Site", "none"}}),
         BrowserVerdict::Passed},
        {"host with two ports", browserRequest("GET", "localhost:1:2", {{"Sec-Fetch-Site", "none"}}),
         BrowserVerdict::ForeignHost},
        {"localhost under another name",
         browserRequest("GET", "localhost.evil.example", {{"Sec-Fetch-Site", "none"}}),
         BrowserVerdict::ForeignHost},
    };
    for (const DecideCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(check.decide(c.request), c.verdict);
    }
}

// An empty origin list means that no other site is allowed, not that the check is off. Even a page
// on the same computer under another port is refused, while a request with no browser headers
// still passes.
TEST(BrowserRequestCheck, WithNoOriginListedEveryPageOfAnotherSiteIsRefused) {
    const BrowserRequestCheck check(AllowedOrigins(), AllowedHostNames(), deskNames,
                                    [](const std::string&) {});
    EXPECT_EQ(check.decide(browserRequest("GET", "localhost", {{"Origin", "http://localhost:8080"}})),
              BrowserVerdict::UnlistedOrigin);
    // An OPTIONS request with an unlisted origin is refused as such and doesn't get the Preflight
    // verdict, so it can't reach the code that answers preflights.
    EXPECT_EQ(check.decide(browserRequest("OPTIONS", "localhost", {{"Origin", "https://pms.example.com"}})),
              BrowserVerdict::UnlistedOrigin);
    EXPECT_EQ(check.decide(browserRequest("GET", "localhost", {{"Sec-Fetch-Site", "cross-site"}})),
              BrowserVerdict::OtherSite);
    EXPECT_EQ(check.decide(browserRequest("GET", "localhost", {})), BrowserVerdict::Passed);
}

TEST(BrowserRequestCheck, AsksForTheMachinesNamesOnlyWhenNoFixedNameFits) {
    int asked = 0;
    // The callback counts its calls, which makes visible whether a verdict needed the machine's
    // names or came from the request and the lists alone.
    const BrowserRequestCheck check(
        AllowedOrigins::parse("https://pms.example.com"), AllowedHostNames(),
        [&] {
            ++asked;
            return deskNames();
        },
        [](const std::string&) {});
    // These hosts are settled without the callback: localhost, a loopback address, and the host of
    // a listed origin.
    for (const char* host : {"localhost:4444", "127.0.0.1", "pms.example.com"}) {
        EXPECT_EQ(check.decide(browserRequest("GET", host, {{"Sec-Fetch-Site", "none"}})),
                  BrowserVerdict::Passed);
    }
    // This address belongs neither to the lists nor to deskNames(). It passes because the request
    // has no browser headers, and a program may name any address literal; that too is decided
    // without asking for names.
    EXPECT_EQ(check.decide(browserRequest("GET", "10.0.0.9", {})), BrowserVerdict::Passed);
    EXPECT_EQ(check.decide(browserRequest("GET", "", {})), BrowserVerdict::Passed);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(check.decide(browserRequest("GET", "desk-07", {{"Sec-Fetch-Site", "none"}})),
              BrowserVerdict::Passed);
    // The computer's own name matches none of the fixed ones, so this is the first request that
    // needs the callback.
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(check.decide(browserRequest("GET", "desk-07", {})), BrowserVerdict::Passed);
    // A second request for the same name asks again, so the answer isn't kept between calls. A
    // computer that changes its name or address is then recognised without building a new check.
    EXPECT_EQ(asked, 2);
}

// Names are lowered and lose one closing dot before duplicates are compared. In the second row the
// first and third entries both become cards.hotel.lan, so two names remain out of three. IPv4
// addresses and bracketed IPv6 addresses are allowed as entries.
TEST(AllowedHostNames, StoresNamesLowerCaseWithoutAClosingDot) {
    const struct {
        const char* written;
        const char* stored;
    } cases[] = {
        {"cards.hotel.lan", "cards.hotel.lan"},
        {"Cards.Hotel.LAN. , desk-alias  cards.hotel.lan", "cards.hotel.lan desk-alias"},
        {"10.0.0.5 [fe80::1]", "10.0.0.5 [fe80::1]"},
        {"", ""},
        {" \t, ", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        const AllowedHostNames list = AllowedHostNames::parse(c.written);
        EXPECT_EQ(list.text(), c.stored);
        EXPECT_EQ(AllowedHostNames::parse(list.text()).text(), c.stored);
    }
    // An entry is a bare host, so a port, a scheme, a path or a wildcard is refused. So are an
    // address part above 255, an empty label, a dot on its own and letters outside ASCII.
    for (const char* text : {"cards.hotel.lan:4444", "http://cards.hotel.lan", "*.hotel.lan", "cards/desk",
                             "256.1.1.1", "cards..hotel.lan", ".",
                             "b\xC3\xBC"
                             "ro"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(AllowedHostNames::parse(text), std::invalid_argument);
    }
}

// Each host is tried twice over, as a program and as a browser. The two columns differ only for
// address literals that aren't this computer's: a program may use them, a page may not. A foreign
// name is refused for both, so leaving out the browser headers doesn't open a way in under another
// name.
TEST(BrowserRequestCheck, AnswersOnlyToThisComputersHostNamesWhoeverAsks) {
    const BrowserRequestCheck check(AllowedOrigins::parse("https://pms.example.com"),
                                    AllowedHostNames::parse("cards.hotel.lan"), deskNames,
                                    [](const std::string&) {});
    // Both headers name the listed origin on purpose. A refusal in the browser column can then
    // come only from the host, not from an unlisted page.
    const HttpHeader origin{"Origin", "https://pms.example.com"};
    const HttpHeader referer{"Referer", "https://pms.example.com/desk"};
    const struct {
        const char* host;
        BrowserVerdict program;
        BrowserVerdict browser;
    } cases[] = {
        {"", BrowserVerdict::Passed, BrowserVerdict::Passed},
        {"localhost:4444", BrowserVerdict::Passed, BrowserVerdict::Passed},
        {"LOCALHOST.", BrowserVerdict::Passed, BrowserVerdict::Passed},
        {"127.0.0.1:4444", BrowserVerdict::Passed, BrowserVerdict::Passed},
        {"192.168.10.5:4444", BrowserVerdict::Passed, BrowserVerdict::Passed},
        // A program that names an address reached that address; a page names any it likes.
        {"10.77.0.9:4444", BrowserVerdict::Passed, BrowserVerdict::ForeignHost},
        {"[fe80::1]:4444", BrowserVerdict::Passed, BrowserVerdict::ForeignHost},
        {"[::1]", BrowserVerdict::Passed, BrowserVerdict::Passed},
        {"desk-07", BrowserVerdict::Passed, BrowserVerdict::Passed},
        {"desk-07.hotel.lan:4444", BrowserVerdict::Passed, BrowserVerdict::Passed},
        {"Cards.Hotel.Lan.:4444", BrowserVerdict::Passed, BrowserVerdict::Passed},
        {"pms.example.com", BrowserVerdict::Passed, BrowserVerdict::Passed},
        {"evil.test:4444", BrowserVerdict::ForeignHost, BrowserVerdict::ForeignHost},
        {"desk-07.evil.test", BrowserVerdict::ForeignHost, BrowserVerdict::ForeignHost},
        {"cards.hotel.lan.evil.test", BrowserVerdict::ForeignHost, BrowserVerdict::ForeignHost},
        // Not the dotted form of an address, so a name no one gave this computer.
        {"2130706433:4444", BrowserVerdict::ForeignHost, BrowserVerdict::ForeignHost},
        {"localhost:1:2", BrowserVerdict::ForeignHost, BrowserVerdict::ForeignHost},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        EXPECT_EQ(check.decide(browserRequest("GET", c.host, {})), c.program);
        // One header at a time is added, because each of the three alone must be enough for the
        // request to be treated as a browser's.
        for (const HttpHeader& header : {origin, referer, HttpHeader{"Sec-Fetch-Mode", "navigate"}}) {
            SCOPED_TRACE(header.name);
            EXPECT_EQ(check.decide(browserRequest("GET", c.host, {header})), c.browser);
        }
    }
    // The Host header decides, not a host named in an absolute target.
    HttpRequest target = browserRequest("GET", "", {});
    // The empty host above left the request without a Host header, so only the parser's `host`
    // field names the foreign host. Passing shows that decide() doesn't take its host from that
    // field.
    target.host = "evil.test";
    EXPECT_EQ(check.decide(target), BrowserVerdict::Passed);
}

// When Sec-Fetch-Site is missing, the page is identified by its Origin, or by the origin part of
// its Referer if there is no Origin. A Referer that yields no origin, including an empty one,
// counts as another site instead of as a program's request.
TEST(BrowserRequestCheck, TellsABrowserWithoutFetchMetadataByItsOriginOrReferer) {
    const BrowserRequestCheck check(
        AllowedOrigins::parse("http://10.77.0.2:8080"), AllowedHostNames(),
        [] {
            // The bytes 0A 4D 00 01 read as 10, 77, 0, 1, the address used in the Host header
            // below. The domain name is left empty, so only the short name and the two addresses
            // belong to this computer.
            return LocalMachineNames{{0x7F000001, 0x0A4D0001}, "desk", ""};
        },
        [](const std::string&) {});
    // Host and port together form the service's own origin. A page from this address and port 4444
    // passes without being listed, while the same address with port 8080 is another site.
    const char* bridge = "10.77.0.1:4444";
    // A Referer is cut down to scheme, host and port before the comparison, so path, query and
    // fragment don't matter, and a scheme in capitals still matches. A different port or scheme
    // doesn't. If Origin and Referer disagree, Origin wins in both directions. A listed Referer
    // also lets a same-site request pass, which is refused when it has neither header.
    const DecideCase cases[] = {
        {"listed page's image or link",
         browserRequest("GET", bridge, {{"Referer", "http://10.77.0.2:8080/"}}), BrowserVerdict::Passed},
        {"listed page's form, Referer with path and query",
         browserRequest("GET", bridge, {{"Referer", "http://10.77.0.2:8080/desk/form.html?x=1#top"}}),
         BrowserVerdict::Passed},
        {"listed page's default port written out",
         browserRequest("GET", bridge, {{"Referer", "HTTP://10.77.0.2:8080/desk"}}), BrowserVerdict::Passed},
        {"unlisted page's image", browserRequest("GET", bridge, {{"Referer", "http://10.77.0.3:8080/"}}),
         BrowserVerdict::OtherSite},
        {"listed host on another port",
         browserRequest("GET", bridge, {{"Referer", "http://10.77.0.2:8081/"}}), BrowserVerdict::OtherSite},
        {"listed host under https", browserRequest("GET", bridge, {{"Referer", "https://10.77.0.2:8080/"}}),
         BrowserVerdict::OtherSite},
        {"Referer that is no address", browserRequest("GET", bridge, {{"Referer", "about:blank"}}),
         BrowserVerdict::OtherSite},
        {"Referer with a user name", browserRequest("GET", bridge, {{"Referer", "http://u@10.77.0.2:8080/"}}),
         BrowserVerdict::OtherSite},
        {"empty Referer", browserRequest("GET", bridge, {{"Referer", ""}}), BrowserVerdict::OtherSite},
        {"the service's own page",
         browserRequest("GET", bridge, {{"Referer", "http://10.77.0.1:4444/index.html"}}),
         BrowserVerdict::Passed},
        {"the service's own page posting",
         browserRequest("POST", bridge, {{"Origin", "http://10.77.0.1:4444"}}), BrowserVerdict::Passed},
        {"own host on another port is another site",
         browserRequest("POST", bridge, {{"Origin", "http://10.77.0.1:8080"}}),
         BrowserVerdict::UnlistedOrigin},
        {"a listed Origin decides before an unlisted Referer",
         browserRequest("POST", bridge,
                        {{"Origin", "http://10.77.0.2:8080"}, {"Referer", "http://evil.test/"}}),
         BrowserVerdict::Passed},
        {"an unlisted Origin decides before a listed Referer",
         browserRequest("POST", bridge,
                        {{"Origin", "http://evil.test"}, {"Referer", "http://10.77.0.2:8080/"}}),
         BrowserVerdict::UnlistedOrigin},
        {"a listed Referer on a same-site request",
         browserRequest("GET", bridge,
                        {{"Referer", "http://10.77.0.2:8080/"}, {"Sec-Fetch-Site", "same-site"}}),
         BrowserVerdict::Passed},
        {"rebound name with its own Referer",
         browserRequest("GET", "evil.test:4444", {{"Referer", "http://evil.test:4444/"}}),
         BrowserVerdict::ForeignHost},
    };
    for (const DecideCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(check.decide(c.request), c.verdict);
    }
}

/// Serves requests through the check with an allow-list gate for preflights, counting the
/// requests that reach the route and keeping the log lines.
struct ServeFixture {
    // The gate and the check share one log, so a test sees the lines of both in the order they
    // were written. Both callbacks capture `this`, so a fixture must stay where it was built: a
    // copy's callbacks would still write to the original's log.
    explicit ServeFixture(const char* allowedClients = "")
        : preflightGate(ClientAllowList::parse(allowedClients), CredentialCheck(), clock,
                        [this](const std::string& line) { log.push_back(line); }),
          check(AllowedOrigins::parse("https://pms.example.com"), AllowedHostNames(), deskNames,
                [this](const std::string& line) { log.push_back(line); }) {}

    // Returns the rendered bytes instead of the response object, so the tests can compare header
    // order and spelling as a client receives them. The route gets the same response that the
    // check fills in.
    std::string serve(const HttpRequest& request, const std::function<void(HttpResponse&)>& route) {
        HttpResponse response;
        try {
            check.serve(request, response, preflightGate, [&] {
                // Counted before the route runs, so a route that throws still counts as reached.
                ++routed;
                route(response);
            });
        } catch (const std::runtime_error& e) {
            // What the listener does with a handler's error.
            response.statusCode = 500;
            response.statusText = "Internal Server Error";
            response.bodyText = e.what();
        }
        return renderResponse(response);
    }

    // Members are built in the order of declaration, not in that of the initialiser list. The
    // clock and the log therefore stand before the gate and the check, which receive the clock or
    // write to the log.
    SteadyMonotonicClock clock;
    std::vector<std::string> log;
    AccessGate preflightGate;
    BrowserRequestCheck check;
    int routed = 0;
};

// The literal is split after \x02 because a hex escape takes as many hex digits as follow; joined,
// the 4 and the 2 would become part of it. The body is 6 bytes: one control byte, four characters
// and another control byte.
const auto cardReply = [](HttpResponse& response) {
    response.bodyText =
        "\x02"
        "42OK\x03";
};

// The check's lines are added after those of the route and replace none of them. Comparing the
// full text fixes the order, and also the empty Set-Cookie line that resetSessionCookie() leaves.
TEST(BrowserRequestCheck, ListedPageReadsTheAnswerWithTheRoutesOwnLinesFirst) {
    ServeFixture fixture;
    const std::string bytes =
        fixture.serve(browserRequest("POST", "127.0.0.1:4444", {{"Origin", "https://pms.example.com"}}),
                      [](HttpResponse& response) {
                          response.extraHeaders.emplace_back("X-Request-Id", "r-1");
                          response.resetSessionCookie();
                          response.bodyText = "ok";
                      });
    // The allowed origin is the listed one itself and not a star, since browsers refuse a star for
    // requests with credentials. Vary: Origin keeps a cache from handing this answer to a page of
    // another origin.
    EXPECT_EQ(bytes,
              "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: text/html\r\nContent-Length: 2\r\n"
              "Server: Indy/9.0.18\r\nX-Request-Id: r-1\r\nSet-Cookie: \r\n"
              "Access-Control-Allow-Origin: https://pms.example.com\r\nVary: Origin\r\n"
              "Access-Control-Allow-Credentials: true\r\nAccess-Control-Expose-Headers: X-Request-Id, "
              "Retry-After\r\n"
              "\r\nok");
    EXPECT_EQ(fixture.routed, 1);
}

// Without the Access-Control lines on a failed request, the browser would hide both status and
// text from the page, and its script would see only a network error. The length of 12 is that of
// the exception's text.
TEST(BrowserRequestCheck, ListedPageCanReadAnErrorToo) {
    ServeFixture fixture;
    const std::string bytes =
        fixture.serve(browserRequest("GET", "localhost", {{"Origin", "https://pms.example.com"}}),
                      [](HttpResponse&) { throw std::runtime_error("COM2 is gone"); });
    EXPECT_EQ(bytes,
              "HTTP/1.1 500 Internal Server Error\r\nConnection: close\r\nContent-Type: text/html\r\n"
              "Content-Length: 12\r\nServer: Indy/9.0.18\r\n"
              "Access-Control-Allow-Origin: https://pms.example.com\r\nVary: Origin\r\n"
              "Access-Control-Allow-Credentials: true\r\nAccess-Control-Expose-Headers: X-Request-Id, "
              "Retry-After\r\n"
              "\r\nCOM2 is gone");
}

// A request without an Origin gets neither Access-Control lines nor Vary, so existing programs see
// the same bytes as they would without the check. A passed request also writes nothing to the log.
TEST(BrowserRequestCheck, ClientsWithoutOriginGetTheRoutesBytesUnchanged) {
    ServeFixture fixture;
    EXPECT_EQ(fixture.serve(browserRequest("GET", "127.0.0.1:4444", {{"Sec-Fetch-Site", "none"}}), cardReply),
              "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: text/html\r\nContent-Length: 6\r\n"
              "Server: Indy/9.0.18\r\n\r\n\x02"
              "42OK\x03");
    EXPECT_TRUE(fixture.log.empty());
}

// The answer is a 204 with neither Content-Type nor Content-Length. cardReply is passed along only
// as a marker: had the route run, its body would show up in the bytes and the count would not be
// 0.
TEST(BrowserRequestCheck, PreflightOfAListedPageIsAnsweredWithoutTheRoute) {
    const struct {
        const char* name;
        std::vector<HttpHeader> extra;
        std::string privateNetworkLine;
    } cases[] = {
        {"plain", {}, ""},
        {"asking for the private network",
         {{"Access-Control-Request-Private-Network", "true"}},
         "Access-Control-Allow-Private-Network: true\r\n"},
        {"private network not asked for", {{"Access-Control-Request-Private-Network", "false"}}, ""},
    };
    // The private-network line is added only when the request asks with the value true; the
    // header's mere presence isn't enough, as the third row shows. It comes after the other lines.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ServeFixture fixture;
        std::vector<HttpHeader> headers = {{"Origin", "https://pms.example.com"},
                                           {"Access-Control-Request-Method", "POST"},
                                           {"Access-Control-Request-Headers", "authorization,content-type"}};
        headers.insert(headers.end(), c.extra.begin(), c.extra.end());
        EXPECT_EQ(
            fixture.serve(browserRequest("OPTIONS", "127.0.0.1:4444", headers), cardReply),
            "HTTP/1.1 204 No Content\r\nConnection: close\r\nServer: Indy/9.0.18\r\n"
            "Access-Control-Allow-Origin: https://pms.example.com\r\nVary: Origin\r\n"
            "Access-Control-Allow-Credentials: true\r\nAccess-Control-Allow-Methods: GET, HEAD, POST\r\n"
            "Access-Control-Allow-Headers: Authorization, Content-Type, Idempotency-Key, X-Request-Id\r\n"
            "Access-Control-Max-Age: 600\r\n" +
                c.privateNetworkLine + "\r\n");
        EXPECT_EQ(fixture.routed, 0);
    }
}

// The requests here come from loopback, which lies outside the /24 range given to the gate. The
// origin is listed, so the refusal comes from the gate alone: a listed page doesn't override the
// client allow list.
TEST(BrowserRequestCheck, PreflightFromAnAddressOutsideTheAllowListIsRefused) {
    ServeFixture fixture("192.168.10.0/24");
    const std::string bytes = fixture.serve(
        browserRequest("OPTIONS", "127.0.0.1:4444", {{"Origin", "https://pms.example.com"}}), cardReply);
    EXPECT_TRUE(bytes.starts_with("HTTP/1.1 403 Forbidden\r\n")) << bytes;
    // With no Access-Control line in the answer, the browser treats the preflight as failed and
    // doesn't send the real request.
    EXPECT_EQ(bytes.find("Access-Control-"), std::string::npos) << bytes;
    EXPECT_EQ(fixture.routed, 0);
}

// A refusal is plain text without Access-Control lines, so the page's script can't read why it was
// refused; the reason goes to the log. The body differs only by kind, foreign host or other site.
// A null `logLine` means that the exact wording isn't compared, only the rules checked at the end
// of the loop.
TEST(BrowserRequestCheck, RefusedPagesNeverReachTheRouteAndCannotReadTheRefusal) {
    const struct {
        const char* name;
        HttpRequest request;
        const char* body;
        const char* logLine;
    } cases[] = {
        {"unlisted origin", browserRequest("POST", "127.0.0.1:4444", {{"Origin", "https://evil.example"}}),
         BrowserRequestCheck::kOtherSiteText,
         "Refused 127.0.0.1: a web page of https://evil.example, which is not an allowed origin"},
        {"unlisted preflight",
         browserRequest("OPTIONS", "127.0.0.1:4444", {{"Origin", "https://evil.example"}}),
         BrowserRequestCheck::kOtherSiteText,
         "Refused 127.0.0.1: a web page of https://evil.example, which is not an allowed origin"},
        {"link on another site", browserRequest("GET", "127.0.0.1:4444", {{"Sec-Fetch-Site", "cross-site"}}),
         BrowserRequestCheck::kOtherSiteText,
         "Refused 127.0.0.1: a web page of another site, which is not an allowed origin"},
        {"rebound name", browserRequest("GET", "evil.example:4444", {{"Sec-Fetch-Site", "same-origin"}}),
         BrowserRequestCheck::kForeignHostText,
         "Refused 127.0.0.1: a web page under the host name evil.example:4444, which is not this computer's"},
        {"control bytes in the origin are not logged",
         browserRequest("POST", "",
                        {{"Origin", std::string("https://e\x1b[2J\xA6\xC7") + std::string(200, 'x')}}),
         BrowserRequestCheck::kOtherSiteText, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ServeFixture fixture;
        const std::string bytes = fixture.serve(c.request, cardReply);
        EXPECT_EQ(
            bytes,
            "HTTP/1.1 403 Forbidden\r\nConnection: close\r\nContent-Type: text/plain\r\nContent-Length: " +
                std::to_string(std::string(c.body).size()) + "\r\nServer: Indy/9.0.18\r\n\r\n" + c.body);
        EXPECT_EQ(fixture.routed, 0);
        // ASSERT stops the test here if the count is wrong, because the lines below read log[0].
        // Exactly one line is expected for each refused request.
        ASSERT_EQ(fixture.log.size(), 1u);
        if (c.logLine != nullptr) {
            EXPECT_EQ(fixture.log[0], c.logLine);
        }
        // Only printable ASCII may reach the log, so a header can't break a line or send terminal
        // commands. Bytes such as \xA6 fail the test either way: negative where char is signed,
        // above 0x7F where it isn't.
        EXPECT_TRUE(std::all_of(fixture.log[0].begin(), fixture.log[0].end(),
                                [](char ch) { return ch >= 0x20 && ch < 0x7F; }));
        // The last case has an Origin of 215 bytes, 15 before the run of 200 letters, so copying
        // it whole into the log would exceed this limit.
        EXPECT_LT(fixture.log[0].size(), 200u);
    }
}

// Runs against the real machine, so it checks only what should hold on whichever computer runs it:
// loopback among the addresses and a host name that isn't empty. The domain name isn't checked.
TEST(LocalMachineNames, HoldLoopbackAndAName) {
    const LocalMachineNames names = queryLocalMachineNames();
    EXPECT_NE(std::find(names.addresses.begin(), names.addresses.end(), 0x7F000001u), names.addresses.end());
    EXPECT_FALSE(names.hostName.empty());
}

}  // namespace
}  // namespace roomcard
