/*
 * Drives EncoderPort through cycles of open, send and close against a simulated encoder on a
 * pseudo-terminal. The test body is the window thread, so a test that expects a captured reply
 * serves the hand-over queue with serveUntil, while waitForCommands and waitForBytes wait for the
 * simulator's end of the line. Tests that need their bytes delivered wait for the simulator before
 * they close, because a close discards unsent output. Errors are compared by their text through
 * errorOf, and the traffic log is read back from its file after a close.
 */
#include "encoder/encoder_port.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <sstream>

#include "encoder/card_frames.h"
#include "encoder/reply_capture.h"
#include "tests/encoder/encoder_line_fixture.h"

namespace roomcard {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;

const char* const badIdMessage = "ie_BadId - Specified comport doesn't exist";
const char* const busyMessage = "ie_Open - device already open";
const char* const noPortMessage = "The ComNumber property of the TApdComPort has not been set";
const char* const outputFullMessage = "Output buffer too small for block";

// A file that is missing or cannot be opened reads as an empty string, so a test that looks for
// text in it fails at that check rather than here.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

/// The message of the error `action` throws, or "" when it throws none.
template <typename Action>
std::string errorOf(Action&& action) {
    try {
        action();
    } catch (const std::exception& e) {
        // The return type makes a copy, which is needed because the text what() points to belongs
        // to the exception. Anything not derived from std::exception passes through and fails the
        // test.
        return e.what();
    }
    return {};
}

using EncoderPortTest = testing::EncoderLineFixture<>;
using testing::ByteCounter;

TEST_F(EncoderPortTest, SendsFramesByteExactToTheLinkedDevice) {
    auto sim = startSim();
    port.open();
    EXPECT_TRUE(port.isOpen());
    const std::string record = "000173500000010000000000000000000001010000";
    port.sendString(frame010());
    port.sendString(writeFrame(record));
    port.sendString(frame011());
    ASSERT_TRUE(sim->waitForCommands(3, 5s));
    // Compared before the close, which could drop bytes still waiting to go out.
    EXPECT_EQ(sim->receivedBytes(), frame010() + writeFrame(record) + frame011());
    port.close();
    EXPECT_FALSE(port.isOpen());
}

TEST_F(EncoderPortTest, OpeningAnOpenPortAndClosingAClosedOneChangeNothing) {
    auto sim = startSim();
    port.close();
    port.open();
    port.open();  // must not meet its own exclusive hold
    EXPECT_TRUE(port.isOpen());
    port.sendString(frame012());
    ASSERT_TRUE(sim->waitForCommands(1, 5s));
    port.close();
    // A repeated close has no result to compare; if it threw, the exception would end the test as
    // a failure.
    port.close();
    EXPECT_FALSE(port.isOpen());
}

TEST_F(EncoderPortTest, WriteToAClosedPortOpensItFirst) {
    auto sim = startSim();
    port.sendString(frame010());
    EXPECT_TRUE(port.isOpen());
    ASSERT_TRUE(sim->waitForCommands(1, 5s));
    EXPECT_EQ(sim->receivedBytes(), frame010());
}

TEST_F(EncoderPortTest, OpenFailuresCarryThePortsMessageAndLeaveItClosed) {
    const auto ports = dir.path() / "config" / "roomcard-bridge" / "ports";
    std::filesystem::create_directories(ports);
    // The link itself exists but leads nowhere, which must give the same message as having no
    // link.
    std::filesystem::create_symlink(dir.path() / "unplugged", ports / "COM202");
    auto sim = startSim(203);
    EncoderPort holder(window, clock);
    holder.setComNumber(203);
    // Holds the device through the loop below, so the candidate for port 203 meets a line in use.
    holder.open();

    struct Case {
        const char* name;
        std::uint16_t comNumber;
        EncoderPort::PortPrompt prompt;
        const char* message;
    };
    // Port 250 has no link and falls back to /dev/ttyS249, which the test expects not to exist.
    // The last two rows differ only in the prompt: an empty function means there is no dialog to
    // ask, and a prompt that returns an empty optional means the dialog was cancelled.
    const Case cases[] = {
        {"no link and no such tty", 250, {}, badIdMessage},
        {"link to a device that is gone", 202, {}, badIdMessage},
        {"device held by another port", 203, {}, busyMessage},
        {"port 0 and no dialog", 0, {}, noPortMessage},
        {"port 0 and the dialog cancelled", 0, [] { return std::optional<std::uint16_t>(); }, noPortMessage},
    };
    for (const auto& c : cases) {
        // A new port for each row, so no state from an earlier failure can affect the next open.
        EncoderPort candidate(window, clock);
        candidate.setComNumber(c.comNumber);
        candidate.setPortPrompt(c.prompt);
        EXPECT_EQ(errorOf([&] { candidate.open(); }), c.message) << c.name;
        EXPECT_FALSE(candidate.isOpen()) << c.name;
    }
    EXPECT_TRUE(holder.isOpen());
}

// A second opener must neither disturb the first one's line nor drop its input.
TEST_F(EncoderPortTest, FailedSecondOpenLeavesTheHolderWorking) {
    auto sim = startSim();
    std::vector<std::string> replies;
    ReplyCapture capture(port, window, [&](std::string_view data) { replies.emplace_back(data); });
    port.open();
    EncoderPort second(window, clock);
    second.setComNumber(com);
    EXPECT_EQ(errorOf([&] { second.open(); }), busyMessage);
    // The literal is split after \x02 because a hex escape takes every hex digit that follows, so
    // the 42 would otherwise become part of it. The capture strips the frame bytes and the 42,
    // leaving HELD.
    sim->send(
        "\x02"
        "42HELD\x03");
    ASSERT_TRUE(serveUntil([&] { return !replies.empty(); }));
    EXPECT_EQ(replies, std::vector<std::string>{"HELD"});
    port.sendString(frame012());
    ASSERT_TRUE(sim->waitForCommands(1, 5s));
}

TEST_F(EncoderPortTest, DialogAnswerBecomesThePortNumberForLaterCycles) {
    auto sim = startSim(204);
    int asked = 0;
    port.setComNumber(0);
    port.setPortPrompt([&] {
        ++asked;
        return std::optional<std::uint16_t>(204);
    });
    port.open();
    EXPECT_EQ(port.comNumber(), 204);
    port.sendString(frame010());
    ASSERT_TRUE(sim->waitForCommands(1, 5s));
    port.close();
    port.open();
    port.close();
    // The first open asks and stores 204; the second finds a number in place and does not ask
    // again.
    EXPECT_EQ(asked, 1);
}

TEST_F(EncoderPortTest, StringLargerThanTheFreeRoomIsRefusedWhole) {
    auto sim = startSim();
    port.open();
    // The queue is empty here, so 4097 bytes exceed the room by one, while the 4096 sent below fit
    // exactly.
    EXPECT_EQ(errorOf([&] { port.sendString(std::string(4097, 'x')); }), outputFullMessage);
    EXPECT_EQ(port.outputQueued(), 0u);
    const std::string full(4096, 'y');
    port.sendString(full);
    ASSERT_TRUE(sim->waitForBytes(4096, 5s));
    EXPECT_EQ(sim->receivedBytes(), full) << "nothing of the refused string went out";
}

// The device takes nothing while the simulator does not read; the close must drop what is
// queued at once, not wait for it to drain.
TEST_F(EncoderPortTest, CloseDropsUnsentOutputWithoutWaitingForIt) {
    auto sim = startSim();
    sim->pauseReading(true);
    port.open();
    std::string sent;
    const std::string block(1000, 'q');
    // Counts refusals in a row that found the same nonzero queue length. The first refusal only
    // records a length, so reaching 10 takes at least eleven refusals, 20 ms apart: about 200 ms
    // without movement. The byte limit in the loop condition ends the filling if the device never
    // stops taking output.
    std::size_t stuckFor = 0;
    std::size_t lastQueued = 0;
    while (stuckFor < 10 && sent.size() < 4'000'000) {
        // The running offset makes the blocks differ: the first starts with 0 and is 1001 bytes
        // long, so the second starts with 1001. A lost or swapped block would therefore show in
        // the comparison at the end, which equal blocks would hide.
        const std::string numbered = std::to_string(sent.size()) + block;
        const auto message = errorOf([&] { port.sendString(numbered); });
        if (message.empty()) {
            sent += numbered;
            continue;
        }
        EXPECT_EQ(message, outputFullMessage);
        const auto queued = port.outputQueued();
        // A length that changed since the last refusal means the device is still taking bytes, so
        // the count starts over.
        stuckFor = queued > 0 && queued == lastQueued ? stuckFor + 1 : 0;
        lastQueued = queued;
        std::this_thread::sleep_for(20ms);
    }
    // The device takes nothing more now, so the queue stands still.
    const auto queued = port.outputQueued();
    ASSERT_GT(queued, 0u) << "the device never stopped taking output";
    // One byte more than the free room: with 3500 bytes queued in a queue of 4096, 597 bytes are
    // tried against 596 free.
    const std::string tooLarge(EncoderPort::outputQueueSize - queued + 1, 'z');
    EXPECT_EQ(errorOf([&] { port.sendString(tooLarge); }), outputFullMessage);
    EXPECT_EQ(port.outputQueued(), queued) << "nothing of a refused string is queued";
    port.close();
    // Reading resumes only after the close, so the simulator can get just what the device had
    // taken by then.
    sim->pauseReading(false);
    sim->waitForBytes(sent.size(), 300ms);  // runs out: part of it never comes
    const auto received = sim->receivedBytes();
    // Fewer bytes than were accepted proves that the close dropped the rest; the prefix comparison
    // below shows that the part that did arrive has no gap.
    EXPECT_LT(received.size(), sent.size());
    EXPECT_EQ(received, sent.substr(0, received.size())) << "what did go out went in order";
}

TEST_F(EncoderPortTest, BytesSentWhileThePortIsClosedAreNeverSeen) {
    auto sim = startSim();
    std::vector<std::string> replies;
    ReplyCapture capture(port, window, [&](std::string_view data) { replies.emplace_back(data); });
    port.open();
    port.close();
    // Sends a whole frame and the start of another while nobody listens. Had the port kept these
    // bytes, the next cycle would deliver STALE and then PARTIAL, made from PART and the IAL sent
    // after the reopening.
    sim->send(
        "\x02"
        "42STALE\x03\x02"
        "42PART");
    // Attached after the capture, so once it has counted a byte the capture has been given that
    // byte too.
    ByteCounter counter(port, window);
    port.open();
    sim->send(
        "IAL\x03\x02"
        "42FRESH\x03");
    // IAL and its end byte make 4 bytes, and the FRESH frame with its start byte, 42 and end byte
    // makes 9, hence 13.
    ASSERT_TRUE(serveUntil([&] { return counter.count >= 13; }));
    // The result is ignored on purpose: this wait only gives an unwanted second reply time to turn
    // up before the replies are compared.
    serveUntil([&] { return replies.size() >= 2; }, 200ms);
    EXPECT_EQ(replies, std::vector<std::string>{"FRESH"});
    EXPECT_EQ(counter.count, 13u) << "only the bytes sent while open were passed on";
}

TEST_F(EncoderPortTest, TrafficLogHoldsTheFirstCycleOnly) {
    auto sim = startSim();
    std::vector<std::string> replies;
    ReplyCapture capture(port, window, [&](std::string_view data) { replies.emplace_back(data); });
    const auto logPath = dir.path() / "APRO.LOG";
    EXPECT_TRUE(port.trafficLogging());
    port.open();
    port.sendString(frame010());
    ASSERT_TRUE(serveUntil([&] { return !replies.empty(); }));
    port.close();
    EXPECT_FALSE(port.trafficLogging());
    const auto first = readFile(logPath);
    EXPECT_NE(first.find("COM201 ("), std::string::npos) << first;
    // These are the six bytes of frame 010: the start byte, a space, the digits 010 and the end
    // byte.
    EXPECT_NE(first.find("write      02 20 30 31 30 03\n"), std::string::npos) << first;
    EXPECT_NE(first.find("read       02 34 32 30 30 30 31"), std::string::npos) << first;
    EXPECT_NE(first.find("collecting"), std::string::npos) << first;
    // The read entry above starts with 02 34 32, the start byte and 42; the delivered entry starts
    // right behind them, with the card text 0001735.
    EXPECT_NE(first.find("delivered  30 30 30 31 37 33 35"), std::string::npos) << first;

    port.open();
    port.sendString(frame012());
    ASSERT_TRUE(sim->waitForCommands(2, 5s));
    port.close();
    EXPECT_EQ(readFile(logPath), first) << "later cycles leave the file alone";
}

TEST_F(EncoderPortTest, FirstCycleWithoutEventsWritesNoFileAndEndsLogging) {
    auto sim = startSim();
    port.open();
    port.close();
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "APRO.LOG"));
    // Logging ends with the first cycle even when that cycle had nothing to record, so a later
    // cycle does not take its place.
    EXPECT_FALSE(port.trafficLogging());
}

