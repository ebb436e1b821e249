/*
 * Checks how the access layer decides who may use the service, from reading a single address up to
 * whole requests passed through AccessGate. The first tests take the parts alone: addresses,
 * allow-lists, the failure limiter, password hashes and credentials. The gate tests then build
 * requests with requestFrom and compare verdict, response and log line. PasswordCheckTest swaps
 * the slow hash for RecordingVerifier and runs admit() on threads, so that a test can hold one
 * check and watch the others line up behind it. Blocks and remembered logins are timed by a
 * ManualClock, so minutes pass in no time.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/monotonic_clock.h"
#include "service/access/access_gate.h"
#include "service/access/client_allow_list.h"
#include "service/access/constant_time.h"
#include "service/access/credential_check.h"
#include "service/access/failure_limiter.h"
#include "service/access/known_addresses.h"
#include "service/access/password_hash.h"

namespace roomcard {
namespace {

using namespace std::chrono_literals;

TEST(Ipv4Address, ReadsOnlyPlainDottedDecimal) {
    const struct {
        const char* text;
        std::optional<std::uint32_t> address;
    } cases[] = {
        {"127.0.0.1", 0x7F000001},
        {"0.0.0.0", 0},
        {"255.255.255.255", 0xFFFFFFFF},
        {"192.168.10.5", 0xC0A80A05},
        {"256.0.0.1", std::nullopt},
        {"1.2.3", std::nullopt},
        {"1.2.3.4.5", std::nullopt},
        {"1.2.3.", std::nullopt},
        {".1.2.3", std::nullopt},
        {"01.2.3.4", std::nullopt},  // octal to some parsers
        {"1.2.3.4 ", std::nullopt},
        {"-1.2.3.4", std::nullopt},
        {"+1.2.3.4", std::nullopt},
        {"1.2.3.0x4", std::nullopt},
        {"1..3.4", std::nullopt},
        {"localhost", std::nullopt},
        {"", std::nullopt},
        {"::1", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseIpv4Address(c.text), c.address);
    }
}

TEST(ClientAllowList, AdmitsTheListedAddressesAndRangesOnly) {
    // Commas, blanks and tabs all separate entries, and text() gives the entries back in their
    // order with single blanks between them.
    const auto list = ClientAllowList::parse(" 127.0.0.1, 192.168.10.0/24\t10.0.0.0/8 ");
    EXPECT_EQ(list.text(), "127.0.0.1 192.168.10.0/24 10.0.0.0/8");
    const struct {
        const char* address;
        bool allowed;
    } cases[] = {
        {"127.0.0.1", true},       {"127.0.0.2", false},        {"192.168.10.0", true},
        {"192.168.10.255", true},  {"192.168.11.1", false},     {"192.168.9.255", false},
        {"10.255.255.255", true},  {"11.0.0.0", false},         {"", false},
        {"not an address", false}, {"::ffff:127.0.0.1", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(list.allows(c.address), c.allowed);
    }
}

TEST(ClientAllowList, EmptyTextAdmitsEveryoneAndZeroPrefixTakesAll) {
    // Blanks or commas alone are refused (NamesTheFirstBadEntry): only the empty text clears.
    for (const char* text : {""}) {
        // An empty list looks at no address at all, so even a peer address that cannot be read is
        // admitted. A list with entries refuses that same empty address.
        const auto list = ClientAllowList::parse(text);
        EXPECT_TRUE(list.empty());
        EXPECT_TRUE(list.allows("203.0.113.9"));
        EXPECT_TRUE(list.allows(""));
    }
    // Prefixes 0 and 32 are the two ends of the mask. A /0 list admits every IPv4 address but is
    // not empty(), so the two ways of being open can be told apart. Shifting a 32-bit value by 32
    // is undefined in C++, which makes /0 worth a case of its own.
    const auto all = ClientAllowList::parse("0.0.0.0/0");
    EXPECT_FALSE(all.empty());
    EXPECT_TRUE(all.allows("203.0.113.9"));
    EXPECT_TRUE(ClientAllowList::parse("203.0.113.9/32").allows("203.0.113.9"));
    EXPECT_FALSE(ClientAllowList::parse("203.0.113.9/32").allows("203.0.113.8"));
}

// The open-access warning hangs on this: a list that leaves no address out is as open as none.
TEST(ClientAllowList, AdmitsEveryAddressOnlyWhenItLeavesNoneOut) {
    const std::pair<const char*, bool> cases[] = {
        {"", true},
        {"0.0.0.0/0", true},
        {"10.0.0.0/8 0.0.0.0/0", true},
        {"0.0.0.0/1 128.0.0.0/1", true},
        {"128.0.0.0/1,0.0.0.0/1", true},
        {"0.0.0.0/2 0.0.0.0/1 64.0.0.0/2 128.0.0.0/2 192.0.0.0/2", true},
        {"0.0.0.0/1 128.0.0.0/2 192.0.0.0/2 255.255.255.255", true},
        {"0.0.0.0/1", false},
        {"0.0.0.0/1 128.0.0.0/2", false},
        {"0.0.0.0/1 192.0.0.0/2", false},
        {"0.0.0.0/1 128.0.0.0/2 192.0.0.0/3 224.0.0.0/4 240.0.0.0/5 248.0.0.0/6 252.0.0.0/7 254.0.0.0/8 "
         "255.0.0.0/9 255.128.0.0/10 255.192.0.0/11 255.224.0.0/12 255.240.0.0/13 255.248.0.0/14 "
         "255.252.0.0/15 255.254.0.0/16 255.255.0.0/17 255.255.128.0/18 255.255.192.0/19 255.255.224.0/20 "
         "255.255.240.0/21 255.255.248.0/22 255.255.252.0/23 255.255.254.0/24 255.255.255.0/25 "
         "255.255.255.128/26 255.255.255.192/27 255.255.255.224/28 255.255.255.240/29 255.255.255.248/30 "
         "255.255.255.252/31 255.255.255.254",
         false},
        {"10.0.0.0/8", false},
        {"127.0.0.1", false},
    };
    for (const auto& [text, every] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(ClientAllowList::parse(text).admitsEveryAddress(), every);
    }
}

TEST(ListenAddress, OnlyAnAddressThisComputerCanHave) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"127.0.0.1", std::nullopt},
        {"0.0.0.0", std::nullopt},
        {"192.168.10.2", std::nullopt},
        {"223.255.255.255", std::nullopt},
        {"255.255.255.254", std::nullopt},
        {"224.0.0.0", "is a multicast address, not one of this computer's own"},
        {"224.0.0.1", "is a multicast address, not one of this computer's own"},
        {"239.255.255.255", "is a multicast address, not one of this computer's own"},
        {"255.255.255.255", "is the broadcast address, not one of this computer's own"},
        {"any", "is not an IPv4 address"},
        {"127.0.0.1/8", "is not an IPv4 address"},
        {"", "is not an IPv4 address"},
    };
    for (const auto& [text, problem] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(listenAddressProblem(text), problem);
    }
}

TEST(ClientAllowList, NamesTheFirstBadEntry) {
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"10.0.0.0/33",
         "\"10.0.0.0/33\" is not an IPv4 address or range (such as 192.168.10.5 or 192.168.10.0/24)"},
        {"127.0.0.1 foo 10.0.0.0/8",
         "\"foo\" is not an IPv4 address or range (such as 192.168.10.5 or 192.168.10.0/24)"},
        {"10.0.0.0/",
         "\"10.0.0.0/\" is not an IPv4 address or range (such as 192.168.10.5 or 192.168.10.0/24)"},
        {"10.0.0.0/08",
         "\"10.0.0.0/08\" is not an IPv4 address or range (such as 192.168.10.5 or 192.168.10.0/24)"},
        {"10.0.0.0/8/8",
         "\"10.0.0.0/8/8\" is not an IPv4 address or range (such as 192.168.10.5 or 192.168.10.0/24)"},
        {"192.168.10.5/24",
         "\"192.168.10.5/24\" has bits set after its prefix; did you mean 192.168.10.0/24?"},
        {"127.0.0.1;10.0.0.1",
         "\"127.0.0.1;10.0.0.1\" is not an IPv4 address or range (such as 192.168.10.5 or 192.168.10.0/24)"},
        // A list whose entries went missing must not let everyone in.
        {"  ", "\"  \" holds no address or range (an empty text clears the list)"},
        {" , ", "\" , \" holds no address or range (an empty text clears the list)"},
        {" , ,", "\" , ,\" holds no address or range (an empty text clears the list)"},
        {"\t", "\"\t\" holds no address or range (an empty text clears the list)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            ClientAllowList::parse(c.text);
            // Reached only when parse() returned normally. An exception of another type is not
            // caught here and fails the test by itself.
            ADD_FAILURE() << "parsed";
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

TEST(ConstantTimeEquality, EqualOnlyForTheSameBytes) {
    // The doubled name is there for a comparison that wraps round the shorter text: it would find
    // every byte equal, so the lengths must count too. The last case gives its length explicitly,
    // since a std::string made from a plain literal would stop at the zero byte and leave "a" on
    // both sides.
    const struct {
        std::string expected;
        std::string presented;
        bool equal;
    } cases[] = {
        {"frontdesk", "frontdesk", true},
        {"frontdesk", "frontdesK", false},
        {"frontdesk", "Frontdesk", false},
        {"frontdesk", "frontdes", false},
        {"frontdesk", "frontdeskfrontdesk", false},
        {"", "", true},
        {"", "a", false},
        {"a", "", false},
        {std::string("a\0b", 3), std::string("a\0c", 3), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected + " / " + c.presented);
        // Only the result is checked here; the time the comparison takes is not measured.
        EXPECT_EQ(equalInConstantTime(c.expected, c.presented), c.equal);
    }
}

TEST(FailureLimiter, FiveFailuresWithinAMinuteBlockForAMinute) {
    ManualClock clock;
    FailureLimiter limiter(clock);
    // Failures at 0, 10, 20 and 30 s; the fifth follows at 40 s, when all of them are less than a
    // minute old. The block then runs from 40 s to 100 s.
    for (int i = 0; i < 4; ++i) {
        EXPECT_FALSE(limiter.recordFailure("10.0.0.5"));
        clock.advance(10s);
    }
    EXPECT_FALSE(limiter.blocked("10.0.0.5"));
    // recordFailure() returns true only for the failure that starts a block, which lets a caller
    // report each block once.
    EXPECT_TRUE(limiter.recordFailure("10.0.0.5"));
    EXPECT_TRUE(limiter.blocked("10.0.0.5"));
    // Other addresses are not affected.
    EXPECT_FALSE(limiter.blocked("10.0.0.6"));
    // Failures during the block neither lengthen it nor start a new one.
    clock.advance(30s);
    // At 70 s the address is blocked already, so this failure returns false. The two steps after
    // it reach 99.999 s, still blocked, and 100 s, where the block is over: its end does not
    // belong to it.
    EXPECT_FALSE(limiter.recordFailure("10.0.0.5"));
    clock.advance(29'999ms);
    EXPECT_TRUE(limiter.blocked("10.0.0.5"));
    clock.advance(1ms);
    EXPECT_FALSE(limiter.blocked("10.0.0.5"));
    // After the block the address starts afresh: four more failures do not block it.
    for (int i = 0; i < 4; ++i) {
        EXPECT_FALSE(limiter.recordFailure("10.0.0.5"));
    }
    EXPECT_FALSE(limiter.blocked("10.0.0.5"));
}

TEST(FailureLimiter, FailuresOlderThanAMinuteDoNotCount) {
    ManualClock clock;
    FailureLimiter limiter(clock);
    // Four failures at 0, 15, 30 and 45 s; at 60 s the first has left the window.
    for (int i = 0; i < 4; ++i) {
        EXPECT_FALSE(limiter.recordFailure("10.0.0.5"));
        clock.advance(15s);
    }
    // At 60 s the first failure is exactly a minute old and no longer counts, leaving those at 15,
    // 30, 45 and 60 s: four, so no block.
    EXPECT_FALSE(limiter.recordFailure("10.0.0.5"));
    EXPECT_FALSE(limiter.blocked("10.0.0.5"));
    clock.advance(1s);
    // At 61 s the failures at 15, 30, 45, 60 and 61 s make five within a minute.
    EXPECT_TRUE(limiter.recordFailure("10.0.0.5"));
    EXPECT_TRUE(limiter.blocked("10.0.0.5"));
}

TEST(FailureLimiter, ForgetsExpiredAddressesButKeepsRunningBlocks) {
    ManualClock clock;
    FailureLimiter limiter(clock);
    // Turns a counter into a distinct address: prefix 10 and i = 4999 give 10.0.19.135. The two
    // prefixes used below keep the early and the late addresses apart.
    auto address = [](int prefix, int i) {
        return std::to_string(prefix) + "." + std::to_string(i / 65536) + "." +
               std::to_string(i / 256 % 256) + "." + std::to_string(i % 256);
    };
    for (int i = 0; i < 5000; ++i) {
        limiter.recordFailure(address(10, i));
    }
    clock.advance(30s);
    // Five failures at 30 s block this address until 90 s. When the new addresses arrive at 61 s,
    // the block still has 29 s to run and must survive the pruning.
    for (int i = 0; i < 5; ++i) {
        limiter.recordFailure("192.0.2.1");
    }
    clock.advance(31s);
    // The first 5000 have expired; the table is pruned as new addresses come in.
    for (int i = 0; i < 9000; ++i) {
        limiter.recordFailure(address(11, i));
    }
    // With nothing forgotten the table would hold 5000 + 9000 + 1 = 14001 addresses, so staying
    // below 14000 shows that entries were dropped. The bound is loose and does not fix when the
    // pruning takes place.
    EXPECT_LT(limiter.trackedAddresses(), 9000u + 5000u);
    EXPECT_TRUE(limiter.blocked("192.0.2.1"));
    EXPECT_FALSE(limiter.blocked(address(10, 0)));
}

TEST(PasswordHash, IsSaltedSlowAndChecksOnlyTheRightPassword) {
    const std::string first = hashPassword("s3cret pass");
    const std::string second = hashPassword("s3cret pass");
    // The platform's slow hash names itself: argon2id (libsodium) or PBKDF2 (Windows' own crypto).
    EXPECT_TRUE(first.starts_with("$argon2id$") || first.starts_with("$pbkdf2-sha256$")) << first;
    EXPECT_TRUE(isPasswordHash(first));
    // A new salt each time: the same password never gives the same text.
    EXPECT_NE(first, second);
    EXPECT_EQ(first.find("s3cret"), std::string::npos);
    // Both texts verify although they differ, because each carries its own salt and the check
    // hashes the password with that one.
    EXPECT_TRUE(verifyPassword(first, "s3cret pass"));
    EXPECT_TRUE(verifyPassword(second, "s3cret pass"));
    // One character short, one blank too many, another case and nothing at all: the password is
    // neither trimmed nor folded before it is hashed.
    for (const char* wrong : {"s3cret pas", "s3cret pass ", "S3cret pass", ""}) {
        SCOPED_TRACE(wrong);
        EXPECT_FALSE(verifyPassword(first, wrong));
    }
}

TEST(PasswordHash, ADamagedHashMatchesNothing) {
    const std::string good = hashPassword("pw");
    // A digit for a digit: the hash's hexadecimal (or base64) digits may be read in either case,
    // so a letter swapped for its other case could name the same bytes.
    std::string flipped = good;
    // Not the very last character: in unpadded base64 that one can carry unused bits, and changing
    // it might leave the decoded bytes as they were.
    char& digit = flipped[flipped.size() - 3];
    // The new digit differs from the old one whatever that was: a 0 becomes 1, anything else
    // becomes 0.
    digit = digit == '0' ? '1' : '0';
    // The second text is the password itself. A stored value that is no hash must not be compared
    // as plain text, or "pw" would match here. The others are empty, cut in half, changed in one
    // digit and in the format of another scheme.
    for (const std::string& damaged : {std::string(), std::string("pw"), good.substr(0, good.size() / 2),
                                       flipped, std::string("$2y$10$abcdefghijklmnopqrstuu")}) {
        SCOPED_TRACE(damaged);
        EXPECT_FALSE(verifyPassword(damaged, "pw"));
    }
    EXPECT_FALSE(isPasswordHash(""));
    EXPECT_FALSE(isPasswordHash("pw"));
}

TEST(CredentialCheck, BothTheNameAndThePasswordMustMatch) {
    const CredentialCheck check("frontdesk", hashPassword("pw"));
    EXPECT_TRUE(check.required());
    EXPECT_TRUE(check.matches("frontdesk", "pw"));
    EXPECT_FALSE(check.matches("frontdesk", "pW"));
    EXPECT_FALSE(check.matches("Frontdesk", "pw"));
    EXPECT_FALSE(check.matches("", "pw"));
    EXPECT_FALSE(check.matches("frontdesk", ""));
    // Without credentials nothing matches, and none are required.
    EXPECT_FALSE(CredentialCheck().required());
    // Two empty texts are equal to equalInConstantTime(), so a check without credentials has to
    // refuse before any comparison; otherwise an empty login would match.
    EXPECT_FALSE(CredentialCheck().matches("", ""));
}

// Packs up to three bytes into a 24-bit group, missing ones as zero, and writes it as four
// characters of 6 bits. n bytes need n + 1 characters and the rest become '='. For "a" (0x61) the
// group is 0x610000, the first two indices are 24 and 16, and the text is "YQ==".
std::string encodeBase64(std::string_view bytes) {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        std::uint32_t group = 0;
        for (std::size_t j = 0; j < 3; ++j) {
            // The cast to unsigned char keeps a byte above 0x7F from being sign-extended, which
            // would overwrite the bytes already in the group.
            group = (group << 8) | (j < n ? static_cast<unsigned char>(bytes[i + j]) : 0u);
        }
        for (std::size_t j = 0; j < 4; ++j) {
            text += j <= n ? alphabet[(group >> (18 - 6 * j)) & 0x3F] : '=';
        }
    }
    return text;
}

/// A request as the parser leaves it: the peer, and its Authorization header when given.
HttpRequest requestWithAuthorization(const std::string& address, std::optional<std::string> authorization) {
    HttpRequest request;
    request.remoteIp = address;
    request.document = "/ROOMCARD";
    // No value means no header at all, whereas an empty string gives a header with an empty value.
    // Tests use both, and authUsername and authPassword stay unset either way.
    if (authorization) {
        request.headers.push_back({"Authorization", *authorization});
    }
    return request;
}

/// A request as the parser leaves it: the peer, and Basic credentials when `user` is given.
HttpRequest requestFrom(const std::string& address,
                        std::optional<std::pair<std::string, std::string>> basic = {}) {
    if (!basic) {
        return requestWithAuthorization(address, std::nullopt);
    }
    HttpRequest request =
        requestWithAuthorization(address, "Basic " + encodeBase64(basic->first + ":" + basic->second));
    // The decoded name and password are filled in beside the raw header, so both describe the same
    // login. A test of another scheme calls requestWithAuthorization() directly and leaves these
    // two alone.
    request.authUsername = basic->first;
    request.authPassword = basic->second;
    return request;
}

// Builds gates with or without an allow-list and credentials. All gates of one test share the
// clock and the log, so a test with several gates sees the lines of all of them in log_.
class AccessGateTest : public ::testing::Test {
protected:
    // The gate keeps a log function that points back to the fixture, so it must not outlive the
    // test. The temporary is returned directly, which since C++17 needs neither a copy nor a move.
    AccessGate gate(const char* allowed, bool withCredentials) {
        return AccessGate(ClientAllowList::parse(allowed),
                          withCredentials ? CredentialCheck("frontdesk", passwordHash()) : CredentialCheck(),
                          clock_, [this](const std::string& line) {
                              // Needed because one test calls admit() from sixteen threads, and
                              // the log function runs on the thread of the caller.
                              std::lock_guard lock(mutex_);
                              log_.push_back(line);
                          });
    }

    /// One hash for every test: hashing is slow on purpose.
    static const std::string& passwordHash() {
        // googletest makes a new fixture for each test, so the hash lives in a function static,
        // computed on first use.
        static const std::string hash = hashPassword("open sesame");
        return hash;
    }

    ManualClock clock_;
    std::mutex mutex_;
    std::vector<std::string> log_;
};

TEST_F(AccessGateTest, OpenGateAdmitsEveryRequestAndLogsNothing) {
    AccessGate open = gate("", false);
    EXPECT_TRUE(open.open());
    HttpResponse response;
    // The request does carry a login, but the gate has no credentials to compare it with, so it is
    // admitted and the response keeps its initial status 200.
    EXPECT_EQ(open.admit(requestFrom("203.0.113.9", {{"x", "y"}}), response).verdict,
              AccessVerdict::Admitted);
    EXPECT_EQ(response.statusCode, 200);
    EXPECT_TRUE(log_.empty());
}

TEST_F(AccessGateTest, AClientOutsideTheListGets403AndOneLogLineNamingIt) {
    AccessGate onlyLocal = gate("127.0.0.1", false);
    EXPECT_FALSE(onlyLocal.open());
    HttpResponse refused;
    EXPECT_EQ(onlyLocal.admit(requestFrom("127.0.0.2"), refused).verdict, AccessVerdict::NotAllowedClient);
    EXPECT_EQ(refused.statusCode, 403);
    EXPECT_EQ(refused.statusText, "Forbidden");
    EXPECT_FALSE(refused.bodyText.empty());
    // The whole log is compared, so a second line for the same refusal would fail the test too.
    EXPECT_EQ(log_, std::vector<std::string>{"Refused 127.0.0.2: not an allowed client"});

    HttpResponse admitted;
    EXPECT_EQ(onlyLocal.admit(requestFrom("127.0.0.1"), admitted).verdict, AccessVerdict::Admitted);
    EXPECT_EQ(admitted.statusCode, 200);
    EXPECT_EQ(log_.size(), 1u);
}

TEST_F(AccessGateTest, CredentialsDecideBetween401AndTheHandler) {
    // One gate serves all the cases, so failures add up over them. Only the two wrong logins
    // count, well below the five that start a block, and the right login after them still gets
    // through.
    AccessGate guarded = gate("127.0.0.1", true);
    const struct {
        const char* name;
        HttpRequest request;
        AccessVerdict verdict;
        int status;
        const char* logLine;
        /// What the metrics count the answer by.
        const char* outcome;
    } cases[] = {
        {"none", requestFrom("127.0.0.1"), AccessVerdict::NoCredentials, 401,
         "Refused 127.0.0.1: no credentials", "no_credentials"},
        {"wrong password", requestFrom("127.0.0.1", {{"frontdesk", "open sesamE"}}),
         AccessVerdict::WrongCredentials, 401, "Refused 127.0.0.1: wrong user name or password",
         "wrong_credentials"},
        {"wrong user", requestFrom("127.0.0.1", {{"frontdesk2", "open sesame"}}),
         AccessVerdict::WrongCredentials, 401, "Refused 127.0.0.1: wrong user name or password",
         "wrong_credentials"},
        {"right", requestFrom("127.0.0.1", {{"frontdesk", "open sesame"}}), AccessVerdict::Admitted, 200,
         nullptr, "answered"},
        // The allow-list is checked first, even with the right credentials.
        {"right, from outside", requestFrom("127.0.0.2", {{"frontdesk", "open sesame"}}),
         AccessVerdict::NotAllowedClient, 403, "Refused 127.0.0.2: not an allowed client",
         "client_not_allowed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case so that the comparison at the end sees only what this request
        // logged.
        log_.clear();
        HttpResponse response;
        EXPECT_EQ(guarded.admit(c.request, response).verdict, c.verdict);
        EXPECT_EQ(response.statusCode, c.status);
        EXPECT_EQ(response.outcome.code, c.outcome);
        EXPECT_EQ(response.outcome.refusal, c.verdict != AccessVerdict::Admitted);
        if (c.status == 401) {
            // Only a 401 carries the challenge. A client outside the allow-list gets none, as no
            // login would let it in.
            const std::vector<std::pair<std::string, std::string>> challenge = {
                {"WWW-Authenticate", "Basic realm=\"RoomCard Bridge\""}};
            EXPECT_EQ(response.extraHeaders, challenge);
        } else {
            EXPECT_TRUE(response.extraHeaders.empty());
        }
        // A null logLine stands for an admitted request, which must leave the log empty.
        EXPECT_EQ(log_, c.logLine ? std::vector<std::string>{c.logLine} : std::vector<std::string>{});
    }
}

// The browser would answer the challenge with its own sign-in box over the page; a script's
// request gets the 401 bare and asks for the login itself.
TEST_F(AccessGateTest, AScriptsRequestGetsA401WithoutTheChallenge) {
    const std::vector<std::pair<std::string, std::string>> challenge = {
        {"WWW-Authenticate", "Basic realm=\"RoomCard Bridge\""}};
    // What decides is whether the request looks like a script's: a Sec-Fetch-Mode other than
    // navigate, read without regard to case, or an Origin header. A Referer proves nothing, since
    // plain links send it too. With no browser headers at all the challenge is sent, so that
    // ordinary HTTP programs learn which scheme to use.
    const struct {
        const char* name;
        std::vector<HttpHeader> headers;
        bool challenged;
    } cases[] = {
        {"a program", {}, true},
        {"a navigation or an image",
         {{"Sec-Fetch-Mode", "navigate"}, {"Sec-Fetch-Site", "cross-site"}},
         true},
        // It would hold the page up behind a sign-in box that no one asked for.
        {"a no-cors fetch or an image", {{"Sec-Fetch-Mode", "no-cors"}}, false},
        {"a link with only its Referer", {{"Referer", "http://10.77.0.2:8080/"}}, true},
        {"a cors fetch", {{"Sec-Fetch-Mode", "CORS"}}, false},
        {"a fetch with only its Origin", {{"Origin", "http://10.77.0.2:8080"}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A gate of its own, so that the wrong logins of earlier cases block nothing here.
        AccessGate guarded = gate("", true);
        // Each case runs once without a login and once with a wrong one. The two verdicts differ
        // inside the gate, but the client must get the same 401 for both.
        for (const auto& login :
             {std::optional<std::pair<std::string, std::string>>(),
              std::optional<std::pair<std::string, std::string>>({"frontdesk", "wrong"})}) {
            HttpRequest request = requestFrom("10.0.0.7", login);
            request.headers.insert(request.headers.end(), c.headers.begin(), c.headers.end());
            HttpResponse response;
            guarded.admit(request, response);
            EXPECT_EQ(response.statusCode, 401);
            EXPECT_EQ(response.bodyText, "A user name and password are needed.");
            const std::vector<std::pair<std::string, std::string>> none;
            EXPECT_EQ(response.extraHeaders, c.challenged ? challenge : none);
        }
    }
}

// A record of the request names a user only when credentials are set and this login was right,
// checked now or remembered; a name the header merely claims never counts.
TEST_F(AccessGateTest, OnlyARightLoginNamesItsUser) {
    AccessGate open = gate("", false);
    AccessGate onlyLocal = gate("127.0.0.1", false);
    AccessGate guarded = gate("", true);
    const HttpRequest claimed = requestFrom("127.0.0.1", {{"night-manager", "anything"}});
    const HttpRequest right = requestFrom("127.0.0.1", {{"frontdesk", "open sesame"}});
    // The order of the rows matters. The last one needs no hash only because the row before it
    // made the gate remember the login. The three refused rows before that count as failures from
    // the same address, still fewer than the five that would block it.
    const struct {
        const char* name;
        // A reference, because the rows share gates whose state carries over from one row to the
        // next.
        AccessGate& gate;
        HttpRequest request;
        bool hashes;
        AccessVerdict verdict;
        std::optional<std::string> user;
    } cases[] = {
        {"no credentials set, a claimed name", open, claimed, false, AccessVerdict::Admitted, std::nullopt},
        {"only an allow-list, a claimed name", onlyLocal, claimed, false, AccessVerdict::Admitted,
         std::nullopt},
        {"credentials set, a claimed name", guarded, claimed, true, AccessVerdict::WrongCredentials,
         std::nullopt},
        {"credentials set, the user's name with a wrong password", guarded,
         requestFrom("127.0.0.1", {{"frontdesk", "open sesamE"}}), true, AccessVerdict::WrongCredentials,
         std::nullopt},
        {"credentials set, another scheme", guarded,
         requestWithAuthorization("127.0.0.1", "Bearer frontdesk"), false, AccessVerdict::WrongCredentials,
         std::nullopt},
        {"credentials set, a right login", guarded, right, true, AccessVerdict::Admitted, "frontdesk"},
        {"credentials set, the same login remembered", guarded, right, false, AccessVerdict::Admitted,
         "frontdesk"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Asked before admit(), which would remember a right login and so change the answer.
        EXPECT_EQ(c.gate.needsSlowCheck(c.request), c.hashes);
        HttpResponse response;
        const AccessDecision decision = c.gate.admit(c.request, response);
        EXPECT_EQ(decision.verdict, c.verdict);
        EXPECT_EQ(decision.verifiedUser, c.user);
    }
}

TEST_F(AccessGateTest, FiveWrongGuessesBlockTheAddressForAMinuteEvenForTheRightPassword) {
    AccessGate guarded = gate("", true);
    const auto wrong = requestFrom("10.0.0.5", {{"frontdesk", "guess"}});
    const auto right = requestFrom("10.0.0.5", {{"frontdesk", "open sesame"}});
    // The guesses come at 0, 1, 2, 3 and 4 s. The fifth starts a block that lasts until 64 s, and
    // the right password tried at 5 s falls into it.
    for (int i = 0; i < 5; ++i) {
        HttpResponse response;
        EXPECT_EQ(guarded.admit(wrong, response).verdict, AccessVerdict::WrongCredentials);
        clock_.advance(1s);
    }
    EXPECT_EQ(log_.back(),
              "Refused 10.0.0.5: wrong user name or password; blocked for a minute after 5 failures");

    HttpResponse blocked;
    EXPECT_EQ(guarded.admit(right, blocked).verdict, AccessVerdict::TooManyFailures);
    EXPECT_EQ(blocked.statusCode, 429);
    EXPECT_EQ(blocked.statusText, "Too Many Requests");
    EXPECT_EQ(log_.back(), "Refused 10.0.0.5: too many failed logins");
    // Another address is not blocked, and requests without credentials are no guesses.
    HttpResponse other;
    EXPECT_EQ(guarded.admit(requestFrom("10.0.0.6", {{"frontdesk", "open sesame"}}), other).verdict,
              AccessVerdict::Admitted);

    // Now at 65 s, one second after the block ended.
    clock_.advance(60s);
    HttpResponse after;
    EXPECT_EQ(guarded.admit(right, after).verdict, AccessVerdict::Admitted);
    EXPECT_EQ(after.statusCode, 200);
    // No password may reach the log, neither the right one nor a wrong one, which is often the
    // right one mistyped.
    for (const std::string& line : log_) {
        EXPECT_EQ(line.find("open sesame"), std::string::npos) << line;
        EXPECT_EQ(line.find("guess"), std::string::npos) << line;
    }
}

TEST_F(AccessGateTest, RequestsWithoutCredentialsAreNotCountedAsGuesses) {
    AccessGate guarded = gate("", true);
    // Ten is twice the number of failures that would start a block.
    for (int i = 0; i < 10; ++i) {
        HttpResponse response;
        EXPECT_EQ(guarded.admit(requestFrom("10.0.0.5"), response).verdict, AccessVerdict::NoCredentials);
    }
    HttpResponse right;
    EXPECT_EQ(guarded.admit(requestFrom("10.0.0.5", {{"frontdesk", "open sesame"}}), right).verdict,
              AccessVerdict::Admitted);
}

TEST_F(AccessGateTest, GuessesSentAtOnceGetNoMoreThanFiveChecks) {
    AccessGate guarded = gate("", true);
    constexpr int kGuesses = 16;
    std::atomic<int> wrong{0};
    std::atomic<int> blocked{0};
    std::atomic<int> busy{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kGuesses; ++i) {
        // Each thread captures its own copy of i and keeps its own response; only the gate and the
        // atomic counters are shared. The hash is the real slow one here, so the sixteen requests
        // overlap.
        threads.emplace_back([&, i] {
            HttpResponse response;
            const auto verdict =
                guarded
                    .admit(requestFrom("10.0.0.5", {{"frontdesk", "guess " + std::to_string(i)}}), response)
                    .verdict;
            if (verdict == AccessVerdict::WrongCredentials) {
                ++wrong;
            } else if (verdict == AccessVerdict::TooManyFailures) {
                ++blocked;
            } else if (verdict == AccessVerdict::Busy) {
                ++busy;
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    // An address that never logged in has 12 of the 16 places: the guesses beyond them are
    // turned away at once instead, and one that comes after a failure counts as one more.
    EXPECT_LE(wrong.load(), 5);
    // One guess is being checked and 12 can wait, so of 16 sent at once at most 16 - 1 - 12 = 3
    // find the line full.
    EXPECT_LE(
        busy.load(),
        kGuesses - 1 - static_cast<int>(PasswordCheckTurns::maxWaiting - PasswordCheckTurns::keptForKnown));
    // No guess may end with any verdict but these three.
    EXPECT_EQ(wrong.load() + blocked.load() + busy.load(), kGuesses);
    // The block is announced exactly once, however the threads interleave. The log can be read
    // without the mutex because every thread has been joined.
    EXPECT_EQ(std::count_if(log_.begin(), log_.end(),
                            [](const std::string& line) {
                                return line.ends_with("; blocked for a minute after 5 failures");
                            }),
              1);
}

/// Stands in for the slow password hash: the stored "hash" is "hash of " and the password. Counts
/// and records the checks, notes how many ran at once, and can hold each check until released,
/// so that a test decides when a check ends instead of racing one.
class RecordingVerifier {
public:
    // The returned function points back to this object, which therefore has to outlive every check
    // that uses it.
    CredentialCheck::PasswordVerifier verifier() {
        return [this](std::string_view stored, std::string_view password) {
            std::unique_lock lock(mutex_);
            // Noted before the wait, so checked() grows as soon as a check starts. Tests rely on
            // this to know that a held check has taken its turn.
            checked_.emplace_back(password);
            // running_ includes checks that are being held, so two checks allowed in together
            // would raise mostAtOnce_ to 2 even if neither had finished.
            mostAtOnce_ = std::max(mostAtOnce_, ++running_);
            changed_.notify_all();
            // Waiting gives up the mutex, so other checks can enter and be counted and the test
            // can still call checked(). When holding_ is false this passes at once.
            changed_.wait(lock, [this] { return !holding_; });
            --running_;
            return stored == "hash of " + std::string(password);
        };
    }

    // Holds every check that starts from here on; releaseAll() lets them go and also lets later
    // ones run straight through.
    void hold() {
        std::lock_guard lock(mutex_);
        holding_ = true;
    }
    void releaseAll() {
        {
            std::lock_guard lock(mutex_);
            holding_ = false;
        }
        changed_.notify_all();
    }
    std::vector<std::string> checked() {
        std::lock_guard lock(mutex_);
        return checked_;
    }
    int mostAtOnce() {
        std::lock_guard lock(mutex_);
        return mostAtOnce_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool holding_ = false;
    int running_ = 0;
    int mostAtOnce_ = 0;
    std::vector<std::string> checked_;
};

/// Waits for another thread's doing, up to a deadline that only a hang reaches.
bool eventually(const std::function<bool()>& condition) {
    // Real time, unlike the gate's clock: what is awaited here is the progress of real threads,
    // and a ManualClock would never reach a deadline by itself.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

/// A gate with credentials "frontdesk" / "open sesame" checked by a RecordingVerifier, and the
/// addresses that logged in before kept in memory on a wall clock of its own.
class PasswordCheckTest : public ::testing::Test {
protected:
    // Members are built in the order of their declaration, so clock_, wall_, hashes_ and the log
    // exist before known_ and gate_ take hold of them. Keep that order when adding members.
    PasswordCheckTest()
        : known_([this] { return KnownAddresses::TimePoint(wall_.now()); }, {}),
          gate_(ClientAllowList::parse(""),
                CredentialCheck("frontdesk", "hash of open sesame", hashes_.verifier()), clock_,
                [this](const std::string& line) {
                    std::lock_guard lock(mutex_);
                    log_.push_back(line);
                }) {
        // The gate gets a plain pointer. known_ is declared before gate_ and so is destroyed after
        // it.
        gate_.setKnownAddresses(&known_);
    }

    // Also covers a test that a failed ASSERT left early with checks still held. They are released
    // first, as waiting for a held check would never end, and all are awaited before the gate they
    // use is destroyed.
    ~PasswordCheckTest() override {
        hashes_.releaseAll();
        for (auto& check : running_) {
            check.wait();
        }
    }

    /// Starts admit() on a thread of its own; the future gives its verdict.
    std::shared_future<AccessVerdict> startAdmit(HttpRequest request, std::function<bool()> clientGone = {}) {
        // running_ keeps a copy of each future, and that matters: destroying the last future of a
        // std::async task waits for the task, so a caller that ignores the result would otherwise
        // block on a held check. The request is moved into the task, so callers may pass a
        // temporary.
        running_.push_back(std::async(std::launch::async, [this, request = std::move(request), clientGone] {
                               HttpResponse response;
                               return gate_.admit(request, response, clientGone).verdict;
                           }).share());
        return running_.back();
    }

    AccessVerdict admitNow(const HttpRequest& request, HttpResponse& response) {
        return gate_.admit(request, response).verdict;
    }

    std::vector<std::string> log() {
        std::lock_guard lock(mutex_);
        return log_;
    }

    // Asked before get(), which would wait without limit if the verdict never came.
    static bool ends(const std::shared_future<AccessVerdict>& verdict) {
        return verdict.wait_for(10s) == std::future_status::ready;
    }

    /// A login of the desk at `address` found right, and then not used for ten minutes: it is no
    /// longer remembered, but its address is known.
    void loggedInBefore(const std::string& address) {
        HttpResponse response;
        ASSERT_EQ(admitNow(requestFrom(address, {{"frontdesk", "open sesame"}}), response),
                  AccessVerdict::Admitted);
        clock_.advance(RememberedCredentials::forgetAfter);
        ASSERT_TRUE(known_.knows(address));
    }

    /// Starts a check that takes the turn and holds it, with every later check held too.
    void holdTheTurn(const std::string& address) {
        hashes_.hold();
        // Counted from what is there already, as earlier logins may have been checked. Once the
        // count has grown, the turn is surely taken, and a login that needs a hash after this can
        // only wait or be turned away.
        const auto before = hashes_.checked().size();
        startAdmit(requestFrom(address, {{"frontdesk", "held"}}));
        ASSERT_TRUE(eventually([&] { return hashes_.checked().size() == before + 1; }));
    }

    ManualClock clock_;
    // Separate from clock_, so that moving the gate's time by ten minutes to lapse a login does
    // not age the known addresses.
    ManualClock wall_{1'780'000'000'000ms};
    RecordingVerifier hashes_;
    std::mutex mutex_;
    std::vector<std::string> log_;
    KnownAddresses known_;
    AccessGate gate_;
    // Every admit started in the background, in the order of starting, including those whose
    // future the test did not keep.
    std::vector<std::shared_future<AccessVerdict>> running_;
};

TEST_F(PasswordCheckTest, ARememberedLoginNeedsNoHashUntilTenMinutesWithoutUse) {
    const auto desk = requestFrom("10.0.0.1", {{"frontdesk", "open sesame"}});
    EXPECT_TRUE(gate_.needsSlowCheck(desk));
    HttpResponse first;
    EXPECT_EQ(admitNow(desk, first), AccessVerdict::Admitted);
    EXPECT_EQ(hashes_.checked().size(), 1u);

    // Each use starts the ten minutes again; the same value from another address is the same login.
    // In the last second the io thread is told to leave it to a request thread, which still finds
    // it remembered.
    const struct {
        std::chrono::milliseconds wait;
        const char* address;
        bool slow;
        bool hashed;
    } steps[] = {
        {0ms, "10.0.0.1", false, false},
        {9min + 58s, "10.0.0.1", false, false},
        {9min + 58s, "10.0.0.2", false, false},
        {9min + 59s, "10.0.0.1", true, false},
        {9min + 59s + 999ms, "10.0.0.1", true, false},
        {10min, "10.0.0.1", true, true},
        {1s, "10.0.0.1", false, false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(testing::Message() << step.wait.count() << " ms later from " << step.address);
        clock_.advance(step.wait);
        const auto request = requestFrom(step.address, {{"frontdesk", "open sesame"}});
        EXPECT_EQ(gate_.needsSlowCheck(request), step.slow);
        // Taken anew for each step, so that one expected hash does not shift the count for the
        // steps after it.
        const auto before = hashes_.checked().size();
        HttpResponse response;
        EXPECT_EQ(admitNow(request, response), AccessVerdict::Admitted);
        EXPECT_EQ(hashes_.checked().size(), before + (step.hashed ? 1 : 0));
    }

    // Only the value found right is remembered: a wrong password still costs a check and fails.
    HttpResponse wrong;
    EXPECT_EQ(admitNow(requestFrom("10.0.0.1", {{"frontdesk", "open sesamE"}}), wrong),
              AccessVerdict::WrongCredentials);
    EXPECT_EQ(hashes_.checked().back(), "open sesamE");
}

TEST_F(PasswordCheckTest, NewCredentialsForgetEveryRememberedLogin) {
    const auto desk = requestFrom("10.0.0.1", {{"frontdesk", "open sesame"}});
    HttpResponse response;
    ASSERT_EQ(admitNow(desk, response), AccessVerdict::Admitted);
    ASSERT_FALSE(gate_.needsSlowCheck(desk));

    // Same user, another password. The old login must not get in on the strength of having been
    // remembered, so it is hashed again, the second check in all, and fails.
    gate_.replaceCredentials(CredentialCheck("frontdesk", "hash of new words", hashes_.verifier()));
    EXPECT_TRUE(gate_.needsSlowCheck(desk));
    HttpResponse old;
    EXPECT_EQ(admitNow(desk, old), AccessVerdict::WrongCredentials);
    EXPECT_EQ(hashes_.checked().size(), 2u);
    HttpResponse renewed;
    EXPECT_EQ(admitNow(requestFrom("10.0.0.1", {{"frontdesk", "new words"}}), renewed),
              AccessVerdict::Admitted);
}

TEST_F(PasswordCheckTest, ACheckRunningWhileCredentialsChangeRemembersNothing) {
    hashes_.hold();
    const auto desk = requestFrom("10.0.0.1", {{"frontdesk", "open sesame"}});
    const auto verdict = startAdmit(desk);
    // Makes sure the check has begun with the old credentials before they are replaced.
    ASSERT_TRUE(eventually([&] { return hashes_.checked().size() == 1; }));
    // Has to return while the check is still held, because the check is released only afterwards.
    // Waiting here for the turn would hang the test.
    gate_.replaceCredentials(CredentialCheck("frontdesk", "hash of new words", hashes_.verifier()));
    hashes_.releaseAll();
    ASSERT_TRUE(ends(verdict));
    // Right for the credentials it was checked against, but not to be remembered for the new ones,
    // nor its address known by them.
    EXPECT_EQ(verdict.get(), AccessVerdict::Admitted);
    EXPECT_TRUE(gate_.needsSlowCheck(desk));
    EXPECT_FALSE(known_.knows("10.0.0.1"));
}

TEST_F(PasswordCheckTest, OnlyAnUnrememberedBasicLoginNeedsTheSlowCheck) {
    HttpResponse response;
    ASSERT_EQ(admitNow(requestFrom("10.0.0.1", {{"frontdesk", "open sesame"}}), response),
              AccessVerdict::Admitted);
    for (int i = 0; i < 5; ++i) {
        HttpResponse refused;
        admitNow(requestFrom("10.0.0.9", {{"frontdesk", "guess"}}), refused);
    }
    // A login is remembered by the exact text of its header: the scheme in small letters is still
    // Basic but a different text, so it has to be checked. No header, an empty one and other
    // schemes leave nothing to hash.
    const struct {
        const char* name;
        HttpRequest request;
        bool slow;
    } cases[] = {
        {"remembered", requestFrom("10.0.0.1", {{"frontdesk", "open sesame"}}), false},
        {"another password", requestFrom("10.0.0.1", {{"frontdesk", "open sesamE"}}), true},
        {"another user", requestFrom("10.0.0.1", {{"frontdesk2", "open sesame"}}), true},
        {"the scheme in small letters",
         requestWithAuthorization("10.0.0.1", "basic " + encodeBase64("frontdesk:open sesame")), true},
        {"no credentials", requestFrom("10.0.0.1"), false},
        {"empty header", requestWithAuthorization("10.0.0.1", ""), false},
        {"Bearer", requestWithAuthorization("10.0.0.1", "Bearer abc"), false},
        {"Basic and a tab", requestWithAuthorization("10.0.0.1", "Basic\t" + encodeBase64("frontdesk:x")),
         false},
        {"blocked address", requestFrom("10.0.0.9", {{"frontdesk", "open sesame"}}), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(gate_.needsSlowCheck(c.request), c.slow);
    }

    // A block about to end is a slow check already: the io thread must not be the one to find
    // it ended and start hashing.
    const auto guess = requestFrom("10.0.0.9", {{"frontdesk", "open sesamE"}});
    // Leaves the block 1 ms more than quickMargin, so the answer is still quick. The next
    // millisecond brings it down to the margin itself, and from there on the request counts as
    // slow.
    clock_.advance(FailureLimiter::blockTime - AccessGate::quickMargin - 1ms);
    EXPECT_FALSE(gate_.needsSlowCheck(guess));
    clock_.advance(1ms);
    EXPECT_TRUE(gate_.needsSlowCheck(guess));

    AccessGate withoutCredentials(ClientAllowList::parse("10.0.0.0/8"), CredentialCheck(), clock_,
                                  [](const std::string&) {});
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("without credentials: ") + c.name);
        // Without credentials there is nothing to hash, whatever the header says.
        EXPECT_FALSE(withoutCredentials.needsSlowCheck(c.request));
    }
}

TEST_F(PasswordCheckTest, ChecksRunOneAtATimeAndTakeTurnsRoundTheAddresses) {
    hashes_.hold();
    const auto first = startAdmit(requestFrom("10.0.0.1", {{"frontdesk", "a1"}}));
    ASSERT_TRUE(eventually([&] { return hashes_.checked().size() == 1; }));
    // Each joins the line only after the one before it, so the order of arrival is known.
    const struct {
        const char* address;
        const char* password;
    } arrivals[] = {
        {"10.0.0.1", "a2"}, {"10.0.0.1", "a3"}, {"10.0.0.2", "b1"}, {"10.0.0.2", "b2"}, {"10.0.0.3", "c1"}};
    std::size_t waiting = 0;
    for (const auto& arrival : arrivals) {
        startAdmit(requestFrom(arrival.address, {{"frontdesk", arrival.password}}));
        ++waiting;
        // The running check is not counted among the waiting ones, so the number goes from 1 to 5
        // while a1 holds the turn.
        ASSERT_TRUE(eventually([&] { return gate_.waitingChecks() == waiting; }));
    }
    EXPECT_EQ(hashes_.checked().size(), 1u);

    hashes_.releaseAll();
    for (const auto& verdict : running_) {
        ASSERT_TRUE(ends(verdict));
        // No address sends more than three wrong passwords here, so none is blocked before its
        // turn comes.
        EXPECT_EQ(verdict.get(), AccessVerdict::WrongCredentials);
    }
    // An address's second check waits behind its first, and the turn goes round the addresses in
    // the order they joined the line (10.0.0.1 came back first, with a2) rather than serving one
    // address's pile first.
    EXPECT_EQ(hashes_.checked(), (std::vector<std::string>{"a1", "a2", "b1", "c1", "a3", "b2"}));
    EXPECT_EQ(hashes_.mostAtOnce(), 1);
}

TEST_F(PasswordCheckTest, AddressesThatLoggedInBeforeAreCheckedAheadOfEveryGuess) {
    loggedInBefore("10.0.0.50");
    loggedInBefore("10.0.0.51");
    holdTheTurn("10.0.1.0");
    // Guesses from addresses that never logged in, more than their part of the line can hold.
    constexpr auto unknownPlaces = PasswordCheckTurns::maxWaiting - PasswordCheckTurns::keptForKnown;
    for (std::size_t i = 1; i <= unknownPlaces; ++i) {
        // Every guess has an address of its own, so none of them is blocked and each keeps its
        // place. With 16 places and 4 of them kept for known addresses, 12 fill the part open to
        // unknown ones, and the next is turned away.
        startAdmit(requestFrom("10.0.1." + std::to_string(i), {{"frontdesk", "g" + std::to_string(i)}}));
        ASSERT_TRUE(eventually([&] { return gate_.waitingChecks() == i; }));
    }
    HttpResponse guessBusy;
    EXPECT_EQ(admitNow(requestFrom("10.0.1.99", {{"frontdesk", "g99"}}), guessBusy), AccessVerdict::Busy);

    // The desks come after every guess, and still find places, and the next turns; among
    // themselves they take turns as every address does.
    const struct {
        const char* address;
        const char* password;
    } desks[] = {{"10.0.0.50", "a-typo"},
                 {"10.0.0.50", "open sesame"},
                 {"10.0.0.51", "b-typo"},
                 {"10.0.0.51", "open sesame"}};
    for (std::size_t i = 0; i < std::size(desks); ++i) {
        startAdmit(requestFrom(desks[i].address, {{"frontdesk", desks[i].password}}));
        // Waiting for each desk to join fixes the order of arrival, on which the expected order of
        // checks depends.
        ASSERT_TRUE(
            eventually([&] { return gate_.waitingChecks(PasswordCheckTurns::Lane::Known) == i + 1; }));
    }
    // The line is bounded all the same.
    HttpResponse deskBusy;
    // 12 guesses and 4 desk logins make 16, so now even a known address finds no place.
    EXPECT_EQ(admitNow(requestFrom("10.0.0.51", {{"frontdesk", "open sesame"}}), deskBusy),
              AccessVerdict::Busy);
    EXPECT_EQ(gate_.waitingChecks(), PasswordCheckTurns::maxWaiting);

    hashes_.releaseAll();
    for (const auto& verdict : running_) {
        ASSERT_TRUE(ends(verdict));
    }
    // The second desk's right login is the first's, remembered by its turn: no second hash.
    std::vector<std::string> expected{"open sesame", "open sesame", "held",
                                      "a-typo",      "b-typo",      "open sesame"};
    for (std::size_t i = 1; i <= unknownPlaces; ++i) {
        expected.push_back("g" + std::to_string(i));
    }
    EXPECT_EQ(hashes_.checked(), expected);
    EXPECT_EQ(hashes_.mostAtOnce(), 1);
}

TEST_F(PasswordCheckTest, AFullLineCountsAsAFailureOnlyForAnAddressThatFailedWithinAMinute) {
    // One failure more than a minute ago, and four failures just now.
    HttpResponse response;
    EXPECT_EQ(admitNow(requestFrom("10.0.5.3", {{"frontdesk", "old guess"}}), response),
              AccessVerdict::WrongCredentials);
    // Moves the first failure to exactly one window ago, where it no longer counts. The four
    // failures below are recorded after this and stay fresh for the rest of the test.
    clock_.advance(FailureLimiter::window);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(admitNow(requestFrom("10.0.5.1", {{"frontdesk", "guess"}}), response),
                  AccessVerdict::WrongCredentials);
    }
    holdTheTurn("10.0.1.0");
    constexpr auto unknownPlaces = PasswordCheckTurns::maxWaiting - PasswordCheckTurns::keptForKnown;
    for (std::size_t i = 1; i <= unknownPlaces; ++i) {
        // The order of arrival does not matter in this test, so it only waits until all the places
        // are taken.
        startAdmit(requestFrom("10.0.1." + std::to_string(i), {{"frontdesk", "guess"}}));
    }
    ASSERT_TRUE(eventually([&] { return gate_.waitingChecks() == unknownPlaces; }));

    const struct {
        const char* address;
        AccessVerdict verdict;
        const char* logLine;
    } steps[] = {
        // Its fifth failure: the line being full spares a guesser nothing.
        {"10.0.5.1", AccessVerdict::Busy,
         "Refused 10.0.5.1: too many logins waiting to be checked; blocked for a minute after 5 failures"},
        {"10.0.5.1", AccessVerdict::TooManyFailures, "Refused 10.0.5.1: too many failed logins"},
        // A desk that never failed, however often it is told to come back, is never blocked.
        {"10.0.5.2", AccessVerdict::Busy, "Refused 10.0.5.2: too many logins waiting to be checked"},
        {"10.0.5.2", AccessVerdict::Busy, "Refused 10.0.5.2: too many logins waiting to be checked"},
        {"10.0.5.2", AccessVerdict::Busy, "Refused 10.0.5.2: too many logins waiting to be checked"},
        {"10.0.5.2", AccessVerdict::Busy, "Refused 10.0.5.2: too many logins waiting to be checked"},
        {"10.0.5.2", AccessVerdict::Busy, "Refused 10.0.5.2: too many logins waiting to be checked"},
        {"10.0.5.2", AccessVerdict::Busy, "Refused 10.0.5.2: too many logins waiting to be checked"},
        // A failure older than a minute is forgotten, so this one is not counted either.
        {"10.0.5.3", AccessVerdict::Busy, "Refused 10.0.5.3: too many logins waiting to be checked"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.address);
        HttpResponse refused;
        EXPECT_EQ(admitNow(requestFrom(step.address, {{"frontdesk", "open sesame"}}), refused), step.verdict);
        // While the one check is held the waiting threads log nothing, so the last line belongs to
        // this request.
        EXPECT_EQ(log().back(), step.logLine);
    }

    hashes_.releaseAll();
    for (const auto& verdict : running_) {
        ASSERT_TRUE(ends(verdict));
    }
    for (const char* address : {"10.0.5.2", "10.0.5.3"}) {
        SCOPED_TRACE(address);
        HttpResponse right;
        EXPECT_EQ(admitNow(requestFrom(address, {{"frontdesk", "open sesame"}}), right),
                  AccessVerdict::Admitted);
    }
    HttpResponse blocked;
    // The clock has not moved since the block began, so it still holds, and the right password
    // does not lift it.
    EXPECT_EQ(admitNow(requestFrom("10.0.5.1", {{"frontdesk", "open sesame"}}), blocked),
              AccessVerdict::TooManyFailures);
}

TEST_F(PasswordCheckTest, AChecksWhoseClientLeftIsDroppedUnhashed) {
    // The turn is free, but the client is gone already.
    HttpResponse response;
    EXPECT_EQ(
        gate_.admit(requestFrom("10.0.0.2", {{"frontdesk", "open sesame"}}), response, [] { return true; })
            .verdict,
        AccessVerdict::ClientGone);
    EXPECT_TRUE(hashes_.checked().empty());

    hashes_.hold();
    const auto first = startAdmit(requestFrom("10.0.0.1", {{"frontdesk", "a1"}}));
    ASSERT_TRUE(eventually([&] { return hashes_.checked().size() == 1; }));
    // Shared with the task rather than a local taken by reference: after a failed ASSERT the
    // locals of the test are gone before the destructor of the fixture waits for the task.
    auto left = std::make_shared<std::atomic<bool>>(false);
    const auto leaving =
        startAdmit(requestFrom("10.0.0.2", {{"frontdesk", "open sesame"}}), [left] { return left->load(); });
    ASSERT_TRUE(eventually([&] { return gate_.waitingChecks() == 1; }));
    const auto staying = startAdmit(requestFrom("10.0.0.3", {{"frontdesk", "c1"}}));
    ASSERT_TRUE(eventually([&] { return gate_.waitingChecks() == 2; }));

    // Gone while the turn is still taken: it leaves the line without waiting for the turn.
    left->store(true);
    // The first check is still held here, so this verdict can only come from noticing the client,
    // not from getting the turn.
    ASSERT_TRUE(ends(leaving));
    EXPECT_EQ(leaving.get(), AccessVerdict::ClientGone);
    EXPECT_EQ(gate_.waitingChecks(), 1u);

    hashes_.releaseAll();
    ASSERT_TRUE(ends(first));
    ASSERT_TRUE(ends(staying));
    EXPECT_EQ(hashes_.checked(), (std::vector<std::string>{"a1", "c1"}));
    const auto lines = log();
    // Once for the login dropped with the turn free, and once for the one that left the line.
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         "Dropped the login of 10.0.0.2: the client left before it was checked"),
              2);
    // Its password was never checked, so the desk's login is not remembered either.
    EXPECT_TRUE(gate_.needsSlowCheck(requestFrom("10.0.0.2", {{"frontdesk", "open sesame"}})));
}

TEST_F(PasswordCheckTest, BeyondSixteenWaitingChecksTheAnswerIs503AtOnce) {
    loggedInBefore("10.0.3.1");
    loggedInBefore("10.0.2.1");
    holdTheTurn("10.0.1.0");
    // Addresses that never logged in fill their part of the line, and the places kept for the
    // known ones make the rest.
    constexpr auto unknownPlaces = PasswordCheckTurns::maxWaiting - PasswordCheckTurns::keptForKnown;
    for (std::size_t i = 1; i <= unknownPlaces; ++i) {
        // Few addresses, as from a handful of hosts each opening several connections.
        startAdmit(requestFrom("10.0.1." + std::to_string(i % 4), {{"frontdesk", "guess"}}));
    }
    ASSERT_TRUE(eventually([&] { return gate_.waitingChecks() == unknownPlaces; }));
    HttpResponse unknownBusy;
    EXPECT_EQ(admitNow(requestFrom("10.0.2.2", {{"frontdesk", "open sesame"}}), unknownBusy),
              AccessVerdict::Busy);
    for (std::size_t i = 0; i < PasswordCheckTurns::keptForKnown; ++i) {
        startAdmit(requestFrom("10.0.3.1", {{"frontdesk", "known " + std::to_string(i)}}));
    }
    // Written as a number on purpose of the test's name: changing maxWaiting makes this wait fail.
    ASSERT_TRUE(eventually([&] { return gate_.waitingChecks() == 16; }));

    // Answered while the held check still runs: it does not wait.
    HttpResponse busy;
    // This address is known, but the places kept for known ones are taken as well, so it is
    // refused like any other.
    EXPECT_EQ(admitNow(requestFrom("10.0.2.1", {{"frontdesk", "open sesame"}}), busy), AccessVerdict::Busy);
    EXPECT_EQ(busy.statusCode, 503);
    EXPECT_EQ(busy.statusText, "Service Unavailable");
    EXPECT_EQ(busy.contentType, "text/plain");
    EXPECT_EQ(busy.bodyText, "Too many logins are waiting to be checked; try again in a few seconds.");
    EXPECT_EQ(busy.extraHeaders, (std::vector<std::pair<std::string, std::string>>{{"Retry-After", "5"}}));
    EXPECT_EQ(busy.outcome.code, "checks_waiting");
    EXPECT_TRUE(busy.outcome.refusal);
    EXPECT_EQ(log().back(), "Refused 10.0.2.1: too many logins waiting to be checked");
    // Refused for a full line is no failed login.
    EXPECT_TRUE(gate_.needsSlowCheck(requestFrom("10.0.2.1", {{"frontdesk", "open sesame"}})));
    EXPECT_TRUE(gate_.needsSlowCheck(requestFrom("10.0.2.2", {{"frontdesk", "open sesame"}})));

    hashes_.releaseAll();
    for (const auto& verdict : running_) {
        ASSERT_TRUE(ends(verdict));
        // Whoever got a place in the line keeps it and is checked; Busy is given only on arrival.
        EXPECT_NE(verdict.get(), AccessVerdict::Busy);
    }
    HttpResponse later;
    EXPECT_EQ(admitNow(requestFrom("10.0.2.1", {{"frontdesk", "open sesame"}}), later),
              AccessVerdict::Admitted);
}

TEST_F(PasswordCheckTest, ClosingAnswersEveryWaitingCheckAtOnceAndLetsTheRunningOneEnd) {
    loggedInBefore("10.0.0.3");
    hashes_.hold();
    const auto running = startAdmit(requestFrom("10.0.0.1", {{"frontdesk", "open sesame"}}));
    // Two, because the login in loggedInBefore() was the first check.
    ASSERT_TRUE(eventually([&] { return hashes_.checked().size() == 2; }));
    std::vector<std::shared_future<AccessVerdict>> waiting;
    waiting.push_back(startAdmit(requestFrom("10.0.0.2", {{"frontdesk", "open sesame"}})));
    waiting.push_back(startAdmit(requestFrom("10.0.0.3", {{"frontdesk", "open sesame"}})));
    waiting.push_back(startAdmit(requestFrom("10.0.0.3", {{"frontdesk", "typo"}})));
    ASSERT_TRUE(eventually([&] { return gate_.waitingChecks() == 3; }));
    ASSERT_TRUE(eventually([&] { return gate_.waitingChecks(PasswordCheckTurns::Lane::Known) == 2; }));

    // Called while the running check is held, so close() cannot wait for it either.
    gate_.close();
    // Both lanes are answered while the running check is still held: nobody waits for it.
    for (const auto& verdict : waiting) {
        ASSERT_TRUE(ends(verdict));
        EXPECT_EQ(verdict.get(), AccessVerdict::Ending);
    }
    EXPECT_EQ(gate_.waitingChecks(), 0u);
    HttpResponse later;
    EXPECT_EQ(admitNow(requestFrom("10.0.0.3", {{"frontdesk", "open sesame"}}), later),
              AccessVerdict::Ending);
    EXPECT_EQ(later.statusCode, 503);
    EXPECT_EQ(later.bodyText, "The program is ending; the login was not checked.");
    EXPECT_EQ(log().back(), "Refused 10.0.0.3: the program is ending");

    hashes_.releaseAll();
    ASSERT_TRUE(ends(running));
    // The check that had begun is finished and its answer stands; closing takes back only the ones
    // still waiting.
    EXPECT_EQ(running.get(), AccessVerdict::Admitted);
    // The same two as before closing: none of the waiting logins was hashed, nor the one that came
    // afterwards.
    EXPECT_EQ(hashes_.checked().size(), 2u);
}

TEST_F(PasswordCheckTest, ABlockedAddressGets429EvenForARememberedLogin) {
    const auto desk = requestFrom("10.0.0.5", {{"frontdesk", "open sesame"}});
    HttpResponse response;
    ASSERT_EQ(admitNow(desk, response), AccessVerdict::Admitted);
    for (int i = 0; i < 5; ++i) {
        HttpResponse refused;
        EXPECT_EQ(admitNow(requestFrom("10.0.0.5", {{"frontdesk", "guess"}}), refused),
                  AccessVerdict::WrongCredentials);
    }
    // From here on the number must not change: the blocked request, the login from elsewhere and
    // the one after the block all do without a hash.
    const auto hashed = hashes_.checked().size();
    HttpResponse blocked;
    // The block is looked at before the remembered login, so the right password is refused as
    // well.
    EXPECT_EQ(admitNow(desk, blocked), AccessVerdict::TooManyFailures);
    EXPECT_EQ(blocked.statusCode, 429);
    EXPECT_EQ(hashes_.checked().size(), hashed);
    // The same login from another address is still remembered.
    HttpResponse elsewhere;
    EXPECT_EQ(admitNow(requestFrom("10.0.0.6", {{"frontdesk", "open sesame"}}), elsewhere),
              AccessVerdict::Admitted);
    EXPECT_EQ(hashes_.checked().size(), hashed);

    // The block is over, but the login is not forgotten: its ten minutes outlast the one minute of
    // the block, so it is admitted without a new check.
    clock_.advance(FailureLimiter::blockTime);
    HttpResponse after;
    EXPECT_EQ(admitNow(desk, after), AccessVerdict::Admitted);
    EXPECT_EQ(hashes_.checked().size(), hashed);
}

TEST_F(PasswordCheckTest, OtherSchemesGet401WithTheChallengeAndCountAsGuesses) {
    // Five headers, as many as the failures that start a block. Two carry the right login behind
    // something that is not "Basic" and a blank, and must still be refused without being decoded
    // and checked.
    const std::string others[] = {
        "Bearer abc.def.ghi",
        "Basic\t" + encodeBase64("frontdesk:open sesame"),
        "Digest username=\"frontdesk\"",
        "Basicx " + encodeBase64("frontdesk:open sesame"),
        "NTLM",
    };
    for (std::size_t i = 0; i < std::size(others); ++i) {
        SCOPED_TRACE(others[i]);
        HttpResponse response;
        EXPECT_EQ(admitNow(requestWithAuthorization("10.0.0.7", others[i]), response),
                  AccessVerdict::WrongCredentials);
        EXPECT_EQ(response.statusCode, 401);
        EXPECT_EQ(response.statusText, "Unauthorized");
        EXPECT_EQ(response.bodyText, "A user name and password are needed.");
        EXPECT_EQ(response.extraHeaders, (std::vector<std::pair<std::string, std::string>>{
                                             {"WWW-Authenticate", "Basic realm=\"RoomCard Bridge\""}}));
        // The first four log the plain refusal; the fifth also reports the block it started.
        EXPECT_EQ(log().back(), i + 1 < std::size(others)
                                    ? "Refused 10.0.0.7: unsupported authorization scheme"
                                    : "Refused 10.0.0.7: unsupported authorization scheme; blocked for a "
                                      "minute after 5 failures");
    }
    // None of them cost a hash, yet together they blocked the address, so the right login that
    // follows is refused.
    EXPECT_TRUE(hashes_.checked().empty());
    HttpResponse right;
    EXPECT_EQ(admitNow(requestFrom("10.0.0.7", {{"frontdesk", "open sesame"}}), right),
              AccessVerdict::TooManyFailures);

    // Without credentials nothing is asked of the header: the request parser decides about it.
    AccessGate open(ClientAllowList::parse(""), CredentialCheck(), clock_, [](const std::string&) {});
    HttpResponse admitted;
    EXPECT_EQ(open.admit(requestWithAuthorization("10.0.0.7", "Bearer abc"), admitted).verdict,
              AccessVerdict::Admitted);
    EXPECT_EQ(admitted.statusCode, 200);
}

}  // namespace
}  // namespace roomcard
