#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTest>
#include <QTimer>

#include "tests/qt/window_fixture.h"

namespace roomcard {
namespace {

using testing::WindowFixture;

class TrayVisibilityTest : public WindowFixture {
protected:
    TrayIcon& tray() { return window.trayIcon(); }
};

TEST_F(TrayVisibilityTest, TheTimerHidesTheWindowOnceAndIsDisabled) {
    window.completeLoading();
    EXPECT_TRUE(window.hideTimer().isActive());
    showActive();
    window.hideAfterStart();
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(tray().hiddenToTray());
    EXPECT_FALSE(window.hideTimer().isActive());
}

TEST_F(TrayVisibilityTest, AnErrorBoxBeforeTheFirstShowLetsTheWindowHaveItsSecondAfterIt) {
    // The stored settings' error box runs an event loop of its own before the window appears;
    // the timer's tick must not hide the window that is not yet on the screen.
    window.setBeforeFirstShow([] {
        QEventLoop box;
        QTimer::singleShot(1300, &box, &QEventLoop::quit);
        box.exec();
    });
    window.completeLoading();
    window.show();
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(tray().hiddenToTray());
    EXPECT_TRUE(window.hideTimer().isActive());
    QTRY_VERIFY_WITH_TIMEOUT(tray().hiddenToTray(), 5000);
    EXPECT_FALSE(window.isVisible());

    // Hidden now, it comes back with a double click as always.
    window.onTrayDoubleClick();
    EXPECT_TRUE(window.isVisible());
}

TEST_F(TrayVisibilityTest, ACloseRequestIsRefusedAndHidesTheWindow) {
    showActive();
    EXPECT_FALSE(window.close());
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(tray().hiddenToTray());
    EXPECT_EQ(terminateRequests, 0);

    // The timer's tick that follows finds the window in the tray already.
    window.hideAfterStart();
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(tray().hiddenToTray());
}

TEST_F(TrayVisibilityTest, ADoubleClickBringsTheWindowBackToItsPlace) {
    showActive();
    window.setGeometry(300, 200, 700, 400);
    const QRect place = window.geometry();
    window.hideAfterStart();
    ASSERT_FALSE(window.isVisible());

    window.onTrayDoubleClick();
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(tray().hiddenToTray());
    EXPECT_EQ(window.geometry(), place);
}

TEST_F(TrayVisibilityTest, ADoubleClickLeavesAVisibleWindowWhereItIs) {
    showActive();
    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));

    window.onTrayDoubleClick();
    QApplication::processEvents();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(QApplication::activeWindow(), &other) << "the window was brought to the front";
}

TEST_F(TrayVisibilityTest, AMinimiseHidesToTheTray) {
    showActive();
    window.showMinimized();
    QTRY_VERIFY(!window.isVisible());
    EXPECT_TRUE(tray().hiddenToTray());
    // In the tray the window stays minimised: leaving that state would map it again on X11.
    EXPECT_TRUE(window.isMinimized());

    window.onTrayDoubleClick();
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.isMinimized());
}

TEST_F(TrayVisibilityTest, AMaximisedWindowComesBackMaximised) {
    showActive();
    window.showMaximized();
    QApplication::processEvents();
    window.hideAfterStart();
    EXPECT_TRUE(tray().maximisedBeforeHiding());
    window.onTrayDoubleClick();
    EXPECT_TRUE(window.isMaximized());
}

TEST_F(TrayVisibilityTest, ExitTakesTheIconAway) {
    window.completeLoading();
    EXPECT_TRUE(tray().isActive());
    EXPECT_TRUE(tray().icon().isVisible());
    tray().deactivate();
    EXPECT_FALSE(tray().icon().isVisible());
    EXPECT_FALSE(tray().isActive());
}

TEST_F(TrayVisibilityTest, TheIconHasNoMenuAndNoTooltip) {
    EXPECT_EQ(tray().icon().contextMenu(), nullptr);
    EXPECT_TRUE(tray().icon().toolTip().isEmpty());
    EXPECT_FALSE(tray().icon().icon().isNull()) << "the program's icon";
}

}  // namespace
}  // namespace roomcard