/// A place where this process cannot create a file, and the system's text for that; empty when
/// there is none (a privileged user writes through permissions).
std::pair<std::filesystem::path, std::string> readOnlyLocation(const std::filesystem::path& scratch) {
    const auto locked = scratch / "read-only";
    std::filesystem::create_directory(locked);
    std::filesystem::permissions(locked,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    // Permission bits do not stop a privileged user, so /sys is tried next, where ordinary files
    // cannot be created even by root.
    for (const auto& candidate : {locked, std::filesystem::path("/sys")}) {
        const auto path = candidate / "APRO.LOG";
        errno = 0;
        if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
            std::fclose(f);
            // The probe succeeded, so this place is of no use; the file it made is removed before
            // the next candidate is tried.
            std::filesystem::remove(path);
            continue;
        }
        return {path, std::generic_category().message(errno)};
    }
    return {};
}

// The traffic log is a record of the line, not part of it: a file that cannot be written is
// told to the handler once, and the close, the card operation and later cycles go on.
TEST_F(EncoderPortTest, UnwritableTrafficLogIsToldAndTheCloseGoesOn) {
    auto sim = startSim();
    const auto [readOnly, readOnlyMessage] = readOnlyLocation(dir.path());
    struct Case {
        std::filesystem::path path;
        std::string message;
    };
    std::vector<Case> cases{{dir.path() / "no-such-folder" / "APRO.LOG", "No such file or directory"}};
    // Without a place that refuses the file, only the missing folder is tested.
    if (!readOnly.empty()) {
        cases.push_back({readOnly, readOnlyMessage});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // The simulator is shared by the cases and keeps its command list, so the waits below
        // count from here.
        const auto before = sim->commands().size();
        std::vector<std::pair<std::filesystem::path, std::string>> told;
        EncoderPort logged(window, clock);
        logged.setComNumber(com);
        logged.setTrafficLogPath(c.path);
        logged.setTrafficLogFailureHandler(
            [&](const std::filesystem::path& file, const std::string& message) {
                told.emplace_back(file, message);
            });
        logged.open();
        logged.sendString(frame010());
        ASSERT_TRUE(sim->waitForCommands(before + 1, 5s));
        EXPECT_EQ(errorOf([&] { logged.close(); }), "");
        EXPECT_FALSE(logged.isOpen());
        // The failed write must end logging just as a successful one does.
        EXPECT_FALSE(logged.trafficLogging()) << "given up for the run, not tried at every close";
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].first, c.path);
        EXPECT_EQ(told[0].second, c.message);

        // The next cycle works and is not logged, so nothing more is told.
        const auto good = dir.path() / "APRO.LOG";
        // This path can be written, so if the file is absent after the next cycle, logging has
        // really ended and did not merely fail again.
        logged.setTrafficLogPath(good);
        logged.open();
        logged.sendString(frame012());
        EXPECT_TRUE(sim->waitForCommands(before + 2, 5s));
        EXPECT_EQ(errorOf([&] { logged.close(); }), "");
        EXPECT_EQ(told.size(), 1u);
        EXPECT_FALSE(std::filesystem::exists(good));
    }
}

