#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <string>
#include <vector>

#include "app/core/bridge.h"
#include "app/form/hand_over_queue.h"
#include "app/qt/bridge_window.h"

#include <ostream>

#include "app/settings/settings_key.h"
#include "tests/app/temp_folder.h"

/// Readable failure messages for Qt's types.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QRect& r, std::ostream* out) {
    *out << "QRect(" << r.x() << ", " << r.y() << ", " << r.width() << ", " << r.height() << ")";
}
inline void PrintTo(const QPoint& p, std::ostream* out) {
    *out << "QPoint(" << p.x() << ", " << p.y() << ")";
}

namespace roomcard {
/// Readable failure messages for stored values.
inline void PrintTo(const SettingsValue& value, std::ostream* out) {
    *out << "type " << value.type << " '" << value.data << "'";
}
}  // namespace roomcard

namespace roomcard::testing {

/// The main window on its Bridge, wired as the program wires it, with the message box and the
/// beep replaced by recorders.
class WindowFixture : public ::testing::Test {
protected:
    WindowFixture() {
        // The encoder port's COM2 is a link to a device that does not exist, so a card button
        // fails at once with the port's error whatever serial devices this machine has.
        ::setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
        std::filesystem::create_directories(config.path() / "roomcard-bridge" / "ports");
        std::filesystem::create_symlink(config.path() / "no-such-device",
                                        config.path() / "roomcard-bridge" / "ports" / "COM2");
        queue.bindToCurrentThread();
        Bridge::Hooks hooks;
        hooks.showError = [this](const std::string& message) { errors.push_back(message); };
        hooks.requestTerminate = [this] { ++terminateRequests; };
        hooks.portChoiceChanged = [this](int index) { window.portChoiceChanged(index); };
        bridge.setHooks(hooks);
        window.setBeep([this] { ++beeps; });
        // The offscreen platform has no notification area; these tests stand in for one (the
        // real one, and its absence, are tried with Xvfb and trayer in qt_tray_tests).
        window.trayIcon().setTrayAvailability([] { return true; });
    }

    /// Shows the window and makes it the active one, so that focus and keys reach its fields.
    void showActive() {
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    /// Gives `widget` the focus as a click or a tab would.
    static void focus(QWidget* widget) {
        widget->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
    }

    /// Lets the deferred work (the field error after a focus change) run.
    static void settle() {
        for (int i = 0; i < 3; ++i) {
            QApplication::processEvents();
        }
    }

    TempFolder config;
    HandOverQueue queue;
    Bridge bridge{queue};
    BridgeWindow window{bridge};
    std::vector<std::string> errors;
    int beeps = 0;
    int terminateRequests = 0;
};

}  // namespace roomcard::testing
