// The panel as the design draws it: every control's place and size, the log's line height, and
// the one font all of them use.

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QTest>

#include "tests/qt/window_fixture.h"

namespace roomcard {
namespace {

using testing::WindowFixture;

// The tests share no state beyond the fixture's window and bridge. Each one shows the window
// first, then measures the live widgets.
class PanelLayoutTest : public WindowFixture {};

TEST_F(PanelLayoutTest, ControlsStandWhereTheDesignPutsThem) {
    showActive();
    // The panel is placed within the window, the controls within the panel: exitButton at y 33
    // stands 427 + 33 = 460 pixels down the window. A wrong panel stops the test here.
    ASSERT_EQ(window.controlPanel->geometry(), QRect(0, 427, 975, 82));
    struct Case {
        const char* name;
        QWidget* control;
        QRect onPanel;
    };
    // Each rectangle is x, y, width, height, counted from the panel's upper left corner.
    const Case cases[] = {
        {"portChoice", window.portChoice, {24, 8, 193, 66}},
        {"exitButton", window.exitButton, {224, 33, 75, 25}},
        {"readButton", window.readButton, {312, 17, 75, 25}},
        {"writeCardButton", window.writeCardButton, {312, 48, 75, 25}},
        {"hiddenAreaCodeField", window.hiddenAreaCodeField, {496, 16, 32, 21}},
        {"customerNumberField", window.customerNumberField, {424, 40, 28, 21}},
        {"cardTypeField", window.cardTypeField, {456, 40, 15, 21}},
        {"areaCodeField", window.areaCodeField, {496, 40, 27, 21}},
        {"roomNumberField", window.roomNumberField, {536, 40, 41, 21}},
        {"serialNumberField", window.serialNumberField, {584, 40, 41, 21}},
        {"checkInField", window.checkInField, {640, 40, 73, 21}},
        {"checkOutField", window.checkOutField, {720, 40, 73, 21}},
        {"holderField", window.holderField, {800, 40, 17, 21}},
        {"dispatcherField", window.dispatcherField, {824, 40, 17, 21}},
        {"reservedField", window.reservedField, {848, 40, 41, 21}},
    };
    for (const auto& [name, control, onPanel] : cases) {
        // geometry() is relative to the parent, so the numbers below mean a place on the panel
        // only if the panel is the direct parent.
        EXPECT_EQ(control->parentWidget(), window.controlPanel) << name;
        EXPECT_EQ(control->geometry(), onPanel) << name;
    }
}

TEST_F(PanelLayoutTest, EachLogLineIsThirteenPixelsHigh) {
    showActive();
    // Two lines are needed, because the distance between rows is measured as well as their height.
    for (const char* line : {"** %%%000173500000010000000000000000000001010000", "## GET /index.html"}) {
        bridge.addLogLine(line);
    }
    // Lets pending events run, so that the list is laid out before its rows are measured.
    QApplication::processEvents();
    for (int row = 0; row < 2; ++row) {
        const QModelIndex index = window.activityLogList->model()->index(row, 0);
        EXPECT_EQ(window.activityLogList->visualRect(index).height(), 13) << "row " << row;
    }
    // Height alone would miss a gap between rows; tops exactly 13 pixels apart show there is none.
    EXPECT_EQ(window.activityLogList->visualRect(window.activityLogList->model()->index(1, 0)).top(),
              window.activityLogList->visualRect(window.activityLogList->model()->index(0, 0)).top() + 13);
}

TEST_F(PanelLayoutTest, EveryControlUsesTheWindowsFont) {
    showActive();
    // QFontInfo tells the font really used on this system, not the one asked for, so a substituted
    // font shows up.
    const QFontInfo windowFont(window.font());
    // The search goes through all levels, so widgets nested inside others on the panel are
    // included. The log list is not on the panel and is added by hand.
    QList<QWidget*> controls = window.controlPanel->findChildren<QWidget*>();
    controls.push_back(window.activityLogList);
    for (QWidget* control : controls) {
        const QFontInfo font(control->font());
        // Names the control in a failure message by its class, with the caption added for buttons.
        const std::string name = control->metaObject()->className() + std::string(" ") +
                                 (qobject_cast<QAbstractButton*>(control) != nullptr
                                      ? qobject_cast<QAbstractButton*>(control)->text().toStdString()
                                      : std::string());
        EXPECT_EQ(font.family().toStdString(), windowFont.family().toStdString()) << name;
        EXPECT_EQ(font.pixelSize(), windowFont.pixelSize()) << name;
    }
    // The port items are tall enough for their captions in that font.
    for (int i = 0; i < PortRadioGroup::kItems; ++i) {
        const QRadioButton* item = window.portChoice->item(i);
        EXPECT_GE(item->height(), QFontMetrics(item->font()).height()) << "item " << i;
        // An item must lie wholly inside its group, or its caption would be cut off at the edge.
        EXPECT_TRUE(window.portChoice->rect().contains(item->geometry())) << "item " << i;
    }
}

}  // namespace
}  // namespace roomcard