TEST_F(EncoderPortTest, NewNumberWhileOpenReopensThereWithLoggingCarriedOver) {
    auto simA = startSim(205);
    auto simB = startSim(206);
    port.setComNumber(205);
    port.open();
    port.sendString(frame010());
    ASSERT_TRUE(simA->waitForCommands(1, 5s));
    // Changing the number of an open port closes the old line and opens the new one within this
    // call. An ordinary close ends logging, but this one must leave it on, so that the cycle on
    // the new port is recorded as well.
    port.setComNumber(206);
    EXPECT_TRUE(port.isOpen());
    EXPECT_EQ(port.comNumber(), 206);
    const auto logPath = dir.path() / "APRO.LOG";
    EXPECT_NE(readFile(logPath).find("COM205 ("), std::string::npos)
        << "closing the first cycle wrote its log";
    EXPECT_TRUE(port.trafficLogging());
    port.sendString(frame012());
    ASSERT_TRUE(simB->waitForCommands(1, 5s));
    EXPECT_EQ(simB->receivedBytes(), frame012());
    port.close();
    const auto second = readFile(logPath);
    EXPECT_NE(second.find("COM206 ("), std::string::npos);
    EXPECT_NE(second.find("02 19 30 31 32 03"), std::string::npos);
    // An empty file would pass this check too; the two checks above rule that out by finding the
    // new cycle's entries.
    EXPECT_EQ(second.find("02 20 30 31 30 03"), std::string::npos) << "the new cycle's log starts empty";
    EXPECT_FALSE(port.trafficLogging());
}

