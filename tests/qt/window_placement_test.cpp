#include <gtest/gtest.h>

#include <QScreen>
#include <QTest>

#include "app/qt/qt_window_placement.h"
#include "app/settings/file_settings_key.h"
#include "app/settings/form_storage.h"
#include "tests/app/temp_folder.h"
#include "tests/qt/window_fixture.h"

namespace roomcard {
namespace {

using testing::readWholeFile;
using testing::TempFolder;
using testing::WindowFixture;
using testing::writeWholeFile;

/// The window with its stored settings in a temporary folder, as the program wires them.
class WindowPlacementTest : public WindowFixture {
protected:
    WindowPlacementTest() {
        window.setBeforeFirstShow([this] {
            storage.restore();
            window.refreshFromModel();
        });
    }

    std::string suffix() const {
        const QSize size = QGuiApplication::primaryScreen()->geometry().size();
        return "(" + std::to_string(size.width()) + "x" + std::to_string(size.height()) + ")";
    }
    std::optional<SettingsValue> stored(const std::string& name) { return key.read(name); }

    TempFolder temp;
    FileSettingsKey key{temp.path() / "roomcard-bridge", "Form1"};
    QtWindowPlacement placement{window, window.trayIcon()};
    FormStorage storage{bridge, key, &placement};
};

TEST_F(WindowPlacementTest, AFirstRunOpensAtTheDesignsPlaceAndStoresIt) {
    showActive();
    // The offscreen platform gives every window a frame of 2 pixels on each side; the frame
    // stands at the design's place and the client area has the design's size.
    EXPECT_EQ(window.frameGeometry().topLeft(), QPoint(192, 138));
    EXPECT_EQ(window.size(), QSize(975, 509));
    storage.save();
    EXPECT_EQ(stored("ShowCmd"), SettingsValue::dword(1));
    EXPECT_EQ(stored("NormPos"), SettingsValue::sz("192,138,1171,651"));
    EXPECT_EQ(stored("NormPos" + suffix()), SettingsValue::sz("192,138,1171,651"));
    EXPECT_EQ(stored("PixelsPerInch"),
              SettingsValue::dword(static_cast<std::uint32_t>(placement.pixelsPerInch())));
    EXPECT_EQ(stored("rgPort_ItemIndex"), SettingsValue::dword(1));
}

TEST_F(WindowPlacementTest, TheStoredPlaceAndSettingsAreAppliedBeforeTheWindowAppears) {
    writeWholeFile(key.file(), formatSettingsFile("K", {{"NormPos", SettingsValue::sz("100,50,700,450")},
                                                        {"ShowCmd", SettingsValue::dword(1)},
                                                        {"edCustNo_Text", SettingsValue::sz("42")},
                                                        {"rgPort_ItemIndex", SettingsValue::dword(7)}}));
    showActive();
    // The frame's size is known only once the window is on the screen; the stored outer
    // rectangle holds all the same.
    EXPECT_EQ(window.frameGeometry(), QRect(100, 50, 600, 400));
    EXPECT_EQ(window.customerNumberField->text(), QStringLiteral("42_"));
    EXPECT_TRUE(window.portChoice->item(7)->isChecked());
    EXPECT_EQ(bridge.comNumber(), 7);
}

TEST_F(WindowPlacementTest, AStoredMaximisedWindowOpensMaximised) {
    writeWholeFile(key.file(), formatSettingsFile("K", {{"ShowCmd", SettingsValue::dword(3)}}));
    window.show();
    EXPECT_TRUE(window.isMaximized());
}

TEST_F(WindowPlacementTest, AStoredMaximisedWindowWithAPlaceOpensMaximisedAndKeepsThePlace) {
    // The frame's margins are not known when the place is applied: the window is placed once it
    // shows and maximised after that. (How it leaves the maximised state is the window manager's
    // part, tested under openbox.)
    writeWholeFile(key.file(), formatSettingsFile("K", {{"NormPos", SettingsValue::sz("100,50,700,450")},
                                                        {"ShowCmd", SettingsValue::dword(3)}}));
    showActive();
    QTRY_VERIFY(window.isMaximized());
    storage.save();
    EXPECT_EQ(stored("ShowCmd"), SettingsValue::dword(3));
    EXPECT_EQ(stored("NormPos"), SettingsValue::sz("100,50,700,450"));
}

TEST_F(WindowPlacementTest, AStoredMinimisedWindowGoesToTheTrayOnceTheLoopRuns) {
    writeWholeFile(key.file(), formatSettingsFile("K", {{"ShowCmd", SettingsValue::dword(2)}}));
    window.show();
    EXPECT_TRUE(window.isVisible());
    QTRY_VERIFY(window.trayIcon().hiddenToTray());
    EXPECT_FALSE(window.isVisible());

    // Saved from the tray (a signal), the window is stored as it comes back, so the next run
    // shows it for its second again.
    storage.save();
    EXPECT_EQ(stored("ShowCmd"), SettingsValue::dword(1));
}

TEST_F(WindowPlacementTest, APlaceChangedByTheOperatorIsStoredAndComesBack) {
    showActive();
    window.setGeometry(40, 30, 800, 480);
    window.hideAfterStart();
    storage.save();
    EXPECT_EQ(stored("NormPos"), SettingsValue::sz("38,28,842,512"));

    HandOverQueue nextQueue;
    nextQueue.bindToCurrentThread();
    Bridge nextBridge(nextQueue);
    BridgeWindow next(nextBridge);
    next.trayIcon().setTrayAvailability([] { return true; });
    QtWindowPlacement nextPlacement(next, next.trayIcon());
    FormStorage nextStorage(nextBridge, key, &nextPlacement);
    next.setBeforeFirstShow([&] { nextStorage.restore(); });
    next.show();
    EXPECT_EQ(next.geometry(), QRect(40, 30, 800, 480));
    queue.bindToCurrentThread();
}

}  // namespace
}  // namespace roomcard
