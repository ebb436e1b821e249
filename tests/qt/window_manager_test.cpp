// The window under a real window manager, as a clerk uses it: its own X server (Xvfb), openbox
// drawing the frame with its minimise, maximise and close buttons, a notification area (trayer),
// and a robot for the mouse (xdotool), driving the roomcard-bridge binary. The placement is read
// back from the settings file the program writes.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include "app/settings/settings_file_format.h"
#include "tests/qt/x_desktop_fixture.h"
#include "tests/qt/xsmp_session_manager.h"

namespace roomcard {
namespace {

using namespace std::chrono_literals;
using testing::ChildProcess;
using testing::eventually;
using testing::holdsFor;
using testing::XsmpSessionManager;

/// openbox with its stock theme, the buttons in the stock order: icon, title, minimise, maximise,
/// close. The test finds the buttons by their place in this theme.
constexpr const char* kOpenboxConfig = R"(<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <theme><name>Clearlooks</name><titleLayout>NLIMC</titleLayout></theme>
  <desktops><number>1</number></desktops>
</openbox_config>
)";

/// Centres of the frame's buttons in the Clearlooks theme: pixels left of the frame's right edge,
/// and below its top edge.
constexpr int kMinimiseFromRight = 43;
constexpr int kMaximiseFromRight = 28;
constexpr int kCloseFromRight = 11;
constexpr int kButtonsFromTop = 10;

/// The design: the window's frame at 192,138, a client area of 975 x 509, Exit at 224,33 (75 x 25)
/// on the panel along the bottom 82 pixels.
constexpr int kDesignLeft = 192;
constexpr int kDesignTop = 138;
constexpr int kClientWidth = 975;
constexpr int kClientHeight = 509;

class WindowManagerTest : public testing::XDesktopFixture {
protected:
    enum class FrameButton { Minimise, Maximise, Close };

    void SetUp() override {
        if (const auto tool = missingTool({"Xvfb", "openbox", "trayer", "xdotool"})) {
            GTEST_SKIP() << *tool << " is not installed; `make test` installs it";
        }
        makeRuntimeFolder();
        startServer();
        startWindowManager();
        startTray();
    }

    void startWindowManager() {
        const auto config = temp.path() / "openbox-rc.xml";
        testing::writeWholeFile(config, kOpenboxConfig);
        windowManager = std::make_unique<ChildProcess>(
            std::vector<std::string>{"openbox", "--config-file", config.string()},
            std::vector<std::string>{"DISPLAY=" + displayName, "HOME=" + temp.path().string(),
                                     "XDG_CONFIG_HOME=" + (temp.path() / "wm-config").string()});
        ASSERT_TRUE(eventually([&] { return x->windowManagerRunning(); })) << "openbox did not start";
    }

    bool bridgeRunning() { return !bridge->waitExit(0ms).has_value(); }

    std::filesystem::path settingsFile() const {
        return temp.path() / "config" / "roomcard-bridge" / "Form1.ini";
    }

    /// A stored value as the settings file holds it; empty when it is missing.
    std::string stored(const std::string& name) {
        for (const auto& [n, value] : parseSettingsFile(testing::readWholeFile(settingsFile()))) {
            if (n == name) {
                return value.type == SettingsValue::Sz ? value.data
                                                       : std::to_string(value.number().value_or(-1));
            }
        }
        return {};
    }

    std::optional<unsigned long> mainWindow() { return x->clientWindow(bridge->pid(), "reader"); }
    bool windowShown() {
        const auto window = mainWindow();
        return window && x->viewable(*window);
    }
    /// Shown, framed and listed by the window manager, in its normal (not iconic) state.
    bool windowManaged() {
        const auto window = mainWindow();
        return window && x->viewable(*window) && x->listed(*window) && x->wmState(*window) == 1;
    }
    /// Neither on the screen nor known to the window manager: no frame, no taskbar entry.
    bool windowInTray() {
        const auto window = mainWindow();
        return window && !x->viewable(*window) && !x->listed(*window);
    }
    /// The frame's outer rectangle as left, top, right, bottom; nullopt while the window has no frame.
    std::optional<std::array<int, 4>> frameOf(unsigned long window) {
        const auto extents = x->frameExtents(window);
        if (!extents) {
            return std::nullopt;
        }
        const auto [l, r, t, b] = *extents;
        const auto [left, top] = x->origin(window);
        const auto [width, height] = x->size(window);
        return std::array<int, 4>{left - static_cast<int>(l), top - static_cast<int>(t),
                                  left + width + static_cast<int>(r), top + height + static_cast<int>(b)};
    }
    /// The main window's frame as left, top, right, bottom.
    std::array<int, 4> frameRectangle() {
        const auto frame = frameOf(mainWindow().value());
        EXPECT_TRUE(frame) << "the window has no frame";
        return frame.value_or(std::array<int, 4>{});
    }
    /// Maximised as the window manager lays it out: the state is set and the frame covers the
    /// screen. openbox sets the state before it moves and resizes the window, and a click placed
    /// by the window's rectangle in between misses.
    bool laidOutMaximised() {
        const auto window = mainWindow();
        if (!window || !x->maximised(*window)) {
            return false;
        }
        const auto [width, height] = x->screenSize();
        return frameOf(*window) == std::array<int, 4>{0, 0, width, height};
    }

