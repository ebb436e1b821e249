// Bridge with its real parts: the encoder simulator on a pseudo-terminal as COM2, the
// hand-over queue bound to the test thread as the window thread, request handling on threads
// of their own.
#include "app/core/bridge.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <future>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "base/port_lost_error.h"
#include "service/api/card_journal.h"
#include "tests/app/temp_folder.h"
#include "tools/encoder_sim_core.h"

namespace roomcard {
namespace {

using namespace std::chrono_literals;

class BridgeTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/roomcard-form1-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        ::setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
        // APRO.LOG goes to the working directory.
        oldCwd_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
        queue_.bindToCurrentThread();
        bridge_ = std::make_unique<Bridge>(queue_);
        Bridge::Hooks hooks;
        hooks.showError = [this](const std::string& message) { shownErrors_.push_back(message); };
        hooks.promptForPort = [this]() -> std::optional<std::uint16_t> {
            ++prompts_;
            return promptAnswer_;
        };
        bridge_->setHooks(hooks);
    }

    void TearDown() override {
        bridge_->end();
        bridge_.reset();
        sim_.reset();
        std::filesystem::current_path(oldCwd_);
        std::filesystem::remove_all(dir_);
    }

    void startSim(std::uint16_t com = 2) {
        EncoderSimOptions options;
        options.portsDir = dir_ / "roomcard-bridge" / "ports";
        options.comNumber = com;
        sim_ = std::make_unique<EncoderSim>(options);
    }

    std::vector<std::string> logLines() {
        std::vector<std::string> lines;
        for (std::size_t i = 0; i < bridge_->activityLog().size(); ++i) {
            lines.emplace_back(bridge_->activityLog().lineAt(i));
        }
        return lines;
    }

    std::vector<CommandKind> commandKinds() const {
        std::vector<CommandKind> kinds;
        for (const auto& c : sim_->commands()) {
            kinds.push_back(c.kind);
        }
        return kinds;
    }

    /// Runs `request` on a thread of its own, as a request handler does, while the test
    /// thread (the window thread) keeps serving; returns the error text, empty when none.
    std::string runOnRequestThread(const std::function<void()>& request) {
        std::atomic<bool> done{false};
        std::string error;
        std::thread t([&] {
            try {
                request();
            } catch (const std::exception& e) {
                error = e.what();
            }
            done = true;
            queue_.wake();
        });
        queue_.waitUntil([&] { return done.load(); });
        t.join();
        return error;
    }

    std::filesystem::path dir_;
    std::filesystem::path oldCwd_;
    HandOverQueue queue_;
    std::unique_ptr<Bridge> bridge_;
    std::unique_ptr<EncoderSim> sim_;
    std::vector<std::string> shownErrors_;
    int prompts_ = 0;
    std::optional<std::uint16_t> promptAnswer_;
};

TEST_F(BridgeTest, PortChoiceFollowsTheRadioGroupOnlyOnAChange) {
    EXPECT_EQ(bridge_->portChoiceIndex(), 1);
    EXPECT_EQ(bridge_->comNumber(), 2);  // item "1" shown, yet COM2 until the selection changes
    bridge_->setPortChoiceIndex(1);
    EXPECT_EQ(bridge_->comNumber(), 2);
    bridge_->setPortChoiceIndex(0);
    EXPECT_EQ(bridge_->comNumber(), 0);
    bridge_->setPortChoiceIndex(15);
    EXPECT_EQ(bridge_->comNumber(), 15);
    bridge_->setPortChoiceIndex(-1);  // unchecks, fires nothing
    EXPECT_EQ(bridge_->comNumber(), 15);
    bridge_->setPortChoiceIndex(99);  // clamped to 15, unchanged from -1 to 15: a click
    EXPECT_EQ(bridge_->portChoiceIndex(), 15);
}

TEST_F(BridgeTest, ButtonWriteLogsTheRecordAndTheReplyAfterTheSequence) {
    startSim();
    bridge_->runGuarded([&] { bridge_->writeCard(); });
    EXPECT_TRUE(shownErrors_.empty());
    // The simulator reads the last frame a moment after the close has let it go.
    ASSERT_TRUE(sim_->waitForCommands(3, 10s));
    ASSERT_EQ(commandKinds(), (std::vector<CommandKind>{CommandKind::write, CommandKind::confirm011,
                                                        CommandKind::finish012}));
    EXPECT_EQ(sim_->commands()[0].bytes, "\x02)42000173500000010000000000000000000001010000\x03");
    // The window thread was busy for the whole sequence: the reply is delivered during the
    // close at the earliest, so its line stands above the record's.
    const auto lines = logLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "** OK");
    EXPECT_EQ(lines[1], "** %%%000173500000010000000000000000000001010000");
    EXPECT_EQ(bridge_->lastReply(), "OK");
}

