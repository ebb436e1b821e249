#include "encoder/card_sequences.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "base/card_turn.h"
#include "encoder/card_frames.h"
#include "encoder/reply_capture.h"
#include "tests/encoder/encoder_line_fixture.h"

namespace roomcard {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::string defaultRecord = "000173500000010000000000000000000001010000";

/// The last frame of a sequence may be cut short: the close purges whatever the line has not
/// yet delivered. Checks that `received` is `frames` with at most the last one shortened.
::testing::AssertionResult sentWithLastFramePossiblyCut(const std::string& received,
                                                        const std::vector<std::string>& frames) {
    std::string whole;
    for (const auto& frame : frames) {
        whole += frame;
    }
    const auto mustHave = whole.size() - frames.back().size();
    if (received.size() < mustHave || received.size() > whole.size() ||
        whole.compare(0, received.size(), received) != 0) {
        return ::testing::AssertionFailure()
               << "received " << hexBytes(received) << "\nexpected " << hexBytes(whole);
    }
    return ::testing::AssertionSuccess();
}

std::chrono::milliseconds between(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(to - from);
}

class CardSequenceTest : public testing::EncoderLineFixture<> {
protected:
    std::vector<std::string> replies;  // window thread only
    ReplyCapture capture{port, window, [this](std::string_view data) { replies.emplace_back(data); }};
    std::vector<std::string> logLines;
    std::function<void(std::string_view)> logEncoderLine = [this](std::string_view line) {
        logLines.emplace_back(line);
    };

    /// Sends a marker on a port cycle of its own and waits until the simulator has read it. The
    /// line keeps its order, so the simulator has then read everything sent before, and a check
    /// of what it received no longer races with its reading. Returns what came before the marker.
    std::string receivedBeforeMarker(EncoderSim& sim) {
        const std::string marker = "\x05marker\x05";
        port.open();
        port.sendString(marker);
        port.close();
        const auto deadline = Clock::now() + 10s;
        for (;;) {
            const std::string received = sim.receivedBytes();
            if (received.size() >= marker.size() &&
                received.compare(received.size() - marker.size(), marker.size(), marker) == 0) {
                return received.substr(0, received.size() - marker.size());
            }
            if (Clock::now() >= deadline) {
                ADD_FAILURE() << "the marker never reached the simulator: " << hexBytes(received);
                return received;
            }
            sim.waitForBytes(received.size() + 1, 20ms);
        }
    }
};

TEST(SequencePause, NeverEndsBeforeItsTimeWhereverTheTimeFallsAgainstTheAwakeEnd) {
    // The encoder needs the whole pause between two frames; the pause ends awake, so a mistake
    // in that last stretch would send the next frame early.
    const std::chrono::microseconds aheads[] = {
        -1000us, 0us, 50us, awakeEndOfPause - 1us, awakeEndOfPause, awakeEndOfPause + 1us, 2ms, 20ms};
    for (const auto ahead : aheads) {
        for (int round = 0; round < 20; ++round) {
            const auto until = Clock::now() + ahead;
            sleepOnThisThread(until);
            const auto woke = Clock::now();
            ASSERT_GE(woke, until)
                << "pause of " << ahead.count() << " us ended "
                << std::chrono::duration_cast<std::chrono::microseconds>(until - woke).count() << " us early";
        }
    }
}

// The pauses are real here: they are what is under test.
TEST_F(CardSequenceTest, ReadSendsFrame010ThenFrame012OneSecondLaterThenCloses) {
    auto sim = startSim();
    sim->setPlan(CommandKind::read010, {});
    const auto started = Clock::now();
    runReadCardSequence(port);
    const auto returned = Clock::now();
    EXPECT_FALSE(port.isOpen());
    ASSERT_TRUE(sim->waitForCommands(1, 5s));
    const auto first = sim->commands().front();
    EXPECT_EQ(first.kind, CommandKind::read010);
    // Lower bounds are taken from this side: the simulator may read a frame late on a busy
    // machine, which shortens the gap it sees, but nothing can return before the pause is over.
    EXPECT_GE(between(started, returned), 1000ms) << "the pause follows frame 010";
    EXPECT_LE(between(first.at, returned), 1250ms);
    // Nothing more comes once the close has returned.
    EXPECT_TRUE(sentWithLastFramePossiblyCut(receivedBeforeMarker(*sim), {frame010(), frame012()}));
    EXPECT_TRUE(logLines.empty());
}

TEST_F(CardSequenceTest, WriteLogsTheRecordAndSendsThreeFramesOneSecondApart) {
    auto sim = startSim();
    sim->setPlan(CommandKind::write, {});
    const auto started = Clock::now();
    runWriteCardSequence(
        port, [] { return defaultRecord; }, logEncoderLine);
    const auto returned = Clock::now();
    EXPECT_FALSE(port.isOpen());
    ASSERT_TRUE(sim->waitForCommands(2, 5s));
    const auto commands = sim->commands();
    EXPECT_EQ(commands[0].kind, CommandKind::write);
    EXPECT_EQ(commands[1].kind, CommandKind::confirm011);
    // Lower bounds from this side, as above: frame 011 cannot leave before the first pause is
    // over, nor the sequence return before the second.
    EXPECT_GE(between(started, commands[1].at), 1000ms);
    EXPECT_LE(between(commands[0].at, commands[1].at), 1250ms);
    EXPECT_GE(between(started, returned), 2000ms);
    EXPECT_LE(between(commands[1].at, returned), 1250ms);
    EXPECT_TRUE(sentWithLastFramePossiblyCut(receivedBeforeMarker(*sim),
                                             {writeFrame(defaultRecord), frame011(), frame012()}));
    EXPECT_EQ(logLines, std::vector<std::string>{"%%%" + defaultRecord});
}

// Waits for the simulator to have each frame instead of pausing, so the frames are checked
// without the sequence's real pauses.
TEST_F(CardSequenceTest, WriteFrameCarriesTheComposedRecordAsItStands) {
    auto sim = startSim();
    sim->setPlan(CommandKind::write, {});
    std::size_t framesSeen = 0;
    const SleepUntil untilTheSimHasIt = [&](Clock::time_point) { sim->waitForCommands(++framesSeen, 5s); };
    const std::string records[] = {
        defaultRecord,
        "0001735"
        "12  "
        "0010000000000000000000001010000",  // a room number of two digits
        "00012735"
        "0000"
        "0010000000000000000000001010000",  // a card type of two digits
    };
    for (const auto& record : records) {
        const auto before = sim->commands().size();
        runWriteCardSequence(
            port, [&] { return record; }, logEncoderLine, untilTheSimHasIt);
        // The close lets frame 012 reach the line; the simulator may read it a moment later.
        ASSERT_TRUE(sim->waitForCommands(before + 3, 5s)) << ::testing::PrintToString(sim->receivedBytes());
        const auto commands = sim->commands();
        EXPECT_EQ(commands[before].bytes, "\x02)42" + record + "\x03");
        EXPECT_EQ(commands[before].bytes.size(), record.size() + 5);
        framesSeen = commands.size();
    }
    EXPECT_EQ(logLines.back(), "%%%" + records[2]);
}

TEST_F(CardSequenceTest, FailedOpenSendsReadsAndLogsNothing) {
    bool composed = false;
    auto attempt = [&] {
        runWriteCardSequence(
            port,
            [&] {
                composed = true;
                return defaultRecord;
            },
            logEncoderLine, [](Clock::time_point) {});
    };
    try {
        attempt();
        ADD_FAILURE() << "the open did not fail";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "ie_BadId - Specified comport doesn't exist");
    }
    EXPECT_FALSE(composed);
    EXPECT_TRUE(logLines.empty());
    EXPECT_FALSE(port.isOpen());
}

