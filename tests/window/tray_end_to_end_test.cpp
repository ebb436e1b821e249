// The program's life in the tray, for real: its own X server (Xvfb), a notification area that
// embeds icons (trayer), and a robot for the mouse (xdotool), driving the roomcard-bridge binary.

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "app/settings_file_format.h"
#include "tests/window/child_process.h"
#include "tests/window/temp_folder.h"
#include "tests/window/x_display.h"

namespace roomcard {
namespace {

using namespace std::chrono_literals;
using testing::ChildProcess;
using testing::TempFolder;
using testing::XDisplay;

/// Polls `condition` every 50 ms for up to `limit`; true as soon as it holds.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

class TrayEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"Xvfb", "trayer", "xdotool"}) {
            if (!testing::onPath(tool)) {
                GTEST_SKIP() << tool << " is not installed; `make test` installs Xvfb, trayer and xdotool";
            }
        }
        startServer();
        ::mkdir((temp.path() / "runtime").c_str(), 0700);
    }

    /// Xvfb picks a free display number itself and writes it to descriptor 3.
    void startServer() {
        int pipeFds[2];
        ASSERT_EQ(pipe(pipeFds), 0);
        server =
            std::make_unique<ChildProcess>(std::vector<std::string>{"Xvfb", "-displayfd", "3", "-screen", "0",
                                                                    "1280x800x24", "-nolisten", "tcp"},
                                           std::vector<std::string>{}, pipeFds[1]);
        close(pipeFds[1]);
        std::string number;
        pollfd ready{pipeFds[0], POLLIN, 0};
        char c = 0;
        while (poll(&ready, 1, 10000) > 0 && read(pipeFds[0], &c, 1) == 1 && c != '\n') {
            number.push_back(c);
        }
        close(pipeFds[0]);
        ASSERT_FALSE(number.empty()) << "Xvfb gave no display number";
        displayName = ":" + number;
        x = std::make_unique<XDisplay>(displayName);
    }

    void startTray() {
        tray = std::make_unique<ChildProcess>(
            std::vector<std::string>{"trayer", "--edge", "top", "--align", "right", "--widthtype", "request",
                                     "--height", "24", "--SetDockType", "false"},
            std::vector<std::string>{"DISPLAY=" + displayName});
        ASSERT_TRUE(eventually([&] { return x->trayRunning(); })) << "trayer did not start";
    }

    void startBridge() {
        bridge = std::make_unique<ChildProcess>(
            std::vector<std::string>{ROOMCARD_BRIDGE_BINARY},
            std::vector<std::string>{"DISPLAY=" + displayName, "QT_QPA_PLATFORM=xcb",
                                     "XDG_CONFIG_HOME=" + (temp.path() / "config").string(),
                                     "XDG_RUNTIME_DIR=" + (temp.path() / "runtime").string(),
                                     "HOME=" + temp.path().string()});
    }

    std::optional<unsigned long> mainWindow() { return x->topLevelWindow(bridge->pid(), "reader"); }
    bool windowShown() {
        const auto window = mainWindow();
        return window && x->viewable(*window);
    }
    std::optional<unsigned long> icon() { return x->embeddedWindow(bridge->pid()); }

    /// Clicks on the tray icon: `button` 1 left, 2 middle, 3 right.
    void clickIcon(int button, int clicks) {
        const auto at = icon();
        ASSERT_TRUE(at) << "no tray icon";
        const auto [cx, cy] = x->centre(*at);
        ASSERT_EQ(
            testing::runToEnd({"xdotool", "mousemove", std::to_string(cx), std::to_string(cy), "click",
                               "--repeat", std::to_string(clicks), "--delay", "80", std::to_string(button)},
                              {"DISPLAY=" + displayName}),
            0);
    }

    TempFolder temp;
    std::string displayName;
    std::unique_ptr<ChildProcess> server;
    std::unique_ptr<XDisplay> x;
    std::unique_ptr<ChildProcess> tray;
    std::unique_ptr<ChildProcess> bridge;
};