TEST_F(EncoderPortTest, NewNumberWhileClosedIsOnlyStored) {
    auto sim = startSim(207);
    port.setComNumber(207);
    EXPECT_FALSE(port.isOpen());
    port.open();
    port.sendString(frame012());
    ASSERT_TRUE(sim->waitForCommands(1, 5s));
}

TEST_F(EncoderPortTest, VanishedDeviceFailsTheCloseNamingThePortAndTheLoss) {
    auto sim = startSim();
    port.open();
    sim->vanish();
    // The loss is noticed in the background, so the test serves the window until a reason appears
    // instead of expecting one at once.
    ASSERT_TRUE(serveUntil([&] { return !port.lossReason().empty(); }));
    EXPECT_TRUE(port.isOpen()) << "the port stays open until its cycle is closed";
    // Taken before the close, whose error text must quote it.
    const std::string reason = port.lossReason();
    const std::string message = errorOf([&] { port.close(); });
    EXPECT_NE(message.find(" was lost during the card operation: " + reason + "."), std::string::npos)
        << message;
    EXPECT_TRUE(message.ends_with(". Replug the encoder or check the port link, then try again.")) << message;
    // The close reports the loss by throwing but still finishes, so the port is not left open on a
    // dead device.
    EXPECT_FALSE(port.isOpen());
    EXPECT_EQ(errorOf([&] { port.open(); }), badIdMessage);
}

TEST_F(EncoderPortTest, PortListHoldsFreeAndBusyPortsOnly) {
    auto free = startSim(5);
    auto busy = startSim(6);
    const auto ports = dir.path() / "config" / "roomcard-bridge" / "ports";
    // Needs the ports folder, which nothing in this test creates except the simulators started
    // above; create_symlink throws if the folder is missing.
    std::filesystem::create_symlink(dir.path() / "unplugged", ports / "COM7");
    port.setComNumber(6);
    port.open();
    const auto listed = probeComPorts();
    // Only membership is checked, so other serial ports of the machine that runs the test do not
    // matter.
    auto has = [&](std::uint16_t n) { return std::find(listed.begin(), listed.end(), n) != listed.end(); };
    EXPECT_TRUE(has(5));
    EXPECT_TRUE(has(6));
    EXPECT_FALSE(has(7));
    // Probing the busy port leaves its holder's line alone.
    port.sendString(frame012());
    ASSERT_TRUE(busy->waitForCommands(1, 5s));
}

}  // namespace
}  // namespace roomcard