TEST_F(CardSequenceTest, StepErrorClosesThePortThenReachesTheCaller) {
    auto sim = startSim();
    const std::string oversized(5000, '0');
    try {
        runWriteCardSequence(
            port, [&] { return oversized; }, logEncoderLine, [](Clock::time_point) {});
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Output buffer too small for block");
    }
    EXPECT_FALSE(port.isOpen());
    EXPECT_EQ(receivedBeforeMarker(*sim), "") << "frames 011 and 012 are skipped";
}

TEST_F(CardSequenceTest, RecordWithAFrameByteIsNeitherLoggedNorSent) {
    auto sim = startSim();
    const std::string forged =
        "0001735"
        "\x03\x02 010\x03"
        "00000000000000000000000001010000";
    try {
        runWriteCardSequence(
            port, [&] { return forged; }, logEncoderLine, [](Clock::time_point) {});
        ADD_FAILURE() << "no error";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(
            e.what(),
            "The card record holds the byte 0x03 at offset 7; only printable ASCII goes into a write frame");
    }
    EXPECT_FALSE(port.isOpen());
    EXPECT_TRUE(logLines.empty());
    EXPECT_EQ(receivedBeforeMarker(*sim), "");
}

TEST_F(CardSequenceTest, UnwritableTrafficLogLeavesTheSequenceAsItWent) {
    auto sim = startSim();
    std::vector<std::string> told;
    port.setTrafficLogPath(dir.path() / "missing" / "APRO.LOG");
    port.setTrafficLogFailureHandler(
        [&](const std::filesystem::path&, const std::string& message) { told.push_back(message); });
    runReadCardSequence(port, [](Clock::time_point) {});
    EXPECT_FALSE(port.isOpen());
    EXPECT_EQ(told, std::vector<std::string>{"No such file or directory"});
    ASSERT_TRUE(sim->waitForCommands(2, 5s));
}