TEST_F(TrayEndToEndTest, TheWindowLivesInTheTrayUntilExit) {
    startTray();
    const auto started = std::chrono::steady_clock::now();
    startBridge();

    ASSERT_TRUE(eventually([&] { return windowShown(); })) << "the window never appeared";
    ASSERT_TRUE(eventually([&] { return icon().has_value(); })) << "the tray icon never appeared";
    ASSERT_TRUE(eventually([&] { return !windowShown(); })) << "the window did not hide";
    EXPECT_GE(std::chrono::steady_clock::now() - started, 900ms) << "hidden before its second was up";
    ASSERT_TRUE(mainWindow());

    // A single click does nothing, however long one waits for a second click.
    clickIcon(1, 1);
    std::this_thread::sleep_for(1s);
    EXPECT_FALSE(windowShown());

    clickIcon(1, 2);
    ASSERT_TRUE(eventually([&] { return windowShown(); })) << "a double click did not show the window";

    x->requestClose(*mainWindow());
    ASSERT_TRUE(eventually([&] { return !windowShown(); })) << "a close request did not hide the window";
    EXPECT_FALSE(bridge->waitExit(200ms)) << "a close request ended the program";

    for (const int button : {3, 2}) {
        clickIcon(button, 2);
        ASSERT_TRUE(eventually([&] { return windowShown(); }))
            << "button " << button << " did not show the window";
        x->requestClose(*mainWindow());
        ASSERT_TRUE(eventually([&] { return !windowShown(); }));
    }

    // Back on the screen, Exit ends the program; the icon leaves the tray and the settings are written.
    clickIcon(1, 2);
    ASSERT_TRUE(eventually([&] { return windowShown(); }));
    const auto [left, top] = x->origin(*mainWindow());
    // Exit lies at 224,33 (75 x 25) on the panel, which starts 427 pixels down the client area.
    const int exitX = left + 224 + 37;
    const int exitY = top + 427 + 33 + 12;
    ASSERT_EQ(testing::runToEnd(
                  {"xdotool", "mousemove", std::to_string(exitX), std::to_string(exitY), "click", "1"},
                  {"DISPLAY=" + displayName}),
              0);
    EXPECT_EQ(bridge->waitExit(10s), 0);
    EXPECT_FALSE(icon().has_value());

    const auto values =
        parseSettingsFile(testing::readWholeFile(temp.path() / "config" / "roomcard-bridge" / "Form1.ini"));
    EXPECT_EQ(values.size(), 14u);
}

TEST_F(TrayEndToEndTest, TheIconComesAsSoonAsATrayDoesAndAfterTheTrayIsRecreated) {
    startBridge();
    ASSERT_TRUE(eventually([&] { return windowShown(); }));
    EXPECT_FALSE(icon().has_value());

    startTray();
    ASSERT_TRUE(eventually([&] { return icon().has_value(); }, 5s)) << "the icon did not join the new tray";
    ASSERT_TRUE(eventually([&] { return !windowShown(); }));
    clickIcon(1, 2);
    ASSERT_TRUE(eventually([&] { return windowShown(); }));

    tray->stop();
    ASSERT_TRUE(eventually([&] { return !x->trayRunning(); }));
    startTray();
    ASSERT_TRUE(eventually([&] { return icon().has_value(); }, 5s)) << "the icon did not come back";
    EXPECT_TRUE(windowShown()) << "the tray's return touched the window";
}

// A desktop without a notification area: hiding the window there would leave nothing on the
// screen to bring it back, so it stays up; a tray that comes later works as usual.
TEST_F(TrayEndToEndTest, WithoutATrayTheWindowStaysUpUntilOneComes) {
    startBridge();
    ASSERT_TRUE(eventually([&] { return windowShown(); })) << "the window never appeared";
    // Past the second of the start-up hide and the few seconds it waits for a tray.
    EXPECT_FALSE(eventually([&] { return !windowShown(); }, 7s)) << "the window hid to a tray that is not there";
    x->requestClose(*mainWindow());
    EXPECT_FALSE(eventually([&] { return !windowShown(); }, 2s))
        << "a close request without a tray withdrew the window";
    EXPECT_FALSE(bridge->waitExit(100ms));

    startTray();
    ASSERT_TRUE(eventually([&] { return icon().has_value(); }, 5s)) << "the icon did not join the new tray";
    EXPECT_TRUE(windowShown()) << "the tray's arrival touched the window";
    x->requestClose(*mainWindow());
    ASSERT_TRUE(eventually([&] { return !windowShown(); })) << "with a tray, a close request hides the window";
    clickIcon(1, 2);
    ASSERT_TRUE(eventually([&] { return windowShown(); })) << "a double click did not bring it back";
}

}  // namespace
}  // namespace roomcard
