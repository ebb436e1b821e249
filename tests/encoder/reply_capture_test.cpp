#include "encoder/reply_capture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "encoder/card_frames.h"
#include "tests/encoder/encoder_line_fixture.h"

namespace roomcard {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using testing::ByteCounter;

/// The fixture plus a capture whose handler keeps each reply and the thread it ran on.
template <typename Clock>
class CaptureFixture : public testing::EncoderLineFixture<Clock> {
protected:
    std::vector<std::string> replies;  // window thread only
    std::vector<std::thread::id> handlerThreads;
    std::function<void(std::string_view)> onReply;  // extra work of the handler, if any
    std::vector<std::string> shownErrors;           // window thread only
    std::function<void()> onShowError;              // extra work of the error display, if any
    ReplyCapture capture{this->port, this->window,
                         [this](std::string_view data) {
                             handlerThreads.push_back(std::this_thread::get_id());
                             replies.emplace_back(data);
                             if (onReply) {
                                 onReply(data);
                             }
                         },
                         [this](const std::string& message) {
                             handlerThreads.push_back(std::this_thread::get_id());
                             shownErrors.push_back(message);
                             if (onShowError) {
                                 onShowError();
                             }
                         }};
    ByteCounter counter{this->port, this->window};  // attached after the capture, so it sees bytes last

