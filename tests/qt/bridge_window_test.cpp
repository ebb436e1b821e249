#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QScrollBar>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <thread>

#include "tests/qt/window_fixture.h"

namespace roomcard {
namespace {

using testing::WindowFixture;

class BridgeWindowTest : public WindowFixture {};

/// Runs the event loop until `done` holds, for at most 30 seconds of a busy machine.
bool spinUntil(const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    // The condition is asked before any event is served, so one that already holds returns true at
    // once. The loop polls without sleeping.
    while (!done()) {
        if (clock.elapsed() > 30000) {
            return false;
        }
        QApplication::processEvents();
    }
    return true;
}

TEST_F(BridgeWindowTest, FirstStateShowsTheDesignValues) {
    showActive();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("reader"));
    EXPECT_EQ(window.size(), QSize(975, 509));
    EXPECT_EQ(window.activityLogList->geometry(), QRect(0, 0, 975, 427));

    // The ten visible card fields, read from left to right on the screen.
    std::vector<QLineEdit*> fields;
    for (QLineEdit* f : window.controlPanel->findChildren<QLineEdit*>()) {
        if (f->isVisible()) {
            fields.push_back(f);
        }
    }
    std::sort(fields.begin(), fields.end(), [](auto* a, auto* b) { return a->x() < b->x(); });
    std::vector<std::string> texts;
    for (auto* f : fields) {
        texts.push_back(f->text().toStdString());
    }
    const std::vector<std::string> expected = {"000",        "1",          "735", "0000", "001",
                                               "0000000000", "0000000000", "01",  "01",   "0000"};
    EXPECT_EQ(texts, expected);
    EXPECT_FALSE(window.hiddenAreaCodeField->isVisible());
    EXPECT_EQ(window.hiddenAreaCodeField->text(), QStringLiteral("735"));

