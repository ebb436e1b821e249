// The program's life in the tray, for real: its own X server (Xvfb), a notification area that
// embeds icons (trayer), and a robot for the mouse (xdotool), driving the roomcard-bridge binary.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/settings/settings_file_format.h"
#include "tests/qt/x_desktop_fixture.h"

namespace roomcard {
namespace {

using namespace std::chrono_literals;
using testing::eventually;

class TrayEndToEndTest : public testing::XDesktopFixture {
protected:
    void SetUp() override {
        if (const auto tool = missingTool({"Xvfb", "trayer", "xdotool"})) {
            GTEST_SKIP() << *tool << " is not installed; `make test` installs Xvfb, trayer and xdotool";
        }
        startServer();
        makeRuntimeFolder();
    }

    std::optional<unsigned long> mainWindow() { return x->topLevelWindow(bridge->pid(), "reader"); }
    bool windowShown() {
        const auto window = mainWindow();
        return window && x->viewable(*window);
    }
    /// Double-clicks the icon until the window is on the screen.
    void showFromTray(int button, const std::string& failure) {
        ASSERT_NO_FATAL_FAILURE(doubleClickIconUntil([&] { return windowShown(); }, button, failure));
    }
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
    ASSERT_NO_FATAL_FAILURE(clickIcon(1, 1));
    std::this_thread::sleep_for(1s);
    EXPECT_FALSE(windowShown());

    ASSERT_NO_FATAL_FAILURE(showFromTray(1, "a double click did not show the window"));

    x->requestClose(*mainWindow());
    ASSERT_TRUE(eventually([&] { return !windowShown(); })) << "a close request did not hide the window";
    EXPECT_FALSE(bridge->waitExit(200ms)) << "a close request ended the program";

    for (const int button : {3, 2}) {
        ASSERT_NO_FATAL_FAILURE(
            showFromTray(button, "button " + std::to_string(button) + " did not show the window"));
        x->requestClose(*mainWindow());
        ASSERT_TRUE(eventually([&] { return !windowShown(); }));
    }

    // Back on the screen, Exit ends the program; the icon leaves the tray and the settings are written.
    ASSERT_NO_FATAL_FAILURE(showFromTray(1, "a double click did not show the window before Exit"));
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
    ASSERT_NO_FATAL_FAILURE(showFromTray(1, "a double click did not show the window"));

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
    EXPECT_FALSE(eventually([&] { return !windowShown(); }, 7s))
        << "the window hid to a tray that is not there";
    x->requestClose(*mainWindow());
    EXPECT_FALSE(eventually([&] { return !windowShown(); }, 2s))
        << "a close request without a tray withdrew the window";
    EXPECT_FALSE(bridge->waitExit(100ms));

    startTray();
    ASSERT_TRUE(eventually([&] { return icon().has_value(); }, 5s)) << "the icon did not join the new tray";
    EXPECT_TRUE(windowShown()) << "the tray's arrival touched the window";
    x->requestClose(*mainWindow());
    ASSERT_TRUE(eventually([&] { return !windowShown(); }))
        << "with a tray, a close request hides the window";
    ASSERT_NO_FATAL_FAILURE(showFromTray(1, "a double click did not bring it back"));
}

}  // namespace
}  // namespace roomcard
