#include <gtest/gtest.h>

#include <optional>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "encoder/monotonic_clock.h"
#include "service/access_gate.h"
#include "service/client_allow_list.h"
#include "service/constant_time.h"
#include "service/credential_check.h"
#include "service/failure_limiter.h"
#include "service/password_hash.h"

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
        const auto list = ClientAllowList::parse(text);
        EXPECT_TRUE(list.empty());
        EXPECT_TRUE(list.allows("203.0.113.9"));
        EXPECT_TRUE(list.allows(""));
    }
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
            ADD_FAILURE() << "parsed";
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

TEST(ConstantTimeEquality, EqualOnlyForTheSameBytes) {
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
        EXPECT_EQ(equalInConstantTime(c.expected, c.presented), c.equal);
    }
}

TEST(FailureLimiter, FiveFailuresWithinAMinuteBlockForAMinute) {
    ManualClock clock;
    FailureLimiter limiter(clock);
    for (int i = 0; i < 4; ++i) {
        EXPECT_FALSE(limiter.recordFailure("10.0.0.5"));
        clock.advance(10s);
    }
    EXPECT_FALSE(limiter.blocked("10.0.0.5"));
    EXPECT_TRUE(limiter.recordFailure("10.0.0.5"));
    EXPECT_TRUE(limiter.blocked("10.0.0.5"));
    // Other addresses are not affected.
    EXPECT_FALSE(limiter.blocked("10.0.0.6"));
    // Failures during the block neither lengthen it nor start a new one.
    clock.advance(30s);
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
    EXPECT_FALSE(limiter.recordFailure("10.0.0.5"));
    EXPECT_FALSE(limiter.blocked("10.0.0.5"));
    clock.advance(1s);
    EXPECT_TRUE(limiter.recordFailure("10.0.0.5"));
    EXPECT_TRUE(limiter.blocked("10.0.0.5"));
}

TEST(FailureLimiter, ForgetsExpiredAddressesButKeepsRunningBlocks) {
    ManualClock clock;
    FailureLimiter limiter(clock);
    auto address = [](int prefix, int i) {
        return std::to_string(prefix) + "." + std::to_string(i / 65536) + "." +
               std::to_string(i / 256 % 256) + "." + std::to_string(i % 256);
    };
    for (int i = 0; i < 5000; ++i) {
        limiter.recordFailure(address(10, i));
    }
    clock.advance(30s);
    for (int i = 0; i < 5; ++i) {
        limiter.recordFailure("192.0.2.1");
    }
    clock.advance(31s);
    // The first 5000 have expired; the table is pruned as new addresses come in.
    for (int i = 0; i < 9000; ++i) {
        limiter.recordFailure(address(11, i));
    }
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
    EXPECT_TRUE(verifyPassword(first, "s3cret pass"));
    EXPECT_TRUE(verifyPassword(second, "s3cret pass"));
    for (const char* wrong : {"s3cret pas", "s3cret pass ", "S3cret pass", ""}) {
        SCOPED_TRACE(wrong);
        EXPECT_FALSE(verifyPassword(first, wrong));
    }
}

TEST(PasswordHash, ADamagedHashMatchesNothing) {
    const std::string good = hashPassword("pw");
    std::string flipped = good;
    flipped.back() = flipped.back() == 'A' ? 'B' : 'A';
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
    EXPECT_FALSE(CredentialCheck().matches("", ""));
}

/// A request as the parser leaves it: the peer, and Basic credentials when `user` is given.
HttpRequest requestFrom(const std::string& address,
                        std::optional<std::pair<std::string, std::string>> basic = {}) {
    HttpRequest request;
    request.remoteIp = address;
    request.document = "/ROOMCARD";
    if (basic) {
        request.headers.push_back({"Authorization", "Basic (encoded)"});
        request.authUsername = basic->first;
        request.authPassword = basic->second;
    }
    return request;
}

class AccessGateTest : public ::testing::Test {
protected:
    AccessGate gate(const char* allowed, bool withCredentials) {
        return AccessGate(ClientAllowList::parse(allowed),
                          withCredentials ? CredentialCheck("frontdesk", passwordHash()) : CredentialCheck(),
                          clock_, [this](const std::string& line) {
                              std::lock_guard lock(mutex_);
                              log_.push_back(line);
                          });
    }