    /// Serves the window thread until the port has passed on `count` bytes in all.
    void passOn(std::size_t count) {
        ASSERT_TRUE(this->serveUntil([&] { return counter.count >= count; }));
    }
};

using ReplyCaptureTest = CaptureFixture<SteadyMonotonicClock>;
using ReplyCaptureClockTest = CaptureFixture<ManualClock>;

TEST_F(ReplyCaptureTest, EncoderRepliesReachTheWindowThreadIntact) {
    auto sim = startSim();
    struct Case {
        const char* name;
        ReplyPlan plan;
        std::string expected;
    };
    ReplyPlan card;
    card.data = defaultCardText;
    ReplyPlan empty;
    empty.data = "";
    ReplyPlan zero;
    zero.data = "A\0B"s;
    ReplyPlan noisyPieces;
    noisyPieces.data = "ABCDEFGH";
    noisyPieces.noise =
        "\x03xx\x02"
        "4";
    noisyPieces.pieces = 4;
    noisyPieces.piecePause = 15ms;
    ReplyPlan nested;
    nested.data =
        "A\x02"
        "42B";
    const Case cases[] = {{"card text", card, defaultCardText},
                          {"empty reply", empty, ""},
                          {"zero byte", zero, "A\0B"s},
                          {"noise and pieces", noisyPieces, "ABCDEFGH"},
                          {"start marker in the data", nested,
                           "A\x02"
                           "42B"}};
    port.open();
    for (const auto& c : cases) {
        replies.clear();
        sim->setPlan(CommandKind::read010, c.plan);
        port.sendString(frame010());
        ASSERT_TRUE(serveUntil([&] { return !replies.empty(); })) << c.name;
        EXPECT_EQ(replies, std::vector<std::string>{c.expected}) << c.name;
    }
    for (const auto id : handlerThreads) {
        EXPECT_EQ(id, std::this_thread::get_id()) << "handlers run on the window thread";
    }
}

TEST_F(ReplyCaptureTest, FramesReceivedTogetherAreDeliveredInOrder) {
    auto sim = startSim();
    port.open();
    sim->send(
        "\x02"
        "42FIRST\x03\x02"
        "42SECOND\x03");
    ASSERT_TRUE(serveUntil([&] { return replies.size() >= 2; }));
    EXPECT_EQ(replies, (std::vector<std::string>{"FIRST", "SECOND"}));
}

// The handler's error goes to the error display, and the matcher goes on as after a delivered
// frame. The display stays up (serving the window thread, as a modal box's own loop does) until
// the next frame has been delivered, which the port thread does only once it has moved on.
TEST_F(ReplyCaptureTest, HandlerErrorIsShownWithoutHoldingTheCapture) {
    auto sim = startSim();
    onReply = [](std::string_view data) {
        if (data == "BAD") {
            throw std::runtime_error("Unable to insert a line");
        }
    };
    std::vector<bool> nextDeliveredWhileShown;
    onShowError = [&] {
        nextDeliveredWhileShown.push_back(serveUntil([&] { return replies.size() >= 2; }, 10000ms));
    };
    port.open();
    sim->send(
        "\x02"
        "42BAD\x03");
    sim->send(
        "\x02"
        "42GOOD\x03");
    ASSERT_TRUE(serveUntil([&] { return replies.size() >= 2 && !shownErrors.empty(); }, 30000ms));
    EXPECT_EQ(replies, (std::vector<std::string>{"BAD", "GOOD"}));
    EXPECT_EQ(shownErrors, std::vector<std::string>{"Unable to insert a line"});
    EXPECT_EQ(nextDeliveredWhileShown, std::vector<bool>{true});
    EXPECT_TRUE(errors().empty()) << "the handler's error is not the port's";
    for (const auto id : handlerThreads) {
        EXPECT_EQ(id, std::this_thread::get_id()) << "handler and display run on the window thread";
    }
}

TEST_F(ReplyCaptureTest, CloseDropsAPartialFrameAndTheNextOpenStartsEmpty) {
    auto sim = startSim();
    port.open();
    sim->send(
        "\x02"
        "42PART");
    passOn(7);
    port.close();
    port.open();
    sim->send(
        "REST\x03\x02"
        "42NEW\x03");
    passOn(7 + 12);
    EXPECT_EQ(replies, std::vector<std::string>{"NEW"});
}

// The port thread hands a reply to the window thread, which at that moment closes the port: the
// close must serve the hand-over, or each would wait for the other.
TEST_F(ReplyCaptureTest, WindowThreadClosingWhileAReplyIsHandedOver) {
    auto sim = startSim();
    std::atomic<bool> handedOver{false};
    window.setPostedNotifier([&] { handedOver = true; });
    bool closing = false;
    bool deliveredInClose = false;
    onReply = [&](std::string_view) { deliveredInClose = closing; };
    port.open();
    sim->send(
        "\x02"
        "42LATE\x03");
    // A plain wait: this thread does not serve until it closes.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!handedOver && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(handedOver);
    closing = true;
    port.close();
    closing = false;
    EXPECT_FALSE(port.isOpen());
    EXPECT_EQ(replies, std::vector<std::string>{"LATE"});
    EXPECT_TRUE(deliveredInClose);
}

TEST_F(ReplyCaptureClockTest, EndInTimeIsDelivered) {
    auto sim = startSim();
    port.open();
    sim->send(
        "\x02"
        "42ON");
    passOn(5);
    clock.advance(110ms);
    sim->send("TIME\x03");
    passOn(10);
    EXPECT_EQ(replies, std::vector<std::string>{"ONTIME"});
}

TEST_F(ReplyCaptureClockTest, LateEndIsDroppedAndTheNextOpenArmsAgain) {
    auto sim = startSim();
    port.open();
    sim->send(
        "\x02"
        "42SLOW");
    passOn(7);
    clock.advance(216ms);
    sim->send("\x03");
    sim->send(
        "\x02"
        "42LOST\x03");
    passOn(7 + 1 + 8);
    EXPECT_TRUE(replies.empty()) << "a timed-out matcher takes nothing more in this cycle";
    port.close();
    const auto logPath = dir.path() / "APRO.LOG";
    std::ifstream log(logPath);
    std::stringstream text;
    text << log.rdbuf();
    EXPECT_NE(text.str().find("timed-out"), std::string::npos) << "only the traffic log records a time-out";

    port.open();
    sim->send(
        "\x02"
        "42AGAIN\x03");
    passOn(16 + 9);
    EXPECT_EQ(replies, std::vector<std::string>{"AGAIN"});
}

// No further byte arrives after the start: the port's timer check alone must drop the frame,
// which the traffic log shows as a time-out rather than a frame cut off by the close.
TEST_F(ReplyCaptureClockTest, TimerCheckDropsAFrameWithoutFurtherBytes) {
    auto sim = startSim();
    port.open();
    sim->send(
        "\x02"
        "42SLOW");
    passOn(7);
    clock.advance(216ms);
    serveFor(3 * EncoderPort::timerCheckInterval);
    port.close();
    std::ifstream log(dir.path() / "APRO.LOG");
    std::stringstream text;
    text << log.rdbuf();
    EXPECT_NE(text.str().find("timed-out"), std::string::npos) << text.str();
    EXPECT_EQ(text.str().find("disarmed"), std::string::npos) << text.str();
    EXPECT_TRUE(replies.empty());
}

}  // namespace
}  // namespace roomcard