    EXPECT_TRUE(window.portChoice->item(1)->isChecked());
    EXPECT_EQ(window.portChoice->item(1)->text(), QStringLiteral("1"));
    EXPECT_EQ(bridge.comNumber(), 2) << "the design's checked item runs no click";
    EXPECT_EQ(window.readButton->text(), QString::fromUtf8("\xE8\xAE\x80\xE5\x8D\xA1"));       // 讀卡
    EXPECT_EQ(window.writeCardButton->text(), QString::fromUtf8("\xE5\xAF\xAB\xE5\x8D\xA1"));  // 寫卡
    EXPECT_EQ(window.exitButton->text(), QStringLiteral("Exit"));
    EXPECT_EQ(bridge.activityLog().size(), 0u);
}

TEST_F(BridgeWindowTest, TheItemsStandInFourColumnsFilledColumnByColumn) {
    EXPECT_EQ(window.portChoice->title(), QStringLiteral(" COM"));
    const char* labels[] = {"X", "1", "2",  "3",  "4",  "5",  "6",  "7",
                            "8", "9", "10", "11", "12", "13", "14", "15"};
    for (int i = 0; i < 16; ++i) {
        const QRadioButton* item = window.portChoice->item(i);
        EXPECT_EQ(item->text().toStdString(), labels[i]);
        // i / 4 * 4 rounds down to the top item of the column: item 6 gives 4, so items 4 to 7
        // must share one x.
        const QRadioButton* first = window.portChoice->item(i / 4 * 4);
        EXPECT_EQ(item->x(), first->x()) << "item " << i << " shares its column";
        if (i % 4 != 0) {
            EXPECT_GT(item->y(), window.portChoice->item(i - 1)->y())
                << "item " << i << " stands below the one before";
        }
        if (i >= 4) {
            // Item i - 4 is the one in the same row of the column to the left; the first column,
            // items 0 to 3, has none.
            EXPECT_GT(item->x(), window.portChoice->item(i - 4)->x())
                << "item " << i << " stands right of its row";
        }
    }
}

TEST_F(BridgeWindowTest, PickingAnItemSetsThePortNumber) {
    showActive();
    struct Case {
        int item;
        int comNumber;
    };
    for (const auto [item, comNumber] : {Case{0, 0}, Case{15, 15}, Case{4, 4}}) {
        QTest::mouseClick(window.portChoice->item(item), Qt::LeftButton);
        EXPECT_EQ(bridge.portChoiceIndex(), item);
        EXPECT_EQ(bridge.comNumber(), comNumber);
        EXPECT_TRUE(window.portChoice->item(item)->isChecked());
    }
    // Clicking the item that is already selected changes nothing.
    bridge.setComNumber(9);
    QTest::mouseClick(window.portChoice->item(4), Qt::LeftButton);
    EXPECT_EQ(bridge.comNumber(), 9);
}

TEST_F(BridgeWindowTest, ArrowKeysInTheGroupPickItemsAsClicksDo) {
    showActive();
    focus(window.portChoice->item(1));
    QTest::keyClick(window.portChoice->item(1), Qt::Key_Down);
    EXPECT_TRUE(window.portChoice->item(2)->isChecked());
    EXPECT_EQ(bridge.portChoiceIndex(), 2);
    EXPECT_EQ(bridge.comNumber(), 2);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(bridge.portChoiceIndex(), 3);
    EXPECT_EQ(bridge.comNumber(), 3);
}

TEST_F(BridgeWindowTest, TheRadioGroupFollowsTheIndexSetByTheProgram) {
    bridge.setPortChoiceIndex(7);
    EXPECT_TRUE(window.portChoice->item(7)->isChecked());
    EXPECT_EQ(bridge.comNumber(), 7);
    bridge.setPortChoiceIndex(-1);
    EXPECT_EQ(window.portChoice->itemIndex(), -1);
    EXPECT_EQ(bridge.comNumber(), 7);
}

TEST_F(BridgeWindowTest, ExitAsksTheApplicationToEnd) {
    showActive();
    QTest::mouseClick(window.exitButton, Qt::LeftButton);
    EXPECT_EQ(terminateRequests, 1);
    // The card buttons run their sequences: the missing port's error goes to the message box
    // and the program goes on.
    QTest::mouseClick(window.readButton, Qt::LeftButton);
    QTest::mouseClick(window.writeCardButton, Qt::LeftButton);
    EXPECT_EQ(terminateRequests, 1);
    // Each box shows the port's own text, with the likely fix below it.
    ASSERT_EQ(errors.size(), 2u);
    // The form starts at COM2, for which there is no link here, so reading and writing each end
    // with the same error.
    for (const std::string& error : errors) {
        EXPECT_TRUE(error.starts_with("ie_BadId - Specified comport doesn't exist.\n\n")) << error;
        EXPECT_NE(error.find("ports/COM2: No such file or directory; link the encoder's device"),
                  std::string::npos)
            << error;
    }
}

TEST_F(BridgeWindowTest, TabVisitsTheControlsInTheDesignsOrder) {
    showActive();
    focus(window.portChoice->item(1));
    // The port group is a single stop, so the first Tab from its item 1 goes straight to the read
    // button. The order is not that of the screen, and the hidden area code field does not appear
    // in it.
    const std::vector<QWidget*> expected = {
        window.readButton,      window.exitButton,          window.cardTypeField,   window.checkInField,
        window.checkOutField,   window.holderField,         window.dispatcherField, window.reservedField,
        window.roomNumberField, window.customerNumberField, window.writeCardButton, window.serialNumberField,
        window.areaCodeField};
    std::vector<QWidget*> visited;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // Each key goes to the widget that the one before moved to. A control that kept the focus
        // would therefore show up repeatedly in the visited list.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited.push_back(QApplication::focusWidget());
    }
    EXPECT_EQ(visited, expected);
    // The start values fill every position of the masked fields, so passing through them raises no
    // input error.
    EXPECT_TRUE(errors.empty());
}

