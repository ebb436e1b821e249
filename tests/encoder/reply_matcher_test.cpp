/*
 * Pins down how the reply matcher finds frames of the form STX, 42, data, ETX in a byte stream. An
 * armed matcher waits for the start marker, collects data until ETX, delivers it and waits again;
 * a time-out or disarming makes it idle until the next arm(). The tests drive it through feed()
 * and checkTimeout() with times they pass in themselves, so none of them has to sleep. A recording
 * sink keeps the events and delivered frames that the tests compare.
 */
#include "encoder/reply_matcher.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace roomcard {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;

/// A matcher with a sink that keeps every event and every delivered frame.
struct RecordingMatcher {
    // The sink holds this object's address, so a RecordingMatcher must stay where it was built: a
    // copy's matcher would still record into the original.
    RecordingMatcher()
        : matcher([this](MatcherEvent event, std::string_view data) {
              events.push_back(event);
              if (event == MatcherEvent::delivered) {
                  frames.emplace_back(data);
              }
          }) {}

    std::vector<MatcherEvent> events;
    std::vector<std::string> frames;
    // Declared last, so the vectors its sink writes to are built before it and destroyed after it.
    ReplyMatcher matcher;
};

// Each piece arrives at the same time, so no time-out can affect the result however many pieces
// there are.
std::vector<std::string> framesOf(const std::vector<std::string>& pieces) {
    RecordingMatcher m;
    m.matcher.arm();
    for (const auto& piece : pieces) {
        m.matcher.feed(piece, 1000ms);
    }
    return m.frames;
}

struct FrameCase {
    const char* name;
    std::string input;
    std::vector<std::string> frames;
};

// The marker is written as two literals because a hex escape takes in every hex digit that
// follows: joined, \x02 and 42ABC would be read as one oversized escape. The s suffix keeps the
// length, without which the zero-byte case would end at its \0.
const std::vector<FrameCase> frameCases = {
    {"three data bytes",
     "\x02"
     "42ABC\x03"s,
     {"ABC"}},
    {"empty reply",
     "\x02"
     "42\x03"s,
     {""}},
    {"zero byte inside is passed on intact",
     "\x02"
     "42A\0B\x03"s,
     {"A\0B"s}},
    {"noise before the start marker",
     "xyz\x03\x01"
     "42\x02"
     "42ABC\x03"s,
     {"ABC"}},
    {"42 without STX is ignored", "42ABC\x03"s, {}},
    {"STX 4 STX 42 X ETX",
     "\x02"
     "4\x02"
     "42X\x03"s,
     {"X"}},
    {"STX STX 42 X ETX",
     "\x02\x02"
     "42X\x03"s,
     {"X"}},
    {"broken marker then a frame",
     "\x02"
     "4X42Z\x03\x02"
     "42Q\x03"s,
     {"Q"}},
    {"two frames in one feed",
     "\x02"
     "42A\x03\x02"
     "42B\x03"s,
     {"A", "B"}},
    {"noise between two frames",
     "\x02"
     "42A\x03junk\x02"
     "42B\x03tail"s,
     {"A", "B"}},
    {"start marker inside the data is data",
     "\x02"
     "42A\x02"
     "42B\x03"s,
     {"A\x02"
      "42B"}},
    {"incomplete frame delivers nothing",
     "\x02"
     "42ABC"s,
     {}},
};

// googletest finds this by argument lookup and prints the case name in place of the struct's raw
// bytes.
void PrintTo(const FrameCase& c, std::ostream* os) {
    *os << c.name;
}

class ReplyMatcherFrames : public ::testing::TestWithParam<FrameCase> {};

TEST_P(ReplyMatcherFrames, WholeFeedFindsTheFrames) {
    EXPECT_EQ(framesOf({GetParam().input}), GetParam().frames);
}