// An operator's button: the sequence runs on the window thread, which sleeps through the pauses.
// The reply waits for it, yet the frames keep their times on the line.
TEST_F(CardSequenceTest, ButtonSequenceGetsItsReplyOnlyWhenTheWindowThreadIsFree) {
    auto sim = startSim();  // answers the write frame with "OK" after 30 ms
    std::vector<std::size_t> repliesAfterEachPause;
    const SleepUntil sleepAndLook = [&](Clock::time_point until) {
        std::this_thread::sleep_until(until);
        repliesAfterEachPause.push_back(replies.size());
    };
    const auto started = Clock::now();
    runWriteCardSequence(
        port, [] { return defaultRecord; }, logEncoderLine, sleepAndLook);
    EXPECT_EQ(repliesAfterEachPause, (std::vector<std::size_t>{0, 0}));
    EXPECT_EQ(replies, std::vector<std::string>{"OK"}) << "delivered while the port closed";
    ASSERT_TRUE(sim->waitForCommands(2, 5s));
    const auto commands = sim->commands();
    EXPECT_GE(between(started, commands[1].at), 1000ms);
    EXPECT_LE(between(commands[0].at, commands[1].at), 1250ms)
        << "a blocked reply must not hold up frame 011";
}

// A request: the sequence runs on its own thread while the window thread is free, so the reply
// is there before the sequence ends.
TEST_F(CardSequenceTest, RequestSequenceGetsItsReplyDuringThePause) {
    auto sim = startSim();
    std::atomic<bool> sequenceDone{false};
    std::vector<bool> doneAtDelivery;
    std::exception_ptr error;
    std::thread request([&] {
        try {
            runReadCardSequence(port);
        } catch (...) {
            error = std::current_exception();
        }
        sequenceDone = true;
        window.wake();
    });
    serveUntil([&] {
        if (replies.size() > doneAtDelivery.size()) {
            doneAtDelivery.push_back(sequenceDone);
        }
        return sequenceDone.load();
    });
    request.join();
    EXPECT_FALSE(error);
    EXPECT_EQ(replies, std::vector<std::string>{defaultCardText});
    EXPECT_EQ(doneAtDelivery, std::vector<bool>{false});
}

/// Splits the commands into card operations; false if any operation's frames are mixed with another's.
bool operationsAreWhole(const std::vector<ReceivedCommand>& commands, std::size_t& operations) {
    operations = 0;
    for (std::size_t i = 0; i < commands.size();) {
        std::vector<CommandKind> expected;
        if (commands[i].kind == CommandKind::write) {
            expected = {CommandKind::write, CommandKind::confirm011, CommandKind::finish012};
        } else if (commands[i].kind == CommandKind::read010) {
            expected = {CommandKind::read010, CommandKind::finish012};
        } else {
            return false;
        }
        std::size_t k = 0;
        while (k < expected.size() && i + k < commands.size() && commands[i + k].kind == expected[k]) {
            ++k;
        }
        // Only the last frame may be missing (cut by the close).
        if (k < expected.size() - 1) {
            return false;
        }
        i += k;
        ++operations;
    }
    return true;
}

TEST_F(CardSequenceTest, ConcurrentOperationsTakingTurnsNeverInterleave) {
    auto sim = startSim();
    CardTurn turn(window);
    const SleepUntil shortPause = [](Clock::time_point) { std::this_thread::sleep_for(10ms); };
    auto operation = [&](int n) {
        auto hold = turn.take();
        if (n % 2 == 0) {
            runReadCardSequence(port, shortPause);
        } else {
            runWriteCardSequence(
                port, [] { return defaultRecord; }, [](std::string_view) {}, shortPause);
        }
    };
    std::atomic<int> finished{0};
    std::atomic<int> failures{0};
    std::vector<std::thread> requests;
    for (int t = 0; t < 4; ++t) {
        requests.emplace_back([&, t] {
            for (int i = 0; i < 3; ++i) {
                try {
                    operation(t + i);
                } catch (...) {
                    ++failures;
                }
            }
            ++finished;
            window.wake();
        });
    }
    // The window thread runs operations of its own meanwhile, like an operator's buttons.
    for (int i = 0; i < 2; ++i) {
        operation(i);
    }
    serveUntil([&] { return finished == 4; }, 30s);
    for (auto& request : requests) {
        request.join();
    }
    EXPECT_EQ(failures, 0);
    receivedBeforeMarker(*sim);
    std::size_t operations = 0;
    const auto commands = sim->commands();
    std::string kinds;
    for (const auto& c : commands) {
        kinds += std::string(commandName(c.kind)) + " ";
    }
    EXPECT_TRUE(operationsAreWhole(commands, operations)) << kinds;
    EXPECT_EQ(operations, 14u) << kinds;
}

}  // namespace
}  // namespace roomcard
