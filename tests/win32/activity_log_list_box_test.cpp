// The activity log's owner-data list box with the log behind it.

#include <gtest/gtest.h>

#include <string>

#include "app/win32/activity_log_list_box.h"
#include "app/win32/private_messages.h"
#include "tests/win32/message_pump.h"

namespace roomcard::win32 {
namespace {

using testing::HostWindow;
using testing::pumpUntil;

// The fixture's host window plays the parent of an owner-drawn list box. Its handler passes the
// list's measure, draw and growth messages on to the list and clears handled for the others. The
// log is declared before the list because the list is constructed from it.
class ActivityLogListBoxTest : public ::testing::Test {
protected:
    ActivityLogListBoxTest() {
        host.onMessage = [this](UINT message, WPARAM, LPARAM lParam, bool& handled) -> LRESULT {
            handled = true;
            switch (message) {
                case kLogGrew:
                    // Counts how often the log announced growth, so that a test can tell one
                    // update from many.
                    ++showings;
                    list.showNewLines();
                    return 0;
                case WM_MEASUREITEM:
                    list.measureItem(*reinterpret_cast<MEASUREITEMSTRUCT*>(lParam));
                    return TRUE;
                case WM_DRAWITEM:
                    list.drawItem(*reinterpret_cast<DRAWITEMSTRUCT*>(lParam));
                    return TRUE;
                default:
                    handled = false;
                    return 0;
            }
        };
        // The message handler must be in place by now: an owner-drawn list with a fixed item
        // height sends WM_MEASUREITEM to its parent while it is being created.
        list.create(host.hwnd(), 1000, 13);
        // Room for 15 rows: selecting one of the first rows scrolls nothing.
        MoveWindow(list.hwnd(), 0, 0, 300, 15 * 13, FALSE);
    }

    LRESULT count() const { return SendMessageW(list.hwnd(), LB_GETCOUNT, 0, 0); }

    ActivityLog log;
    HostWindow host;
    ActivityLogListBox list{log};
    int showings = 0;
};

TEST_F(ActivityLogListBoxTest, HoldsAMillionLinesShownInOneStepWithTheFontsLineHeight) {
    constexpr std::size_t kLines = 1'000'000;
    // The loop never pumps messages, so the announcement stays unserved until pumpUntil runs and
    // the control catches up in a single step.
    for (std::size_t i = 0; i < kLines; ++i) {
        log.insertTop("## line " + std::to_string(i));
    }
    ASSERT_TRUE(pumpUntil([&] { return count() == static_cast<LRESULT>(kLines); }))
        << "the list shows " << count() << " lines";
    EXPECT_EQ(showings, 1) << "a million insertions, one update of the control";
    EXPECT_EQ(SendMessageW(list.hwnd(), LB_GETITEMHEIGHT, 0, 0), 13);
    EXPECT_EQ(log.shownLineAt(0), "## line 999999");
}

TEST_F(ActivityLogListBoxTest, NewLinesComeOnTopAndTheSelectedLineMovesDownWithItsText) {
    for (int i = 0; i < 10; ++i) {
        log.insertTop("line " + std::to_string(i));
    }
    ASSERT_TRUE(pumpUntil([&] { return count() == 10; }));
    SendMessageW(list.hwnd(), LB_SETCURSEL, 4, 0);
    // Copied into a string of its own, so the insertions below cannot change what is compared.
    const std::string selected(log.shownLineAt(4));

    log.insertTop("** a");
    log.insertTop("** b");
    log.insertTop("** c");
    ASSERT_TRUE(pumpUntil([&] { return count() == 13; }));
    const auto cursel = SendMessageW(list.hwnd(), LB_GETCURSEL, 0, 0);
    // Three lines came in above, so index 4 becomes 4 + 3 = 7.
    EXPECT_EQ(cursel, 7);
    EXPECT_EQ(log.shownLineAt(static_cast<std::size_t>(cursel)), selected);
    EXPECT_EQ(SendMessageW(list.hwnd(), LB_GETTOPINDEX, 0, 0), 0);
}

}  // namespace
}  // namespace roomcard::win32