// Whatever the reception splits the bytes into, the same frames come out.
TEST_P(ReplyMatcherFrames, EverySplitGivesTheSameFrames) {
    const auto& input = GetParam().input;
    // Cuts the input into three pieces at every pair i <= j, empty pieces included. The seven
    // bytes of the first case give 8 * 9 / 2 = 36 splits.
    for (std::size_t i = 0; i <= input.size(); ++i) {
        for (std::size_t j = i; j <= input.size(); ++j) {
            EXPECT_EQ(framesOf({input.substr(0, i), input.substr(i, j - i), input.substr(j)}),
                      GetParam().frames)
                << "split at " << i << " and " << j;
        }
    }
    // Three pieces have at most two cuts; single bytes put a cut at every position at once.
    std::vector<std::string> bytes;
    for (const char c : input) {
        bytes.emplace_back(1, c);
    }
    EXPECT_EQ(framesOf(bytes), GetParam().frames) << "byte by byte";
}

INSTANTIATE_TEST_SUITE_P(Cases, ReplyMatcherFrames, ::testing::ValuesIn(frameCases), [](const auto& info) {
    std::string name;
    for (const char c : std::string(info.param.name)) {
        // Parameter names may hold only letters, digits and underscores, and must be unique, so
        // two case names that differ only in punctuation would clash. The cast is needed because
        // isalnum is undefined for negative char values.
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    return name;
});

TEST(ReplyMatcher, HoldsOnlyBytesThatMayStillBelongToAFrame) {
    RecordingMatcher m;
    m.matcher.arm();
    m.matcher.feed("noise\x03", 0ms);
    EXPECT_EQ(m.matcher.heldBytes(), 0u);
    m.matcher.feed(
        "xx\x02"
        "4",
        0ms);
    EXPECT_EQ(m.matcher.heldBytes(), 2u) << "a partial start marker is kept from its STX";
    m.matcher.feed("2DATA", 0ms);
    EXPECT_EQ(m.matcher.state(), ReplyMatcher::State::collecting);
    // The marker counts too: STX, 4 and 2 plus the four bytes of DATA make 7.
    EXPECT_EQ(m.matcher.heldBytes(), 7u);
    m.matcher.feed("\x03trailing", 0ms);
    EXPECT_EQ(m.matcher.heldBytes(), 0u);
    EXPECT_EQ(m.frames, std::vector<std::string>{"DATA"});
}

TEST(ReplyMatcher, ReportsEachStateChangeInOrder) {
    RecordingMatcher m;
    m.matcher.arm();
    m.matcher.feed(
        "\x02"
        "42A\x03\x02"
        "42",
        0ms);
    m.matcher.disarm();
    using E = MatcherEvent;
    // The second armed comes from the matcher itself, which arms again after a delivery without a
    // call to arm().
    EXPECT_EQ(m.events,
              (std::vector<E>{E::armed, E::collecting, E::delivered, E::armed, E::collecting, E::disarmed}));
}

TEST(ReplyMatcher, IdleMatcherTakesNothing) {
    RecordingMatcher m;
    m.matcher.feed(
        "\x02"
        "42A\x03",
        0ms);
    m.matcher.arm();
    m.matcher.feed(
        "\x02"
        "42B",
        0ms);
    m.matcher.disarm();
    m.matcher.feed(
        "C\x03\x02"
        "42D\x03",
        0ms);
    EXPECT_TRUE(m.frames.empty());
    EXPECT_EQ(m.matcher.heldBytes(), 0u);
    m.matcher.arm();
    // E and its ETX would complete the frame begun with B if disarming had kept it. As nothing was
    // kept, they are noise before the next STX.
    m.matcher.feed(
        "E\x03\x02"
        "42F\x03",
        0ms);
    EXPECT_EQ(m.frames, std::vector<std::string>{"F"})
        << "a frame cut off by disarming never completes later";
}

TEST(ReplyMatcher, ResetForgetsEverythingSilently) {
    RecordingMatcher m;
    m.matcher.arm();
    m.matcher.feed(
        "\x02"
        "42AB",
        0ms);
    const auto eventsBefore = m.events.size();
    // Unlike disarm(), which reports disarmed when it cuts off a frame, reset() must not call the
    // sink.
    m.matcher.reset();
    EXPECT_EQ(m.matcher.state(), ReplyMatcher::State::idle);
    EXPECT_EQ(m.matcher.heldBytes(), 0u);
    EXPECT_EQ(m.events.size(), eventsBefore);
}

/// Time-outs: the start marker completes at `start`; the end comes `after` later.
std::vector<std::string> framesWithEndAfter(std::chrono::milliseconds start,
                                            std::chrono::milliseconds after) {
    RecordingMatcher m;
    m.matcher.arm();
    m.matcher.feed(
        "\x02"
        "42DATA",
        start);
    // No checkTimeout() comes in between, so feed() itself has to test the time before it accepts
    // the ETX.
    m.matcher.feed("\x03", start + after);
    return m.frames;
}

TEST(ReplyMatcherTimeout, EndWithin110MsIsDeliveredWhereverTheTickStands) {
    // A tick is 55 ms, so 110 ms is exactly two ticks and never passes the limit of start plus
    // two. Starting at 5554 ms (tick 100), the end at 5664 ms is still in tick 102; one
    // millisecond more would be tick 103.
    for (std::chrono::milliseconds offset{0}; offset < ReplyMatcher::tick; ++offset) {
        const auto start = 5500ms + offset;
        EXPECT_EQ(framesWithEndAfter(start, 110ms), std::vector<std::string>{"DATA"})
            << "offset " << offset.count();
    }
}

TEST(ReplyMatcherTimeout, EndAfter215MsIsDroppedWhereverTheTickStands) {
    // 216 ms spans at least three full ticks (165 ms), so the limit is passed at every offset.
    // Between 110 and 165 ms the outcome depends on where in its tick the start falls.
    for (std::chrono::milliseconds offset{0}; offset < ReplyMatcher::tick; ++offset) {
        const auto start = 5500ms + offset;
        EXPECT_TRUE(framesWithEndAfter(start, 216ms).empty()) << "offset " << offset.count();
    }
}

TEST(ReplyMatcherTimeout, TimesOutOnceTheTickCountPassesStartPlusTwo) {
    RecordingMatcher m;
    m.matcher.arm();
    m.matcher.feed(
        "\x02"
        "42AB",
        550ms);                     // tick 10
    // Tick 12 covers 660 to 714 ms, and 715 = 13 * 55 opens tick 13, the first one beyond 10 + 2.
    m.matcher.checkTimeout(714ms);  // tick 12
    EXPECT_EQ(m.matcher.state(), ReplyMatcher::State::collecting);
    m.matcher.checkTimeout(715ms);  // tick 13
    EXPECT_EQ(m.matcher.state(), ReplyMatcher::State::idle);
    EXPECT_EQ(m.events.back(), MatcherEvent::timedOut);
    EXPECT_EQ(m.matcher.heldBytes(), 0u) << "the bytes held for the frame are dropped";
}

TEST(ReplyMatcherTimeout, TimedOutMatcherStaysIdleUntilArmedAgain) {
    RecordingMatcher m;
    m.matcher.arm();
    m.matcher.feed(
        "\x02"
        "42AB",
        0ms);
    // 300 ms lies in tick 5, past the limit of 2 for a start in tick 0. The ETX fed next therefore
    // finds no open frame, and the complete frame after it is ignored as well.
    m.matcher.checkTimeout(300ms);
    m.matcher.feed(
        "\x03\x02"
        "42LOST\x03",
        310ms);
    EXPECT_TRUE(m.frames.empty());
    m.matcher.arm();  // the next opening of the port
    m.matcher.feed(
        "\x02"
        "42NEXT\x03",
        400ms);
    EXPECT_EQ(m.frames, std::vector<std::string>{"NEXT"});
}

TEST(ReplyMatcherTimeout, DeliveredFrameStopsTheClock) {
    RecordingMatcher m;
    m.matcher.arm();
    m.matcher.feed(
        "\x02"
        "42A\x03\x02"
        "4",
        0ms);
    m.matcher.checkTimeout(10000ms);
    EXPECT_EQ(m.matcher.state(), ReplyMatcher::State::waiting) << "a partial start marker has no time limit";
    // The limit counts from the completed marker, here 20000 ms, and not from the STX that came 20
    // seconds earlier.
    m.matcher.feed("2B\x03", 20000ms);
    EXPECT_EQ(m.frames, (std::vector<std::string>{"A", "B"}));
}

}  // namespace
}  // namespace roomcard