    void clickFrameButton(FrameButton button) {
        const auto [left, top, right, bottom] = frameRectangle();
        const int fromRight = button == FrameButton::Minimise   ? kMinimiseFromRight
                              : button == FrameButton::Maximise ? kMaximiseFromRight
                                                                : kCloseFromRight;
        ASSERT_NO_FATAL_FAILURE(click(right - fromRight, top + kButtonsFromTop));
    }

    void clickExit() {
        const auto window = mainWindow().value();
        const auto [left, top] = x->origin(window);
        const auto [width, height] = x->size(window);
        ASSERT_NO_FATAL_FAILURE(click(left + 224 + 37, top + height - 82 + 33 + 12));
    }

    /// The window is on the screen at start and goes to the tray about a second later.
    void waitForTheFirstSecond() {
        ASSERT_TRUE(eventually([&] { return windowManaged(); }, 30s)) << "the window never appeared";
        shownExtents = x->frameExtents(mainWindow().value());
        ASSERT_TRUE(eventually([&] { return icon().has_value(); })) << "the tray icon never appeared";
        ASSERT_TRUE(eventually([&] { return windowInTray(); })) << "the window did not go to the tray";
    }

    void bringBack() {
        ASSERT_NO_FATAL_FAILURE(doubleClickIconUntil([&] { return windowManaged(); }, 1,
                                                     "a double click did not bring the window back"));
    }

