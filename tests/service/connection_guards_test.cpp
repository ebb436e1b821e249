/*
 * Checks when a connection's time runs out and how often refusals are logged, without sockets or
 * real waiting. The deadline tests build time points by hand and pass them with a phase to
 * dueDeadline(), which answers with a moment and an outcome. The log test moves a manual clock
 * forward between decisions, and there the order of calls matters, because each decision depends
 * on the lines already granted.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "base/monotonic_clock.h"
#include "service/http/connection_deadlines.h"
#include "service/http/refusal_log_limit.h"

namespace roomcard {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Offsets instead of time points: the body bytes count from the body's start, the expected
// deadline from the accept, so a sum such as 2s + 3s + 10s shows its parts.
struct DeadlineCase {
    const char* name;
    ConnectionPhase phase;
    Clock::duration lastBodyBytesAfterBodyStart;
    Clock::duration expectedAfterAccept;
    DeadlineOutcome outcome;
};

TEST(ConnectionDeadlines, EachPhaseHasItsDeadlineAndOutcome) {
    const Clock::time_point accepted{};
    ConnectionTimes times;
    times.accepted = accepted;
    times.bodyStarted = accepted + 2s;
    times.answerStarted = accepted + 5s;
    const ConnectionDeadlines limits;
    const DeadlineCase cases[] = {
        {"silent client is closed", ConnectionPhase::AwaitingFirstByte, 0s, 10s, DeadlineOutcome::Close},
        {"slow head gets 408", ConnectionPhase::ReadingHead, 0s, 10s, DeadlineOutcome::RequestTimeout},
        {"stalled body", ConnectionPhase::ReadingBody, 3s, 2s + 3s + 10s, DeadlineOutcome::RequestTimeout},
        // Bytes that keep coming do not hold the connection past the body's whole deadline.
        {"trickling body", ConnectionPhase::ReadingBody, 55s, 2s + 60s, DeadlineOutcome::RequestTimeout},
        {"answer not taken", ConnectionPhase::Answering, 0s, 5s + 10s, DeadlineOutcome::Close},
    };
    for (const DeadlineCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The only time that differs between cases; it has to be set before dueDeadline() reads
        // `times`.
        times.lastBodyBytes = times.bodyStarted + c.lastBodyBytesAfterBodyStart;
        const DueDeadline due = dueDeadline(c.phase, times, limits);
        EXPECT_EQ(due.outcome, c.outcome);
        // For the trickling body the last bytes come at 57 s, which would allow until 67 s, but
        // the whole body's limit ends at 62 s and the earlier one wins. The stalled body ends at
        // 15 s, well before that limit.
        EXPECT_EQ(due.at - accepted, c.expectedAfterAccept);
    }
    // The service's own work (access check, card queue, handler) is not the client's delay.
    EXPECT_EQ(dueDeadline(ConnectionPhase::Serving, times, limits).outcome, DeadlineOutcome::None);
}

TEST(ConnectionDeadlines, TestsMayOnlyShortenThem) {
    struct ScaleCase {
        const char* text;
        double factor;
    };
    // Only a complete number above 0 and below 1 shortens; the rest fall back to 1.0. "nan" needs
    // its own case because comparisons with it are false, so a plain range check can let it
    // through.
    const ScaleCase cases[] = {
        {"0.05", 0.05}, {"0.5", 0.5}, {"1", 1.0},    {"2", 1.0},   {"0", 1.0},
        {"-0.5", 1.0},  {"", 1.0},    {"0.1x", 1.0}, {"nan", 1.0},
    };
    for (const ScaleCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_DOUBLE_EQ(ConnectionDeadlines::scaleFrom(c.text), c.factor);
    }
    const ConnectionDeadlines shortened = ConnectionDeadlines{}.scaled(0.05);
    EXPECT_EQ(shortened.head, 500ms);
    EXPECT_EQ(shortened.bodyTotal, 3s);
    EXPECT_EQ(shortened.linger, 1s);
}

TEST(RefusalLogLimit, OneLinePerAddressPerMinuteAndFewOverall) {
    ManualClock clock;
    // The cap of 3 covers all addresses together: .1, .2 and .3 use it up, so .4 gets the notice.
    RefusalLogLimit limit(clock, 3);
    using Decision = RefusalLogLimit::Decision;
    EXPECT_EQ(limit.decide("192.0.2.1"), Decision::Log);
    EXPECT_EQ(limit.decide("192.0.2.1"), Decision::Skip);
    clock.advance(59s);
    EXPECT_EQ(limit.decide("192.0.2.1"), Decision::Skip);
    EXPECT_EQ(limit.decide("192.0.2.2"), Decision::Log);
    EXPECT_EQ(limit.decide("192.0.2.3"), Decision::Log);
    // Over the cap: one line says that more are left out, then nothing.
    EXPECT_EQ(limit.decide("192.0.2.4"), Decision::LogCapReached);
    EXPECT_EQ(limit.decide("192.0.2.5"), Decision::Skip);
    EXPECT_EQ(limit.decide("192.0.2.6"), Decision::Skip);
    // A minute after the window began, lines come again, still once per address per minute.
    clock.advance(1s);
    EXPECT_EQ(limit.decide("192.0.2.1"), Decision::Log);
    // Its line came at 59 s and it is now 60 s, so a new window does not clear an address's own
    // minute. The .5 below was only skipped before, so it may log.
    EXPECT_EQ(limit.decide("192.0.2.2"), Decision::Skip);
    EXPECT_EQ(limit.decide("192.0.2.5"), Decision::Log);
    clock.advance(60s);
    EXPECT_EQ(limit.decide("192.0.2.2"), Decision::Log);
}

}  // namespace
}  // namespace roomcard
