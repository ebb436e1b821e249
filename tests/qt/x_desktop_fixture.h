#pragma once

// A desktop of the test's own for the roomcard-bridge binary: an X server (Xvfb) that picks a
// free display, a notification area that embeds icons (trayer), a robot for the mouse (xdotool),
// and the waits that go with them.

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/app/temp_folder.h"
#include "tests/qt/child_process.h"
#include "tests/qt/x_display.h"

namespace roomcard::testing {

using namespace std::chrono_literals;

/// Polls `condition` every 50 ms for up to `limit`; true as soon as it holds.
inline bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

/// Polls `condition` every 50 ms for `span`; true when it held at every look.
inline bool holdsFor(const std::function<bool()>& condition, std::chrono::milliseconds span) {
    const auto end = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < end) {
        if (!condition()) {
            return false;
        }
        std::this_thread::sleep_for(50ms);
    }
    return condition();
}

class XDesktopFixture : public ::testing::Test {
protected:
    /// The first of `tools` that is not installed, if any.
    static std::optional<std::string> missingTool(std::initializer_list<const char*> tools) {
        for (const char* tool : tools) {
            if (!onPath(tool)) {
                return tool;
            }
        }
        return std::nullopt;
    }

    /// The program's runtime folder, as a session has one.
    void makeRuntimeFolder() { ::mkdir((temp.path() / "runtime").c_str(), 0700); }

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

    void startBridge(const std::vector<std::string>& moreEnvironment = {}) {
        std::vector<std::string> environment{"DISPLAY=" + displayName, "QT_QPA_PLATFORM=xcb",
                                             "XDG_CONFIG_HOME=" + (temp.path() / "config").string(),
                                             "XDG_RUNTIME_DIR=" + (temp.path() / "runtime").string(),
                                             "HOME=" + temp.path().string()};
        environment.insert(environment.end(), moreEnvironment.begin(), moreEnvironment.end());
        bridge =
            std::make_unique<ChildProcess>(std::vector<std::string>{ROOMCARD_BRIDGE_BINARY}, environment);
    }

    std::optional<unsigned long> icon() { return x->embeddedWindow(bridge->pid()); }

    void xdotool(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "xdotool");
        ASSERT_EQ(runToEnd(arguments, {"DISPLAY=" + displayName}), 0);
    }

    /// Clicks at a place on the screen: `button` 1 left, 2 middle, 3 right.
    void click(int atX, int atY, int button = 1, int clicks = 1) {
        xdotool({"mousemove", std::to_string(atX), std::to_string(atY), "click", "--repeat",
                 std::to_string(clicks), "--delay", "80", std::to_string(button)});
    }

    /// Clicks on the tray icon.
    void clickIcon(int button, int clicks) {
        const auto at = icon();
        ASSERT_TRUE(at) << "no tray icon";
        const auto [cx, cy] = x->centre(*at);
        ASSERT_NO_FATAL_FAILURE(click(cx, cy, button, clicks));
    }

    /// Double-clicks the tray icon until `shown` holds: a freshly docked icon may still be moving
    /// while trayer lays out its panel, and a loaded machine may take the clicks before the icon
    /// answers them. A double click on a window that is shown changes nothing, so a repeat is
    /// harmless.
    void doubleClickIconUntil(const std::function<bool()>& shown, int button, const std::string& failure) {
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        bool done = false;
        while (!done && std::chrono::steady_clock::now() < deadline) {
            ASSERT_NO_FATAL_FAILURE(clickIcon(button, 2));
            done = eventually(shown, 5s);
        }
        ASSERT_TRUE(done) << failure;
    }

    TempFolder temp;
    std::string displayName;
    std::unique_ptr<ChildProcess> server;
    std::unique_ptr<XDisplay> x;
    std::unique_ptr<ChildProcess> windowManager;  // when the test has one
    std::unique_ptr<ChildProcess> tray;
    std::unique_ptr<ChildProcess> bridge;
};

}  // namespace roomcard::testing