    /// The frame's margins while the window was on the screen in its first second.
    std::optional<std::array<long, 4>> shownExtents;
};

TEST_F(WindowManagerTest, TheMinimiseButtonHidesToTheTrayAndTheFrameWorksAfterwards) {
    startBridge();
    ASSERT_NO_FATAL_FAILURE(waitForTheFirstSecond());
    ASSERT_NO_FATAL_FAILURE(bringBack());
    const auto place = x->origin(mainWindow().value());

    ASSERT_NO_FATAL_FAILURE(clickFrameButton(FrameButton::Minimise));
    ASSERT_TRUE(eventually([&] { return windowInTray(); })) << "the minimise button did not hide the window";
    EXPECT_TRUE(holdsFor([&] { return windowInTray(); }, 1s))
        << "the minimised window came back as a frame the window manager lists";

    ASSERT_NO_FATAL_FAILURE(bringBack());
    EXPECT_EQ(x->origin(mainWindow().value()), place);
    EXPECT_EQ(x->size(mainWindow().value()), std::make_pair(kClientWidth, kClientHeight));

    // The frame answers again: its close button hides the window, the icon brings it back.
    ASSERT_NO_FATAL_FAILURE(clickFrameButton(FrameButton::Close));
    ASSERT_TRUE(eventually([&] { return windowInTray(); })) << "the close button did nothing";
    ASSERT_NO_FATAL_FAILURE(bringBack());
    ASSERT_NO_FATAL_FAILURE(clickFrameButton(FrameButton::Minimise));
    ASSERT_TRUE(eventually([&] { return windowInTray(); }));
    ASSERT_NO_FATAL_FAILURE(bringBack());

    ASSERT_NO_FATAL_FAILURE(clickExit());
    EXPECT_EQ(bridge->waitExit(10s), 0);
}

TEST_F(WindowManagerTest, TheNormalRectangleHoldsOverRunsFromEveryState) {
    // Each run starts the program on the settings of the run before, brings the window into a
    // state and ends it there. The normal rectangle stored is the design's every time, and the
    // show state is what the window comes back in.
    enum class End { Exit, Sigterm, Sigint };
    struct Run {
        const char* what;
        std::function<void()> toState;
        End end;
        const char* showCmd;
    };
    // A window that comes back maximised is laid out by the window manager after it is mapped:
    // the clicks that follow wait for the layout either way.
    const auto maximise = [&] {
        if (!x->maximised(mainWindow().value())) {
            ASSERT_NO_FATAL_FAILURE(clickFrameButton(FrameButton::Maximise));
        }
        ASSERT_TRUE(eventually([&] { return laidOutMaximised(); })) << "not maximised over the screen";
    };
    const std::vector<Run> runs = {
        {"first run, ended in the tray", [] {}, End::Sigterm, "1"},
        {"normal window, Exit", [&] { ASSERT_NO_FATAL_FAILURE(bringBack()); }, End::Exit, "1"},
        {"normal window, minimised to the tray",
         [&] {
             ASSERT_NO_FATAL_FAILURE(bringBack());
             ASSERT_NO_FATAL_FAILURE(clickFrameButton(FrameButton::Minimise));
         },
         End::Sigint, "1"},
        {"maximised, Exit (1)",
         [&] {
             ASSERT_NO_FATAL_FAILURE(bringBack());
             ASSERT_NO_FATAL_FAILURE(maximise());
         },
         End::Exit, "3"},
        {"maximised, Exit (2)",
         [&] {
             ASSERT_NO_FATAL_FAILURE(bringBack());
             ASSERT_NO_FATAL_FAILURE(maximise());
         },
         End::Exit, "3"},
        {"maximised, Exit (3)",
         [&] {
             ASSERT_NO_FATAL_FAILURE(bringBack());
             ASSERT_NO_FATAL_FAILURE(maximise());
         },
         End::Exit, "3"},
        {"maximised, closed to the tray",
         [&] {
             ASSERT_NO_FATAL_FAILURE(bringBack());
             ASSERT_NO_FATAL_FAILURE(maximise());
             ASSERT_NO_FATAL_FAILURE(clickFrameButton(FrameButton::Close));
         },
         End::Sigterm, "3"},
        {"maximised, minimised to the tray",
         [&] {
             ASSERT_NO_FATAL_FAILURE(bringBack());
             ASSERT_NO_FATAL_FAILURE(maximise());
             ASSERT_NO_FATAL_FAILURE(clickFrameButton(FrameButton::Minimise));
         },
         End::Sigint, "3"},
    };

    std::string designNormPos;
    for (const Run& run : runs) {
        SCOPED_TRACE(run.what);
        startBridge();
        ASSERT_NO_FATAL_FAILURE(waitForTheFirstSecond());
        if (designNormPos.empty()) {
            // The first run places the frame at the design's corner around the design's client area.
            ASSERT_TRUE(shownExtents) << "the shown window had no frame";
            const auto [l, r, t, b] = *shownExtents;
            designNormPos = std::to_string(kDesignLeft) + "," + std::to_string(kDesignTop) + "," +
                            std::to_string(kDesignLeft + kClientWidth + l + r) + "," +
                            std::to_string(kDesignTop + kClientHeight + t + b);
        }
        ASSERT_NO_FATAL_FAILURE(run.toState());
        if (run.end == End::Exit) {
            ASSERT_NO_FATAL_FAILURE(clickExit());
        } else {
            ASSERT_TRUE(eventually([&] { return windowInTray(); })) << "the window is not in the tray";
            ::kill(bridge->pid(), run.end == End::Sigterm ? SIGTERM : SIGINT);
        }
        ASSERT_EQ(bridge->waitExit(10s), 0);
        EXPECT_EQ(stored("NormPos"), designNormPos);
        EXPECT_EQ(stored("ShowCmd"), run.showCmd);
        if (::testing::Test::HasFailure()) {
            break;
        }
    }
}

TEST_F(WindowManagerTest, ASettingsFileThatCannotBeReadIsShownThenTheWindowLivesAsAlways) {
    std::filesystem::create_directories(settingsFile());
    startBridge();
    const auto box = [&] { return x->clientWindow(bridge->pid(), "roomcard-bridge"); };
    ASSERT_TRUE(eventually([&] { return box() && x->viewable(*box()); })) << "no error box";
    // The clerk reads the box for longer than the window's second in the start-up.
    EXPECT_TRUE(holdsFor([&] { return !windowShown(); }, 1500ms)) << "the window came up behind the box";

    // Once the box is closed the window comes up and stays its second, as at any start.
    const auto closed = std::chrono::steady_clock::now();
    x->requestClose(box().value());
    ASSERT_TRUE(eventually([&] { return windowManaged(); })) << "the window was not shown after the box";
    ASSERT_TRUE(eventually([&] { return windowInTray(); })) << "the window never went to the tray";
    EXPECT_GE(std::chrono::steady_clock::now() - closed, 900ms) << "hidden before its second was up";

    ASSERT_NO_FATAL_FAILURE(bringBack());
    ASSERT_NO_FATAL_FAILURE(clickFrameButton(FrameButton::Close));
    ASSERT_TRUE(eventually([&] { return windowInTray(); }));
    ASSERT_NO_FATAL_FAILURE(bringBack());
}

TEST_F(WindowManagerTest, TheEndOfTheSessionIsRefusedWhereTheSessionManagerAllowsADialog) {
    XsmpSessionManager session;
    // The session manager answers the program's messages while the test waits for a condition.
    const auto withSession = [&](std::function<bool()> condition) {
        return [&session, condition] {
            session.pump();
            return condition();
        };
    };
    startBridge({"SESSION_MANAGER=" + session.address()});
    ASSERT_TRUE(eventually(withSession([&] { return session.registered(); })))
        << "the program did not register with the session manager";
    ASSERT_TRUE(eventually(withSession([&] { return windowInTray(); })));
    ASSERT_NO_FATAL_FAILURE(bringBack());

    // A logout that allows a dialog: the program cancels it and its window goes to the tray.
    session.requestSessionEnd(true);
    ASSERT_TRUE(eventually(withSession([&] { return session.cancelledShutdown().has_value(); })))
        << "the program did not answer the end of the session";
    EXPECT_TRUE(*session.cancelledShutdown()) << "the end of the session was not refused";
    EXPECT_TRUE(eventually(withSession([&] { return windowInTray() && session.saveDone(); })));
    session.cancelSessionEnd();
    EXPECT_TRUE(holdsFor(withSession([&] { return bridgeRunning(); }), 1s));
    EXPECT_FALSE(std::filesystem::exists(settingsFile())) << "the refused end wrote the settings";
    ASSERT_NO_FATAL_FAILURE(bringBack());

    // An end that allows no dialog (a forced shutdown) cannot be refused under XSMP: the program
    // is not asked, its window goes to the tray all the same, and the session goes on ending.
    // Told to die, the program ends in order, as after Exit, and so writes its settings.
    session.requestSessionEnd(false);
    ASSERT_TRUE(eventually(withSession([&] { return session.saveDone(); })));
    EXPECT_FALSE(session.interactionRequested());
    EXPECT_FALSE(session.cancelledShutdown().has_value());
    EXPECT_TRUE(eventually(withSession([&] { return windowInTray(); })));
    session.die();
    EXPECT_TRUE(eventually(withSession([&] { return !bridgeRunning(); })));
    EXPECT_EQ(bridge->waitExit(0ms), 0);
    EXPECT_EQ(stored("ShowCmd"), "1");
}

TEST_F(WindowManagerTest, AWindowStartedMaximisedLeavesThatStateAtTheStoredPlaceAndSize) {
    testing::writeWholeFile(settingsFile(),
                            formatSettingsFile("K", {{"ShowCmd", SettingsValue::dword(3)},
                                                     {"NormPos", SettingsValue::sz("192,138,1169,672")}}));
    startBridge();
    ASSERT_NO_FATAL_FAILURE(waitForTheFirstSecond());
    ASSERT_NO_FATAL_FAILURE(bringBack());
    ASSERT_TRUE(eventually([&] { return laidOutMaximised(); })) << "not maximised over the screen";
    ASSERT_NO_FATAL_FAILURE(clickFrameButton(FrameButton::Maximise));
    ASSERT_TRUE(eventually([&] { return !x->maximised(mainWindow().value()); })) << "still maximised";
    EXPECT_TRUE(eventually([&] {
        return x->size(mainWindow().value()) == std::make_pair(kClientWidth, kClientHeight);
    })) << "the window left the maximised state at another size";
    const auto [left, top, right, bottom] = frameRectangle();
    EXPECT_EQ(std::make_pair(left, top), std::make_pair(kDesignLeft, kDesignTop));
}

}  // namespace
}  // namespace roomcard
