// The panel as the design draws it: every control's place and size, the log's line height, and
// the one font all of them use.

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QTest>

#include "tests/window/window_fixture.h"

namespace roomcard {
namespace {

using testing::WindowFixture;

// Adds nothing to the fixture. Its tests measure the window as shown, so they begin with
// showActive().
class PanelLayoutTest : public WindowFixture {};

TEST_F(PanelLayoutTest, ControlsStandWhereTheDesignPutsThem) {
    showActive();
    // The panel begins where the log list ends, at 427, and 427 + 82 gives the window's height of
    // 509.
    ASSERT_EQ(window.Panel1->geometry(), QRect(0, 427, 975, 82));
    // `onPanel` is relative to Panel1, because geometry() uses the parent's coordinates. The loop
    // therefore checks the parent too; under another parent the same numbers would mean another
    // place.
    struct Case {
        const char* name;
        QWidget* control;
        QRect onPanel;
    };
    const Case cases[] = {
        {"rgPort", window.rgPort, {24, 8, 193, 66}},
        {"btnExit", window.btnExit, {224, 33, 75, 25}},
        {"btnRead", window.btnRead, {312, 17, 75, 25}},
        {"btnWriteCard", window.btnWriteCard, {312, 48, 75, 25}},
        {"edAreaCode1", window.edAreaCode1, {496, 16, 32, 21}},
        {"edCustNo", window.edCustNo, {424, 40, 28, 21}},
        {"edCardType", window.edCardType, {456, 40, 15, 21}},
        {"edAreaCode", window.edAreaCode, {496, 40, 27, 21}},
        {"edRoomNo", window.edRoomNo, {536, 40, 41, 21}},
        {"edSNo", window.edSNo, {584, 40, 41, 21}},
        {"edCI", window.edCI, {640, 40, 73, 21}},
        {"edCO", window.edCO, {720, 40, 73, 21}},
        {"edHolder", window.edHolder, {800, 40, 17, 21}},
        {"edDispatcher", window.edDispatcher, {824, 40, 17, 21}},
        {"edReserved", window.edReserved, {848, 40, 41, 21}},
    };
    for (const auto& [name, control, onPanel] : cases) {
        EXPECT_EQ(control->parentWidget(), window.Panel1) << name;
        EXPECT_EQ(control->geometry(), onPanel) << name;
    }
}

TEST_F(PanelLayoutTest, EachLogLineIsThirteenPixelsHigh) {
    showActive();
    // One line is mostly digits, the other has letters with descenders, so a height that depended
    // on the text could show.
    for (const char* line : {"** %%%000173500000010000000000000000000001010000", "## GET /index.html"}) {
        form.AddLogLine(line);
    }
    // Lets the view lay out the new rows before their rectangles are read.
    QApplication::processEvents();
    for (int row = 0; row < 2; ++row) {
        const QModelIndex index = window.ListBox1->model()->index(row, 0);
        EXPECT_EQ(window.ListBox1->visualRect(index).height(), 13) << "row " << row;
    }
    // Tops 13 pixels apart, with rows 13 high, leave no gap between the lines.
    EXPECT_EQ(window.ListBox1->visualRect(window.ListBox1->model()->index(1, 0)).top(),
              window.ListBox1->visualRect(window.ListBox1->model()->index(0, 0)).top() + 13);
}

TEST_F(PanelLayoutTest, EveryControlUsesTheWindowsFont) {
    showActive();
    // QFontInfo describes the font really used after matching, where QFont would only repeat the
    // request.
    const QFontInfo windowFont(window.font());
    // findChildren() searches all levels and so reaches the port items inside their group. The
    // list is not inside the panel and is added by hand.
    QList<QWidget*> controls = window.Panel1->findChildren<QWidget*>();
    controls.push_back(window.ListBox1);
    for (QWidget* control : controls) {
        const QFontInfo font(control->font());
        // Used only in failure messages. Buttons of one class look alike there, so the caption is
        // added to tell them apart.
        const std::string name = control->metaObject()->className() + std::string(" ") +
                                 (qobject_cast<QAbstractButton*>(control) != nullptr
                                      ? qobject_cast<QAbstractButton*>(control)->text().toStdString()
                                      : std::string());
        EXPECT_EQ(font.family().toStdString(), windowFont.family().toStdString()) << name;
        EXPECT_EQ(font.pixelSize(), windowFont.pixelSize()) << name;
    }
    // The port items are tall enough for their captions in that font.
    for (int i = 0; i < PortRadioGroup::kItems; ++i) {
        const QRadioButton* item = window.rgPort->item(i);
        EXPECT_GE(item->height(), QFontMetrics(item->font()).height()) << "item " << i;
        // Enough height is not sufficient by itself: an item reaching past the group's edge would
        // be cut off.
        EXPECT_TRUE(window.rgPort->rect().contains(item->geometry())) << "item " << i;
    }
}

}  // namespace
}  // namespace roomcard