TEST_F(BridgeTest, RequestFieldsStayWhenThePortCannotBeOpened) {
    // No simulator: COM2 does not exist.
    HttpRequest request;
    request.document = "/ROOMCARD";
    request.params = {"ci=0000000001", "co=0000000002", "roomno=12", "beep=1"};
    HttpResponse response;
    const std::string error = runOnRequestThread([&] { bridge_->handleRequest(request, response); });
    EXPECT_EQ(error, "ie_BadId - Specified comport doesn't exist");
    EXPECT_EQ(bridge_->cardFields().checkInField.shown(), "0000000001");
    EXPECT_EQ(bridge_->cardFields().roomNumberField.shown(), "12__");
    // The four trace lines, no record (the port never opened), and the clerk's line of the failure.
    ASSERT_EQ(bridge_->activityLog().size(), 5u);
    EXPECT_EQ(logLines()[0],
              "** 12 write not done: COM2 does not exist on this computer; plug the encoder in or choose its "
              "port, then write again");
}

TEST_F(BridgeTest, RequestTraceIsHandedOverWithoutWaitingAndStaysAheadOfTheRequestsSteps) {
    // The request's thread returns from the test page while the window thread serves nothing;
    // the trace is then the first thing the window thread carries out.
    HttpRequest page;
    page.rawHttpCommand = "GET /index.html HTTP/1.1";
    page.command = "GET";
    page.document = "/index.html";
    page.remoteIp = "192.0.2.10";
    HttpResponse response;
    auto returned = std::async(std::launch::async, [&] { bridge_->handleRequest(page, response); });
    const bool returnedAlone = returned.wait_for(10s) == std::future_status::ready;
    const std::size_t linesMeanwhile = bridge_->activityLog().size();
    queue_.waitUntil([&] { return returned.wait_for(0s) == std::future_status::ready; });
    returned.get();
    EXPECT_TRUE(returnedAlone) << "the request waited for the window thread";
    EXPECT_EQ(linesMeanwhile, 0u);
    EXPECT_EQ(logLines(), (std::vector<std::string>{
                              "## Params: ", "## Command: GET,  Document: /index.html,  RemoteIP: 192.0.2.10",
                              "## UnparsedParams: ", "## RawHTTPCommand: GET /index.html HTTP/1.1"}));

    // A card request: its field texts are set on the window thread only after its trace.
    HttpRequest card;
    card.document = "/ROOMCARD";
    card.params = {"ci=0000000007", "co=0000000008", "roomno=9"};
    const std::string checkInBefore = bridge_->cardFields().checkInField.shown();
    std::vector<std::string> checkInAtEachLine;
    bridge_->activityLog().addObserver(
        {nullptr,
         [&](std::string_view) { checkInAtEachLine.push_back(bridge_->cardFields().checkInField.shown()); },
         nullptr, nullptr});
    EXPECT_EQ(runOnRequestThread([&] { bridge_->handleRequest(card, response); }),
              "ie_BadId - Specified comport doesn't exist");
    // The trace's four lines come before the fields change; the line of the failed write after.
    EXPECT_EQ(checkInAtEachLine, (std::vector<std::string>{checkInBefore, checkInBefore, checkInBefore,
                                                           checkInBefore, "0000000007"}));
    EXPECT_EQ(bridge_->cardFields().checkInField.shown(), "0000000007");
}

TEST_F(BridgeTest, RequestRecordCarriesTheRequestValues) {
    startSim();
    HttpRequest request;
    request.document = "/roomcard";
    request.params = {"CI=0000000001", "co=0000000002", "RoomNo=12", "beep=1"};
    HttpResponse response;
    EXPECT_EQ(runOnRequestThread([&] { bridge_->handleRequest(request, response); }), "");
    EXPECT_EQ(response.bodyText, "OK");
    ASSERT_TRUE(sim_->waitForCommands(1, 10s));
    EXPECT_EQ(sim_->commands().at(0).bytes, "\x02)42000173512  0010000000001000000000201010000\x03");
}