    /// One hash for every test: hashing is slow on purpose.
    static const std::string& passwordHash() {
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
    EXPECT_EQ(open.admit(requestFrom("203.0.113.9", {{"x", "y"}}), response), AccessVerdict::Admitted);
    EXPECT_EQ(response.statusCode, 200);
    EXPECT_TRUE(log_.empty());
}

TEST_F(AccessGateTest, AClientOutsideTheListGets403AndOneLogLineNamingIt) {
    AccessGate onlyLocal = gate("127.0.0.1", false);
    EXPECT_FALSE(onlyLocal.open());
    HttpResponse refused;
    EXPECT_EQ(onlyLocal.admit(requestFrom("127.0.0.2"), refused), AccessVerdict::NotAllowedClient);
    EXPECT_EQ(refused.statusCode, 403);
    EXPECT_EQ(refused.statusText, "Forbidden");
    EXPECT_FALSE(refused.bodyText.empty());
    EXPECT_EQ(log_, std::vector<std::string>{"Refused 127.0.0.2: not an allowed client"});

    HttpResponse admitted;
    EXPECT_EQ(onlyLocal.admit(requestFrom("127.0.0.1"), admitted), AccessVerdict::Admitted);
    EXPECT_EQ(admitted.statusCode, 200);
    EXPECT_EQ(log_.size(), 1u);
}

TEST_F(AccessGateTest, CredentialsDecideBetween401AndTheHandler) {
    AccessGate guarded = gate("127.0.0.1", true);
    const struct {
        const char* name;
        HttpRequest request;
        AccessVerdict verdict;
        int status;
        const char* logLine;
    } cases[] = {
        {"none", requestFrom("127.0.0.1"), AccessVerdict::NoCredentials, 401,
         "Refused 127.0.0.1: no credentials"},
        {"wrong password", requestFrom("127.0.0.1", {{"frontdesk", "open sesamE"}}),
         AccessVerdict::WrongCredentials, 401, "Refused 127.0.0.1: wrong user name or password"},
        {"wrong user", requestFrom("127.0.0.1", {{"frontdesk2", "open sesame"}}),
         AccessVerdict::WrongCredentials, 401, "Refused 127.0.0.1: wrong user name or password"},
        {"right", requestFrom("127.0.0.1", {{"frontdesk", "open sesame"}}), AccessVerdict::Admitted, 200,
         nullptr},
        // The allow-list is checked first, even with the right credentials.
        {"right, from outside", requestFrom("127.0.0.2", {{"frontdesk", "open sesame"}}),
         AccessVerdict::NotAllowedClient, 403, "Refused 127.0.0.2: not an allowed client"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log_.clear();
        HttpResponse response;
        EXPECT_EQ(guarded.admit(c.request, response), c.verdict);
        EXPECT_EQ(response.statusCode, c.status);
        if (c.status == 401) {
            const std::vector<std::pair<std::string, std::string>> challenge = {
                {"WWW-Authenticate", "Basic realm=\"RoomCard Bridge\""}};
            EXPECT_EQ(response.extraHeaders, challenge);
        } else {
            EXPECT_TRUE(response.extraHeaders.empty());
        }
        EXPECT_EQ(log_, c.logLine ? std::vector<std::string>{c.logLine} : std::vector<std::string>{});
    }
}

TEST_F(AccessGateTest, FiveWrongGuessesBlockTheAddressForAMinuteEvenForTheRightPassword) {
    AccessGate guarded = gate("", true);
    const auto wrong = requestFrom("10.0.0.5", {{"frontdesk", "guess"}});
    const auto right = requestFrom("10.0.0.5", {{"frontdesk", "open sesame"}});
    for (int i = 0; i < 5; ++i) {
        HttpResponse response;
        EXPECT_EQ(guarded.admit(wrong, response), AccessVerdict::WrongCredentials);
        clock_.advance(1s);
    }
    EXPECT_EQ(log_.back(),
              "Refused 10.0.0.5: wrong user name or password; blocked for a minute after 5 failures");

    HttpResponse blocked;
    EXPECT_EQ(guarded.admit(right, blocked), AccessVerdict::TooManyFailures);
    EXPECT_EQ(blocked.statusCode, 429);
    EXPECT_EQ(blocked.statusText, "Too Many Requests");
    EXPECT_EQ(log_.back(), "Refused 10.0.0.5: too many failed logins");
    // Another address is not blocked, and requests without credentials are no guesses.
    HttpResponse other;
    EXPECT_EQ(guarded.admit(requestFrom("10.0.0.6", {{"frontdesk", "open sesame"}}), other),
              AccessVerdict::Admitted);

    clock_.advance(60s);
    HttpResponse after;
    EXPECT_EQ(guarded.admit(right, after), AccessVerdict::Admitted);
    EXPECT_EQ(after.statusCode, 200);
    for (const std::string& line : log_) {
        EXPECT_EQ(line.find("open sesame"), std::string::npos) << line;
        EXPECT_EQ(line.find("guess"), std::string::npos) << line;
    }
}

TEST_F(AccessGateTest, RequestsWithoutCredentialsAreNotCountedAsGuesses) {
    AccessGate guarded = gate("", true);
    for (int i = 0; i < 10; ++i) {
        HttpResponse response;
        EXPECT_EQ(guarded.admit(requestFrom("10.0.0.5"), response), AccessVerdict::NoCredentials);
    }
    HttpResponse right;
    EXPECT_EQ(guarded.admit(requestFrom("10.0.0.5", {{"frontdesk", "open sesame"}}), right),
              AccessVerdict::Admitted);
}

TEST_F(AccessGateTest, GuessesSentAtOnceGetNoMoreThanFiveChecks) {
    AccessGate guarded = gate("", true);
    constexpr int kGuesses = 16;
    std::atomic<int> wrong{0};
    std::atomic<int> blocked{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kGuesses; ++i) {
        threads.emplace_back([&, i] {
            HttpResponse response;
            const auto verdict = guarded.admit(
                requestFrom("10.0.0.5", {{"frontdesk", "guess " + std::to_string(i)}}), response);
            if (verdict == AccessVerdict::WrongCredentials) {
                ++wrong;
            } else if (verdict == AccessVerdict::TooManyFailures) {
                ++blocked;
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    EXPECT_EQ(wrong.load(), 5);
    EXPECT_EQ(blocked.load(), kGuesses - 5);
}

}  // namespace
}  // namespace roomcard
