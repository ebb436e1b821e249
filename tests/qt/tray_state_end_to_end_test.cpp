// The tray icon tells the card desk's state, for real: the roomcard-bridge binary docked in
// trayer on Xvfb, the encoder simulator on a pseudo-terminal, and requests of the front-desk
// software on HTTP port 4444. The icon is compared by the pixels the screen shows.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "tests/qt/x_desktop_fixture.h"
#include "tools/encoder_sim_core.h"

namespace roomcard {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using Pixels = std::vector<std::uint32_t>;

/// Sends `target` as a GET to the bridge on 127.0.0.1:4444 and returns the whole answer.
std::string httpGet(const std::string& target) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(4444);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string answer;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        const std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        if (::send(fd, request.data(), request.size(), 0) == static_cast<ssize_t>(request.size())) {
            char buffer[4096];
            ssize_t n = 0;
            while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) {
                answer.append(buffer, static_cast<std::size_t>(n));
            }
        }
    }
    ::close(fd);
    return answer;
}

const std::string routeWrite = "/ROOMCARD?ci=2701031400&co=2701041200&roomno=0312&beep=1";

class TrayStateTest : public testing::XDesktopFixture {
protected:
    void SetUp() override {
        if (const auto tool = missingTool({"Xvfb", "trayer", "xdotool"})) {
            GTEST_SKIP() << *tool << " is not installed; `make test` installs Xvfb, trayer and xdotool";
        }
        startServer();
        makeRuntimeFolder();
        std::filesystem::create_directories(ports());
    }

    std::filesystem::path ports() { return temp.path() / "config" / "roomcard-bridge" / "ports"; }

    /// The encoder on COM2, the port a fresh start writes to.
    void plugEncoder() {
        std::filesystem::remove(ports() / "COM2");
        EncoderSimOptions options;
        options.portsDir = ports();
        options.comNumber = 2;
        sim = std::make_unique<EncoderSim>(options);
    }

    /// The icon as the tray shows it, once it is docked and has stood still for a look.
    Pixels iconPixels() {
        const auto window = icon();
        return window ? x->pixels(*window) : Pixels{};
    }
    /// Waits until the icon shows pixels other than every one of `others`, and returns them.
    Pixels iconOtherThan(const std::vector<Pixels>& others, std::chrono::milliseconds limit = 10s) {
        Pixels seen;
        eventually(
            [&] {
                seen = iconPixels();
                return !seen.empty() && std::find(others.begin(), others.end(), seen) == others.end();
            },
            limit);
        return seen;
    }
    bool iconShows(const Pixels& expected) { return iconPixels() == expected; }
    /// Top-level windows of the bridge on the screen: the window is in the tray, so these are
    /// its notifications (and tooltips).
    std::size_t shownWindows() { return x->viewableTopLevelWindows(bridge->pid()).size(); }

    std::unique_ptr<EncoderSim> sim;
};

TEST_F(TrayStateTest, TheIconTellsAMissingDeviceARunningOperationAndAFailure) {
    // The port of a fresh start, COM2, names a device that is not there.
    std::filesystem::create_symlink(temp.path() / "no-such-device", ports() / "COM2");
    startTray();
    startBridge();
    ASSERT_TRUE(eventually([&] { return icon().has_value(); })) << "the tray icon never appeared";
    ASSERT_TRUE(eventually([&] { return shownWindows() == 0; })) << "the window did not hide";
    // Trayer lays its panel out after the icon docks: the picture is taken once it holds still.
    Pixels missing;
    ASSERT_TRUE(eventually([&] {
        missing = iconPixels();
        return !missing.empty() && testing::holdsFor([&] { return iconShows(missing); }, 600ms);
    }));

    // The device comes: within the two seconds of a look the icon turns to the program's own.
    plugEncoder();
    const Pixels ready = iconOtherThan({missing}, 6s);
    ASSERT_FALSE(ready.empty());
    ASSERT_NE(ready, missing) << "the icon did not change when the device came";
    EXPECT_TRUE(testing::holdsFor([&] { return iconShows(ready); }, 2500ms)) << "the ready icon did not stay";
    EXPECT_EQ(sim->commands().size(), 0u) << "learning the device's state sent a frame";

    // A write the encoder never answers: running for its two seconds, then marked as failed.
    sim->setPlan(CommandKind::write, ReplyPlan{});
    auto answer = std::async(std::launch::async, [] { return httpGet(routeWrite); });
    const Pixels running = iconOtherThan({missing, ready}, 6s);
    ASSERT_FALSE(running.empty()) << "no third icon while the write ran";
    EXPECT_NE(running, ready);
    EXPECT_NE(running, missing);
    ASSERT_EQ(answer.wait_for(20s), std::future_status::ready);
    EXPECT_NE(answer.get().find("200 OK"), std::string::npos);
    // The front-desk software's failure shows a notification beside the tray; a click puts it
    // away, so that it hides no part of the icon.
    ASSERT_TRUE(eventually([&] { return shownWindows() >= 1; }, 5s)) << "no notification for the failure";
    const auto notification = x->viewableTopLevelWindows(bridge->pid()).front();
    const auto [nx, ny] = x->centre(notification);
    ASSERT_NO_FATAL_FAILURE(click(nx, ny));
    ASSERT_TRUE(eventually([&] { return shownWindows() == 0; }, 5s)) << "the notification did not go";
    EXPECT_TRUE(eventually([&] { return iconShows(missing); }, 4s))
        << "an unanswered write did not show the trouble icon";

    // A second failure within 30 s tells the tooltip only: no notification comes.
    EXPECT_NE(httpGet(routeWrite).find("200 OK"), std::string::npos);
    EXPECT_TRUE(testing::holdsFor([&] { return shownWindows() == 0; }, 3s))
        << "a second notification within 30 s";

    // An answered write brings the program's own icon back, pixel for pixel.
    sim->setPlan(CommandKind::write, EncoderSimOptions::defaultPlans().at(CommandKind::write));
    EXPECT_NE(httpGet(routeWrite).find("200 OK"), std::string::npos);
    EXPECT_TRUE(eventually([&] { return iconShows(ready); }, 4s)) << "an answered write left the mark";

    // The device unplugged: marked again, without a card operation.
    sim.reset();
    EXPECT_TRUE(eventually([&] { return iconShows(missing); }, 4s)) << "an unplugged device went unmarked";
}

}  // namespace
}  // namespace roomcard