// The record a request writes and the journal's account of it are both the request's values,
// whatever the clerk types into the fields while the encoder takes the frames.
TEST_F(BridgeTest, AClerksEditDuringARequestsWriteChangesNeitherTheRecordNorItsJournal) {
    bridge_->setJournalDirectory(dir_ / "state");
    AccessSettings access;
    access.listenAddress = "127.0.0.1";
    bridge_->setAccessSettings(access);
    bridge_->load(0);
    startSim();
    HttpRequest request;
    request.document = "/ROOMCARD";
    request.params = {"ci=0000000001", "co=0000000002", "roomno=12", "beep=1"};
    HttpResponse response;
    std::atomic<bool> done{false};
    std::string error;
    std::thread t([&] {
        try {
            bridge_->handleRequest(request, response);
        } catch (const std::exception& e) {
            error = e.what();
        }
        done = true;
        queue_.wake();
    });
    // Window thread: once the encoder has the record, the clerk types another room.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (sim_->commands().empty() && !done && std::chrono::steady_clock::now() < deadline) {
        queue_.waitFor([&] { return done.load(); }, 20ms);
    }
    bridge_->cardFields().roomNumberField.setText("99");
    queue_.waitUntil([&] { return done.load(); });
    t.join();
    ASSERT_EQ(error, "");
    ASSERT_FALSE(sim_->commands().empty());
    EXPECT_EQ(sim_->commands().at(0).bytes, "\x02)42000173512  0010000000001000000000201010000\x03");

    CardJournal reader(dir_ / "state");
    const auto entries = reader.query({});
    ASSERT_TRUE(entries && entries->size() == 1 && entries->front().operation);
    const auto& record = entries->front().operation;
    EXPECT_EQ(record->operation, "write");
    EXPECT_EQ(record->outcome, "replied");
    EXPECT_EQ((std::vector<std::optional<std::string>>{record->room, record->checkIn, record->checkOut}),
              (std::vector<std::optional<std::string>>{"12  ", "0000000001", "0000000002"}));
}

// A service started in a folder it cannot write: the card was written and answered, so the
// request says so; the missing record is told in the activity log and on standard error.
TEST_F(BridgeTest, UnwritableTrafficLogLeavesTheCardOperationAsItWent) {
    startSim();
    const auto gone = dir_ / "gone";
    std::filesystem::create_directory(gone);
    std::filesystem::current_path(gone);
    std::filesystem::remove(gone);  // no one, root included, creates a file in it now
    HttpRequest request;
    request.document = "/ROOMCARD";
    request.params = {"ci=0000000001", "co=0000000002", "roomno=0101", "beep=1"};
    for (int cycle = 1; cycle <= 2; ++cycle) {
        SCOPED_TRACE(cycle);
        HttpResponse response;
        ::testing::internal::CaptureStderr();
        const std::string error = runOnRequestThread([&] { bridge_->handleRequest(request, response); });
        const std::string stderrText = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(error, "");
        EXPECT_EQ(response.statusCode, 200);
        EXPECT_EQ(response.bodyText, "OK");
        EXPECT_FALSE(std::filesystem::exists(gone / "APRO.LOG"));
        const auto lines = logLines();
        const auto told =
            std::count(lines.begin(), lines.end(), "** APRO.LOG not written: No such file or directory");
        // Told once: the log of the first cycle is given up, later cycles are not logged.
        EXPECT_EQ(told, 1);
        if (cycle == 1) {
            EXPECT_NE(stderrText.find("APRO.LOG not written: No such file or directory"), std::string::npos)
                << stderrText;
        } else {
            EXPECT_EQ(stderrText.find("traffic log"), std::string::npos) << stderrText;
        }
    }
    EXPECT_TRUE(sim_->waitForCommands(6, 5s)) << "both writes went out whole";
}

TEST_F(BridgeTest, ButtonWaitingForARequestKeepsServingIt) {
    startSim();
    HttpRequest request;
    request.document = "/ROOMCARD";
    request.params = {"ci=1", "co=2", "roomno=3"};
    HttpResponse response;
    std::atomic<bool> done{false};
    std::thread requestThread([&] {
        bridge_->handleRequest(request, response);
        done = true;
        queue_.wake();
    });
    // The test thread is the window thread: it serves the request's trace lines while it
    // watches for the request's first frame (the simulator has no way to wake it).
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (sim_->commands().empty() && std::chrono::steady_clock::now() < deadline) {
        queue_.waitFor([] { return false; }, 5ms);
    }
    ASSERT_EQ(sim_->commands().size(), 1u);
    // The request holds the encoder; the button waits its turn on the window thread and must
    // still carry out the request's hand-overs (the reply, the log), or both would hang.
    bridge_->runGuarded([&] { bridge_->readCard(); });
    queue_.waitUntil([&] { return done.load(); });
    requestThread.join();
    EXPECT_TRUE(shownErrors_.empty());
    EXPECT_EQ(response.bodyText, defaultCardText);
    ASSERT_TRUE(sim_->waitForCommands(4, 10s));
    EXPECT_EQ(commandKinds(), (std::vector<CommandKind>{CommandKind::read010, CommandKind::finish012,
                                                        CommandKind::read010, CommandKind::finish012}));
}

