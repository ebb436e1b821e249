/*
 * Drives the whole window by mouse, keyboard and program calls and checks that the widgets and the
 * form behind them stay in step: port choice, tab order, buttons, fields and log list. Tests that
 * wait do so by running the event loop, because the list's layout and the hand-overs from another
 * thread are served there. The fixture collects error texts and requests to terminate, so a click
 * on Exit can be checked and the test can go on.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QScrollBar>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <thread>

#include "tests/window/window_fixture.h"

namespace roomcard {
namespace {

using testing::WindowFixture;

// Adds no set-up of its own: a test that needs a visible, active window calls showActive() itself.
class Form1WindowTest : public WindowFixture {};

/// Runs the event loop until `done` holds, for at most 30 seconds of a busy machine.
bool spinUntil(const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    // `done` is asked before the clock, so a condition that already holds succeeds without running
    // any event.
    while (!done()) {
        if (clock.elapsed() > 30000) {
            return false;
        }
        QApplication::processEvents();
    }
    return true;
}

TEST_F(Form1WindowTest, FirstStateShowsTheDesignValues) {
    showActive();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("reader"));
    EXPECT_EQ(window.size(), QSize(975, 509));
    EXPECT_EQ(window.ListBox1->geometry(), QRect(0, 0, 975, 427));

    // The ten visible card fields, read from left to right on the screen.
    std::vector<QLineEdit*> fields;
    // Fields are picked by visibility and sorted by x, so the check depends on what the operator
    // sees and not on the order of creation. The visible fields stand in one row, which makes x
    // enough.
    for (QLineEdit* f : window.Panel1->findChildren<QLineEdit*>()) {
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
    EXPECT_FALSE(window.edAreaCode1->isVisible());
    // The hidden second area code field carries the same 735 as the visible one.
    EXPECT_EQ(window.edAreaCode1->text(), QStringLiteral("735"));

    EXPECT_TRUE(window.rgPort->item(1)->isChecked());
    EXPECT_EQ(window.rgPort->item(1)->text(), QStringLiteral("1"));
    EXPECT_EQ(form.comNumber(), 2) << "the design's checked item runs no click";
    EXPECT_EQ(window.btnRead->text(), QString::fromUtf8("\xE8\xAE\x80\xE5\x8D\xA1"));       // 讀卡
    EXPECT_EQ(window.btnWriteCard->text(), QString::fromUtf8("\xE5\xAF\xAB\xE5\x8D\xA1"));  // 寫卡
    EXPECT_EQ(window.btnExit->text(), QStringLiteral("Exit"));
    EXPECT_EQ(form.listBox1().size(), 0u);
}

TEST_F(Form1WindowTest, TheItemsStandInFourColumnsFilledColumnByColumn) {
    EXPECT_EQ(window.rgPort->title(), QStringLiteral(" COM"));
    const char* labels[] = {"X", "1", "2",  "3",  "4",  "5",  "6",  "7",
                            "8", "9", "10", "11", "12", "13", "14", "15"};
    for (int i = 0; i < 16; ++i) {
        const QRadioButton* item = window.rgPort->item(i);
        EXPECT_EQ(item->text().toStdString(), labels[i]);
        // i / 4 * 4 rounds down to the top item of the column. Item 6, for example, must share its
        // x with item 4, stand below item 5 and stand right of item 2.
        const QRadioButton* first = window.rgPort->item(i / 4 * 4);
        EXPECT_EQ(item->x(), first->x()) << "item " << i << " shares its column";
        if (i % 4 != 0) {
            EXPECT_GT(item->y(), window.rgPort->item(i - 1)->y())
                << "item " << i << " stands below the one before";
        }
        if (i >= 4) {
            EXPECT_GT(item->x(), window.rgPort->item(i - 4)->x())
                << "item " << i << " stands right of its row";
        }
    }
}

TEST_F(Form1WindowTest, PickingAnItemSetsThePortNumber) {
    showActive();
    struct Case {
        int item;
        int comNumber;
    };
    // The item's index is the port number, so item 0, labelled X, gives port 0. First, last and a
    // middle item are tried.
    for (const auto [item, comNumber] : {Case{0, 0}, Case{15, 15}, Case{4, 4}}) {
        QTest::mouseClick(window.rgPort->item(item), Qt::LeftButton);
        EXPECT_EQ(form.rgPortItemIndex(), item);
        EXPECT_EQ(form.comNumber(), comNumber);
        EXPECT_TRUE(window.rgPort->item(item)->isChecked());
    }
    // Clicking the item that is already selected changes nothing.
    form.setComNumber(9);
    QTest::mouseClick(window.rgPort->item(4), Qt::LeftButton);
    EXPECT_EQ(form.comNumber(), 9);
}

TEST_F(Form1WindowTest, ArrowKeysInTheGroupPickItemsAsClicksDo) {
    showActive();
    focus(window.rgPort->item(1));
    QTest::keyClick(window.rgPort->item(1), Qt::Key_Down);
    EXPECT_TRUE(window.rgPort->item(2)->isChecked());
    EXPECT_EQ(form.rgPortItemIndex(), 2);
    EXPECT_EQ(form.comNumber(), 2);
    // The key goes to whatever has the focus now. It reaches item 3 only if the first arrow moved
    // the focus to item 2 along with the check mark.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(form.rgPortItemIndex(), 3);
    EXPECT_EQ(form.comNumber(), 3);
}

TEST_F(Form1WindowTest, TheRadioGroupFollowsTheIndexSetByTheProgram) {
    // Unlike the design's initial check mark, an index set by the program also sets the port
    // number.
    form.setRgPortItemIndex(7);
    EXPECT_TRUE(window.rgPort->item(7)->isChecked());
    EXPECT_EQ(form.comNumber(), 7);
    // -1 takes the selection away but leaves the port number at 7.
    form.setRgPortItemIndex(-1);
    EXPECT_EQ(window.rgPort->itemIndex(), -1);
    EXPECT_EQ(form.comNumber(), 7);
}

TEST_F(Form1WindowTest, ExitAsksTheApplicationToEnd) {
    showActive();
    QTest::mouseClick(window.btnExit, Qt::LeftButton);
    EXPECT_EQ(terminateRequests, 1);
    // The card buttons run their sequences: the missing port's error goes to the message box
    // and the program goes on.
    QTest::mouseClick(window.btnRead, Qt::LeftButton);
    QTest::mouseClick(window.btnWriteCard, Qt::LeftButton);
    EXPECT_EQ(terminateRequests, 1);
    // Each box shows the port's own text, with the likely fix below it.
    ASSERT_EQ(errors.size(), 2u);
    // Both buttons fail on COM2 because the port number starts at 2, whichever item is checked in
    // the first state.
    for (const std::string& error : errors) {
        EXPECT_TRUE(error.starts_with("ie_BadId - Specified comport doesn't exist.\n\n")) << error;
        EXPECT_NE(error.find("ports/COM2: No such file or directory; link the encoder's device"),
                  std::string::npos)
            << error;
    }
}

TEST_F(Form1WindowTest, TabVisitsTheControlsInTheDesignsOrder) {
    showActive();
    focus(window.rgPort->item(1));
    // The order is not the one on the screen: edSNo and edAreaCode come after the write button
    // although they stand among the other fields.
    const std::vector<QWidget*> expected = {
        window.btnRead,      window.btnExit,      window.edCardType, window.edCI,     window.edCO,
        window.edHolder,     window.edDispatcher, window.edReserved, window.edRoomNo, window.edCustNo,
        window.btnWriteCard, window.edSNo,        window.edAreaCode};
    std::vector<QWidget*> visited;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // Each Tab is sent to the widget that has the focus, so the list records the real path and
        // a wrong stop shifts the rest of it. The fields hold complete values, so leaving them
        // raises no error.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited.push_back(QApplication::focusWidget());
    }
    EXPECT_EQ(visited, expected);
    EXPECT_TRUE(errors.empty());
}

TEST_F(Form1WindowTest, ThePortGroupIsOneTabStopOnItsSelectedItem) {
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
        {"Tab from the list", 1, false, window.ListBox1, Qt::NoModifier, 1},
        {"Shift+Tab from the read button", 1, false, window.btnRead, Qt::ShiftModifier, 1},
        {"Tab to a selection the operator made", 9, true, window.ListBox1, Qt::NoModifier, 9},
        {"Shift+Tab to a selection the program made", 13, false, window.btnRead, Qt::ShiftModifier, 13},
        {"Tab with nothing selected", -1, false, window.ListBox1, Qt::NoModifier, 0},
    };
    // The cases share one window, so each sets its own selection first and does not rely on the
    // one before.
    for (const auto& [what, selected, clicked, from, modifiers, focusedItem] : cases) {
        SCOPED_TRACE(what);
        if (clicked) {
            QTest::mouseClick(window.rgPort->item(selected), Qt::LeftButton);
        } else {
            form.setRgPortItemIndex(selected);
        }
        // Taken after the selection and before the keys, to show that moving through the group
        // does not change the port.
        const int comNumber = form.comNumber();
        focus(from);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, modifiers);
        EXPECT_EQ(QApplication::focusWidget(), window.rgPort->item(focusedItem));
        // Space on the focused item leaves the choice as it was.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        // No selection is the exception: the focus lands on item 0, and after Space that item is
        // the choice, with port number 0.
        EXPECT_EQ(form.rgPortItemIndex(), selected < 0 ? 0 : selected);
        EXPECT_EQ(form.comNumber(), selected < 0 ? 0 : comNumber);
        // One more Tab leaves the group.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, modifiers);
        // The way out follows the direction of travel, to the read button with Tab and to the list
        // with Shift+Tab. Stopping at another port item would mean the group is more than one tab
        // stop.
        EXPECT_EQ(QApplication::focusWidget(),
                  modifiers == Qt::ShiftModifier ? static_cast<QWidget*>(window.ListBox1) : window.btnRead);
    }
}

TEST_F(Form1WindowTest, FieldsSetOnAnotherThreadShowOnceTheEventLoopServesThem) {
    showActive();
    // A connection thread hands its field settings over to the window thread and waits.
    std::atomic<bool> requestDone{false};
    std::thread request([this, &requestDone] {
        form.windowThread().run([this] {
            form.cardFields().edCI.setText("2401011200");
            form.cardFields().edRoomNo.setText("512");
        });
        form.LogRequestLine("GET /ROOMCARD");
        requestDone = true;
    });
    // QTRY_COMPARE runs the event loop between its tries, which is what lets the waiting run() be
    // served. The three digits are filled up to 512_.
    QTRY_COMPARE(window.edRoomNo->text(), QStringLiteral("512_"));
    // The log line is a second hand-over: the event loop must serve it before the join, or the
    // join would wait for a thread that waits for this one.
    EXPECT_TRUE(spinUntil([&] { return requestDone.load(); }));
    request.join();
    EXPECT_EQ(window.edCI->text(), QStringLiteral("2401011200"));
    EXPECT_EQ(window.ListBox1->model()->rowCount(), 1);
    EXPECT_EQ(window.ListBox1->model()->index(0, 0).data().toString(), QStringLiteral("## GET /ROOMCARD"));
}

TEST_F(Form1WindowTest, AMillionLinesAreAllInTheListNewestOnTop) {
    showActive();
    constexpr int kLines = 1'000'000;
    for (int i = 0; i < kLines; ++i) {
        form.LogEncoderLine("line " + std::to_string(i));
    }
    QAbstractItemModel* model = window.ListBox1->model();
    ASSERT_EQ(model->rowCount(), kLines);
    EXPECT_EQ(model->index(0, 0).data().toString(), QStringLiteral("** line 999999"));
    EXPECT_EQ(model->index(kLines - 1, 0).data().toString(), QStringLiteral("** line 0"));
    // indexAt() answers from the view's layout, which can lag behind the model, so it is polled.
    EXPECT_TRUE(spinUntil([&] { return window.ListBox1->indexAt(QPoint(5, 5)).row() == 0; }));

    // The layout, done in batches, reaches the last line: the list scrolls to the oldest one.
    QScrollBar* bar = window.ListBox1->verticalScrollBar();
    const int rowHeight = window.ListBox1->sizeHintForRow(0);
    // The bar counts rows, and its maximum is the number of rows that do not fit on the screen,
    // with one row of tolerance. A viewport 416 pixels high with 13-pixel rows holds 32, so the
    // maximum would have to reach 1000000 - 32 - 1 = 999967.
    QTRY_VERIFY_WITH_TIMEOUT(
        bar->maximum() >= (kLines - window.ListBox1->viewport()->height() / rowHeight) - 1, 20000);
    window.ListBox1->scrollToBottom();
    const QModelIndex oldest = model->index(kLines - 1, 0);
    // Two conditions together prove that the line is on the screen: its centre lies inside the
    // viewport, and the view finds the same line at that point.
    EXPECT_TRUE(spinUntil([&] {
        const QRect shown = window.ListBox1->visualRect(oldest);
        return window.ListBox1->viewport()->rect().contains(shown.center()) &&
               window.ListBox1->indexAt(shown.center()) == oldest;
    }));
    EXPECT_EQ(window.ListBox1->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

TEST_F(Form1WindowTest, TheStepBeforeTheFirstShowRunsOnce) {
    int runs = 0;
    // Starts as true so that a step that never ran fails the last check as well.
    bool visibleDuringStep = true;
    window.setBeforeFirstShow([&] {
        ++runs;
        visibleDuringStep = window.isVisible();
    });
    window.show();
    // Hiding and showing again gives a second show, which must not run the step again.
    window.hide();
    window.show();
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(visibleDuringStep);
}

}  // namespace
}  // namespace roomcard