TEST_F(BridgeWindowTest, ThePortGroupIsOneTabStopOnItsSelectedItem) {
    showActive();
    struct Case {
        const char* what;
        int selected;  // -1: no item selected
        bool clicked;  // selected by the operator's click, else by the program
        QWidget* from;
        Qt::KeyboardModifiers modifiers;
        int focusedItem;
    };
    const Case cases[] = {
        {"Tab from the list", 1, false, window.activityLogList, Qt::NoModifier, 1},
        {"Shift+Tab from the read button", 1, false, window.readButton, Qt::ShiftModifier, 1},
        {"Tab to a selection the operator made", 9, true, window.activityLogList, Qt::NoModifier, 9},
        {"Shift+Tab to a selection the program made", 13, false, window.readButton, Qt::ShiftModifier, 13},
        {"Tab with nothing selected", -1, false, window.activityLogList, Qt::NoModifier, 0},
    };
    for (const auto& [what, selected, clicked, from, modifiers, focusedItem] : cases) {
        SCOPED_TRACE(what);
        if (clicked) {
            QTest::mouseClick(window.portChoice->item(selected), Qt::LeftButton);
        } else {
            bridge.setPortChoiceIndex(selected);
        }
        const int comNumber = bridge.comNumber();
        focus(from);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, modifiers);
        EXPECT_EQ(QApplication::focusWidget(), window.portChoice->item(focusedItem));
        // Space on the focused item leaves the choice as it was.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        EXPECT_EQ(bridge.portChoiceIndex(), selected < 0 ? 0 : selected);
        EXPECT_EQ(bridge.comNumber(), selected < 0 ? 0 : comNumber);
        // One more Tab leaves the group.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, modifiers);
        EXPECT_EQ(QApplication::focusWidget(), modifiers == Qt::ShiftModifier
                                                   ? static_cast<QWidget*>(window.activityLogList)
                                                   : window.readButton);
    }
}

TEST_F(BridgeWindowTest, FieldsSetOnAnotherThreadShowOnceTheEventLoopServesThem) {
    showActive();
    // A connection thread hands its field settings over to the window thread and waits.
    std::atomic<bool> requestDone{false};
    std::thread request([this, &requestDone] {
        bridge.windowThread().run([this] {
            bridge.cardFields().checkInField.setText("2401011200");
            bridge.cardFields().roomNumberField.setText("512");
        });
        bridge.addRequestLine("GET /ROOMCARD");
        requestDone = true;
    });
    QTRY_COMPARE(window.roomNumberField->text(), QStringLiteral("512_"));
    // The log line is a second hand-over: the event loop must serve it before the join, or the
    // join would wait for a thread that waits for this one.
    EXPECT_TRUE(spinUntil([&] { return requestDone.load(); }));
    request.join();
    EXPECT_EQ(window.checkInField->text(), QStringLiteral("2401011200"));
    EXPECT_EQ(window.activityLogList->model()->rowCount(), 1);
    EXPECT_EQ(window.activityLogList->model()->index(0, 0).data().toString(),
              QStringLiteral("## GET /ROOMCARD"));
}

TEST_F(BridgeWindowTest, AMillionLinesAreAllInTheListNewestOnTop) {
    showActive();
    constexpr int kLines = 1'000'000;
    for (int i = 0; i < kLines; ++i) {
        bridge.addEncoderLine("line " + std::to_string(i));
    }
    QAbstractItemModel* model = window.activityLogList->model();
    ASSERT_EQ(model->rowCount(), kLines);
    EXPECT_EQ(model->index(0, 0).data().toString(), QStringLiteral("** line 999999"));
    EXPECT_EQ(model->index(kLines - 1, 0).data().toString(), QStringLiteral("** line 0"));
    EXPECT_TRUE(spinUntil([&] { return window.activityLogList->indexAt(QPoint(5, 5)).row() == 0; }));

    // The layout, done in batches, reaches the last line: the list scrolls to the oldest one.
    QScrollBar* bar = window.activityLogList->verticalScrollBar();
    const int rowHeight = window.activityLogList->sizeHintForRow(0);
    QTRY_VERIFY_WITH_TIMEOUT(
        bar->maximum() >= (kLines - window.activityLogList->viewport()->height() / rowHeight) - 1, 20000);
    window.activityLogList->scrollToBottom();
    const QModelIndex oldest = model->index(kLines - 1, 0);
    EXPECT_TRUE(spinUntil([&] {
        const QRect shown = window.activityLogList->visualRect(oldest);
        return window.activityLogList->viewport()->rect().contains(shown.center()) &&
               window.activityLogList->indexAt(shown.center()) == oldest;
    }));
    EXPECT_EQ(window.activityLogList->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

TEST_F(BridgeWindowTest, TheStepBeforeTheFirstShowRunsOnce) {
    int runs = 0;
    // Starts as true so that a step that never runs fails the last check as well.
    bool visibleDuringStep = true;
    window.setBeforeFirstShow([&] {
        ++runs;
        visibleDuringStep = window.isVisible();
    });
    window.show();
    window.hide();
    window.show();
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(visibleDuringStep);
}

}  // namespace
}  // namespace roomcard