TEST_F(BridgeTest, NoPortChosenAsksTheOperatorButFailsARequest) {
    startSim(4);
    bridge_->setPortChoiceIndex(0);
    HttpRequest request;
    request.document = "/ROOMCARD";
    request.params = {"ci=1", "co=2", "roomno=3"};
    HttpResponse response;
    EXPECT_EQ(runOnRequestThread([&] { bridge_->handleRequest(request, response); }),
              "The ComNumber property of the TApdComPort has not been set");
    EXPECT_EQ(prompts_, 0);

    bridge_->runGuarded([&] { bridge_->readCard(); });  // cancelled dialog
    EXPECT_EQ(prompts_, 1);
    ASSERT_EQ(shownErrors_.size(), 1u);
    EXPECT_EQ(shownErrors_[0], "The ComNumber property of the TApdComPort has not been set");

    promptAnswer_ = 4;
    bridge_->runGuarded([&] { bridge_->readCard(); });
    EXPECT_EQ(shownErrors_.size(), 1u);
    // The line keeps its order: had the failed attempts sent anything, it would come first.
    ASSERT_TRUE(sim_->waitForCommands(2, 10s));
    EXPECT_EQ(commandKinds(), (std::vector<CommandKind>{CommandKind::read010, CommandKind::finish012}));
    EXPECT_EQ(bridge_->comNumber(), 4);  // kept for later cycles while the group still shows "X"
    EXPECT_EQ(bridge_->portChoiceIndex(), 0);
}

// An unplugged encoder makes the port's background work fail while a request reads a card. The
// error box stays up (serving the window thread, as a modal box's own loop does) until the read
// has ended: the port thread must not wait for the box, or the read could not close its port.
TEST_F(BridgeTest, ErrorBoxOfThePortDoesNotHoldTheCardSequence) {
    startSim();
    ReplyPlan vanish;
    vanish.vanish = true;
    sim_->setPlan(CommandKind::read010, vanish);
    std::atomic<bool> done{false};
    std::vector<bool> doneWhileBoxUp;
    Bridge::Hooks hooks;
    hooks.showError = [&](const std::string& message) {
        shownErrors_.push_back(message);
        doneWhileBoxUp.push_back(queue_.waitFor([&] { return done.load(); }, 10s));
    };
    bridge_->setHooks(hooks);
    HttpRequest request;
    request.document = "/ROOMCARD";
    request.params = {"ci=1", "co=2", "roomno=3"};
    HttpResponse response;
    std::string requestError;
    std::thread requestThread([&] {
        // The listener answers the lost device's error with status 500 and its text.
        try {
            bridge_->handleRequest(request, response);
        } catch (const PortLostError& e) {
            requestError = e.what();
        }
        done = true;
        queue_.wake();
    });
    EXPECT_TRUE(queue_.waitFor([&] { return done.load() && !shownErrors_.empty(); }, 30s));
    requestThread.join();
    ASSERT_EQ(shownErrors_.size(), 1u) << "the vanished device is reported once";
    EXPECT_FALSE(shownErrors_[0].empty());
    EXPECT_NE(requestError.find(" was lost during the card operation: "), std::string::npos) << requestError;
    EXPECT_TRUE(shownErrors_[0].starts_with(requestError)) << "the box tells what the client is told";
    EXPECT_EQ(doneWhileBoxUp, std::vector<bool>{true});
}

TEST_F(BridgeTest, ReplyTextEndsAtItsFirstZeroByte) {
    bridge_->onEncoderReply(std::string_view("AB\0CD", 5));
    EXPECT_EQ(bridge_->lastReply(), "AB");
    EXPECT_EQ(logLines().at(0), "** AB");
    bridge_->onEncoderReply("");
    EXPECT_EQ(bridge_->lastReply(), "");
    EXPECT_EQ(logLines().at(0), "** ");
}

TEST_F(BridgeTest, ExitAsksTheLoopToEndAndNothingElse) {
    bool asked = false;
    Bridge::Hooks hooks;
    hooks.requestTerminate = [&] { asked = true; };
    bridge_->setHooks(hooks);
    bridge_->exitProgram();
    EXPECT_TRUE(asked);
}

}  // namespace
}  // namespace roomcard
