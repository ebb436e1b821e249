// The main window with Bridge behind it: the design's layout and tab order, the operator's
// controls reaching Bridge's handlers, and steps of other threads served by the message loop.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "app/core/bridge.h"
#include "app/data_folder/data_folder.h"
#include "app/form/hand_over_queue.h"
#include "app/win32/big5_wide.h"
#include "app/win32/bridge_window.h"
#include "app/win32/win32_window_placement.h"
#include "base/clerk_language.h"
#include "tests/win32/message_pump.h"

namespace roomcard::win32 {
namespace {

using testing::pumpQueued;
using testing::pumpUntil;
using testing::windowText;

// Checks the main window by building the real one for a test, sending it Win32 messages and
// comparing what the window and Bridge then hold. An operator's action goes from a control's
// message into Bridge; a change made in Bridge comes back through the portChoiceChanged hook or
// appears in the fields and the log list. Errors land in a vector instead of a message box, so a
// test can compare them. Calls from another thread pass through the queue, so such a test has to
// pump messages before it looks at the result.
class BridgeWindowTest : public ::testing::Test {
protected:
    BridgeWindowTest() {
        // GoogleTest runs this constructor and the test body on the same thread, so the queue is
        // bound to the thread that later pumps messages.
        queue.bindToCurrentThread();
        Bridge::Hooks hooks;
        hooks.showError = [this](const std::string& message) { errors.push_back(message); };
        hooks.portChoiceChanged = [this](int index) { window.portChoiceChanged(index); };
        bridge.setHooks(hooks);
        window.create();
    }

    /// A control's rectangle in the main window's client coordinates.
    RECT clientRect(HWND control) const {
        RECT r{};
        GetWindowRect(control, &r);
        // A RECT is laid out as two POINTs, hence the count of 2, and nullptr as the source means
        // screen coordinates. With the client area's corner at screen (200, 170), a control at
        // (224, 605) comes out as (24, 435).
        MapWindowPoints(nullptr, window.hwnd(), reinterpret_cast<POINT*>(&r), 2);
        return r;
    }

    // Declaration order matters here: bridge is built on queue and window on bridge, and
    // destruction in reverse takes the window down before the Bridge it was given.
    HandOverQueue queue;
    Bridge bridge{queue};
    BridgeWindow window{bridge};
    std::vector<std::string> errors;
};

TEST_F(BridgeWindowTest, ControlsStandWhereTheDesignPutsThem) {
    const HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    // Released before the check below, because GTEST_SKIP returns from the test.
    ReleaseDC(nullptr, screen);
    if (dpi != 96) {
        GTEST_SKIP() << "the design's pixels are those of 96 dots per inch";
    }
    RECT client{};
    GetClientRect(window.hwnd(), &client);
    EXPECT_EQ(client.right, 975);
    EXPECT_EQ(client.bottom, 509);
    EXPECT_EQ(windowText(window.hwnd()), L"reader");

    // The top edge of the 82-pixel strip along the bottom, 427: the log list fills the client area
    // down to it and the other controls are placed relative to it. The read button, for example,
    // spans 444 to 469 vertically.
    constexpr int panel = 509 - 82;
    struct Case {
        HWND control;
        RECT expected;
    };
    // Each rectangle is left, top, right, bottom, written as origin plus size: the customer number
    // field is 28 by 21 at (424, 467), so it ends at (452, 488).
    const Case cases[] = {
        {window.activityLogList.hwnd(), {0, 0, 975, panel}},
        {window.portChoice.box(), {24, panel + 8, 24 + 193, panel + 8 + 66}},
        {window.exitButton, {224, panel + 33, 224 + 75, panel + 33 + 25}},
        {window.readButton, {312, panel + 17, 312 + 75, panel + 17 + 25}},
        {window.writeCardButton, {312, panel + 48, 312 + 75, panel + 48 + 25}},
        {window.customerNumberField.hwnd(), {424, panel + 40, 424 + 28, panel + 40 + 21}},
        {window.cardTypeField.hwnd(), {456, panel + 40, 456 + 15, panel + 40 + 21}},
        {window.areaCodeField.hwnd(), {496, panel + 40, 496 + 27, panel + 40 + 21}},
        {window.roomNumberField.hwnd(), {536, panel + 40, 536 + 41, panel + 40 + 21}},
        {window.serialNumberField.hwnd(), {584, panel + 40, 584 + 41, panel + 40 + 21}},
        {window.checkInField.hwnd(), {640, panel + 40, 640 + 73, panel + 40 + 21}},
        {window.checkOutField.hwnd(), {720, panel + 40, 720 + 73, panel + 40 + 21}},
        {window.holderField.hwnd(), {800, panel + 40, 800 + 17, panel + 40 + 21}},
        {window.dispatcherField.hwnd(), {824, panel + 40, 824 + 17, panel + 40 + 21}},
        {window.reservedField.hwnd(), {848, panel + 40, 848 + 41, panel + 40 + 21}},
        {window.hiddenAreaCodeField.hwnd(), {496, panel + 16, 496 + 32, panel + 16 + 21}},
    };
    for (const Case& c : cases) {
        const RECT r = clientRect(c.control);
        // RECT has no equality operator; as vectors the four edges are compared together and
        // printed together on a mismatch.
        EXPECT_EQ((std::vector<LONG>{r.left, r.top, r.right, r.bottom}),
                  (std::vector<LONG>{c.expected.left, c.expected.top, c.expected.right, c.expected.bottom}))
            << "control " << GetDlgCtrlID(c.control);
    }
    // The control's own style bit is read because IsWindowVisible also depends on the parent,
    // which this test has not shown, and so could not tell this field from the others.
    EXPECT_FALSE(GetWindowLongPtrW(window.hiddenAreaCodeField.hwnd(), GWL_STYLE) & WS_VISIBLE);
    // The design's defaults, left to right.
    std::wstring shown;
    for (HWND field :
         {window.customerNumberField.hwnd(), window.cardTypeField.hwnd(), window.areaCodeField.hwnd(),
          window.roomNumberField.hwnd(), window.serialNumberField.hwnd(), window.checkInField.hwnd(),
          window.checkOutField.hwnd(), window.holderField.hwnd(), window.dispatcherField.hwnd(),
          window.reservedField.hwnd()}) {
        // The space follows the last field too, so the expected text ends with one.
        shown += windowText(field) + L" ";
    }
    EXPECT_EQ(shown, L"000 1 735 0000 001 0000000000 0000000000 01 01 0000 ");
}

TEST_F(BridgeWindowTest, TheTabKeyFollowsTheDesignsOrderWithOneStopForThePortGroup) {
    const std::vector<HWND> expected{window.portChoice.item(1),
                                     window.readButton,
                                     window.exitButton,
                                     window.cardTypeField.hwnd(),
                                     window.checkInField.hwnd(),
                                     window.checkOutField.hwnd(),
                                     window.holderField.hwnd(),
                                     window.dispatcherField.hwnd(),
                                     window.reservedField.hwnd(),
                                     window.roomNumberField.hwnd(),
                                     window.customerNumberField.hwnd(),
                                     window.writeCardButton,
                                     window.serialNumberField.hwnd(),
                                     window.areaCodeField.hwnd(),
                                     window.activityLogList.hwnd()};
    std::vector<HWND> visited;
    // The walk starts at the last expected stop. Fifteen steps must therefore begin with the
    // checked port item and wrap round to the list again, which proves the order is a closed ring.
    HWND at = window.activityLogList.hwnd();
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // FALSE asks for the next control, not the previous one. Hidden controls and those without
        // WS_TABSTOP are passed over, so the hidden area code field and the unchecked port items
        // do not appear.
        at = GetNextDlgTabItem(window.hwnd(), at, FALSE);
        visited.push_back(at);
    }
    EXPECT_EQ(visited, expected);
}

TEST_F(BridgeWindowTest, PortChoiceItemClickedSetsThePortNumberAndTheFirstItemIsShownWithoutOne) {
    EXPECT_EQ(window.portChoice.itemIndex(), 1);
    EXPECT_EQ(bridge.comNumber(), 2) << "the design's item 1 is checked without a click";
    struct Case {
        int item;
        int port;
    };
    // Item 0 comes last on purpose: the tab stop loop below expects it to be the checked one.
    for (const Case c : {Case{4, 4}, Case{15, 15}, Case{0, 0}}) {
        SendMessageW(window.portChoice.item(c.item), BM_CLICK, 0, 0);
        EXPECT_EQ(bridge.portChoiceIndex(), c.item);
        EXPECT_EQ(bridge.comNumber(), c.port);
        EXPECT_EQ(window.portChoice.itemIndex(), c.item);
    }
    // Following the keyboard: one tab stop, on the checked item.
    for (int i = 0; i < PortRadioGroup::kItems; ++i) {
        EXPECT_EQ((GetWindowLongPtrW(window.portChoice.item(i), GWL_STYLE) & WS_TABSTOP) != 0, i == 0) << i;
    }
    // The opposite direction: the index is set in Bridge and must reach the radio group, where -1
    // leaves no item checked.
    bridge.setPortChoiceIndex(-1);
    EXPECT_EQ(window.portChoice.itemIndex(), -1);
    EXPECT_TRUE(errors.empty());
}

TEST_F(BridgeWindowTest, StepsOfOtherThreadsAreServedByTheMessageLoopAndShown) {
    std::atomic<bool> done{false};
    std::thread request([&] {
        bridge.showCardFields({"", "", "12"});
        bridge.addRequestLine("GET /ROOMCARD");
        bridge.addEncoderLine("OK");
        done = true;
    });
    // Pumping comes before the join: a thread blocked in join serves no messages, and the worker's
    // steps depend on this thread's message loop.
    ASSERT_TRUE(pumpUntil([&] { return done.load(); }));
    request.join();
    // The third card field is the room; its two characters fill the first places and the empty
    // ones show as underscores.
    EXPECT_EQ(windowText(window.roomNumberField.hwnd()), L"12__");
    ASSERT_TRUE(
        pumpUntil([&] { return SendMessageW(window.activityLogList.hwnd(), LB_GETCOUNT, 0, 0) == 2; }));
    // The newest line is at index 0, so the encoder's line, added last, stands above the
    // request's.
    EXPECT_EQ(bridge.activityLog().shownLineAt(0), "** OK");
    EXPECT_EQ(bridge.activityLog().shownLineAt(1), "## GET /ROOMCARD");
}

TEST_F(BridgeWindowTest, AClickThatLeavesAnUnfilledFieldWaitsForTheFieldsError) {
    // With the caret after the third character, Delete takes out the fourth digit of the default
    // 0000000000 and leaves a gap in the field.
    SendMessageW(window.checkInField.hwnd(), EM_SETSEL, 3, 3);
    SendMessageW(window.checkInField.hwnd(), WM_KEYDOWN, VK_DELETE, 0);
    // The message is sent directly, without moving the real focus; its wParam names the window
    // that gains the focus, here the write button.
    SendMessageW(window.checkInField.hwnd(), WM_KILLFOCUS, reinterpret_cast<WPARAM>(window.writeCardButton),
                 0);
    // The write would fail on the missing port and say so; the field's error comes instead.
    SendMessageW(window.writeCardButton, BM_CLICK, 0, 0);
    pumpQueued();
    // Comparing the whole vector proves two things: the field's error came, and no second error
    // from a write followed it.
    EXPECT_EQ(errors, std::vector<std::string>{"Invalid input value.  Use escape key to abandon changes"});
    EXPECT_TRUE(bridge.activityLog().size() == 0) << "no card record was written";
}

TEST_F(BridgeWindowTest, AFailedWriteLeavesTheClerksLineInEitherLanguage) {
    // COM7 is mapped to nothing in the prefix: the write fails at the open, with its error box.
    bridge.setComNumber(7);
    bridge.showCardFields({"2601031400", "2601051100", "0312"});
    const struct {
        ClerkLanguage language;
        const wchar_t* line;
    } cases[] = {
        {ClerkLanguage::english,
         L"** 0312 write not done: COM7 does not exist on this computer; plug the encoder in or choose its "
         L"port, "
         L"then write again"},
        {ClerkLanguage::chinese,
         L"** 0312 \u5BEB\u5361\u672A\u5B8C\u6210\uFF1A\u9019\u53F0\u96FB\u8166\u6C92"
         L"\u6709 COM7\uFF0C\u8ACB\u63A5\u4E0A\u8B80\u5BEB\u5361\u6A5F\u6216\u9078"
         L"\u64C7\u5B83\u7684\u9023\u63A5\u57E0\uFF0C\u518D\u5BEB\u4E00\u6B21"},
    };
    for (const auto& c : cases) {
        setClerkLanguage(c.language);
        // The log keeps the line of the previous round, so the wait is for one row more than
        // before the click, not for a fixed count.
        const LRESULT before = SendMessageW(window.activityLogList.hwnd(), LB_GETCOUNT, 0, 0);
        SendMessageW(window.writeCardButton, BM_CLICK, 0, 0);
        ASSERT_TRUE(pumpUntil(
            [&] { return SendMessageW(window.activityLogList.hwnd(), LB_GETCOUNT, 0, 0) == before + 1; }));
        // The row paints the line through code page 950, as the list box does.
        EXPECT_EQ(big5ToWide(bridge.activityLog().shownLineAt(0)), c.line);
    }
    // The language is set through a free function, not on the fixture's objects, so it would
    // otherwise stay Chinese for later tests.
    setClerkLanguage(ClerkLanguage::english);
    // One error for the failed write in each of the two languages.
    EXPECT_EQ(errors.size(), 2u);
}

TEST_F(BridgeWindowTest, ThePlacementGoesToTheWindowSystemAndComesBack) {
    Win32WindowPlacement placement(window.hwnd());
    WindowPlacementRecord record = placement.current();
    EXPECT_EQ(record.left, 192);
    EXPECT_EQ(record.top, 138);
    EXPECT_GE(record.right - record.left, 975) << "the frame goes around the design's client area";
    // Zero is SW_HIDE, in keeping with the check below that the window stays hidden.
    record.showCmd = 0;
    record.left = 100;
    record.top = 50;
    record.right = 700;
    record.bottom = 450;
    placement.apply(record);
    const WindowPlacementRecord applied = placement.current();
    EXPECT_EQ((std::vector<int>{applied.left, applied.top, applied.right, applied.bottom}),
              (std::vector<int>{100, 50, 700, 450}));
    EXPECT_FALSE(IsWindowVisible(window.hwnd())) << "applying a placement does not show the window";

    placement.setShowState(StoredShowState::Maximised);
    EXPECT_EQ(placement.firstShowCommand(), SW_SHOWMAXIMIZED);
}

TEST_F(BridgeWindowTest, CloseMinimiseAndALogoffHideToTheTrayAndADoubleClickShowsAgain) {
    window.trayIcon().activate();
    struct Case {
        const char* what;
        UINT message;
        WPARAM wParam;
        LRESULT answer;
    };
    // The last column is what SendMessage must return. FALSE to WM_QUERYENDSESSION refuses the end
    // of the session, where the default answer would be TRUE.
    const Case cases[] = {
        {"close", WM_CLOSE, 0, 0},
        {"minimise", WM_SYSCOMMAND, SC_MINIMIZE, 0},
        {"logoff", WM_QUERYENDSESSION, 0, FALSE},
    };
    for (const Case& c : cases) {
        // Every round starts from a shown, normal window, so its hiding can be put down to the
        // message under test.
        ShowWindow(window.hwnd(), SW_SHOWNORMAL);
        ASSERT_TRUE(IsWindowVisible(window.hwnd()));
        EXPECT_EQ(SendMessageW(window.hwnd(), c.message, c.wParam, 0), c.answer) << c.what;
        EXPECT_FALSE(IsWindowVisible(window.hwnd())) << c.what;
        EXPECT_TRUE(IsIconic(window.hwnd())) << c.what << ": hidden to the tray is minimised";
        // By default WM_CLOSE destroys the window; it must still exist for the double click to
        // bring it back.
        EXPECT_TRUE(IsWindow(window.hwnd())) << c.what;

        window.onTrayDoubleClick();
        EXPECT_TRUE(IsWindowVisible(window.hwnd())) << c.what;
        EXPECT_FALSE(IsIconic(window.hwnd())) << c.what;
    }
    // A double click while the window is shown leaves it as it is.
    window.onTrayDoubleClick();
    EXPECT_TRUE(IsWindowVisible(window.hwnd()));
    EXPECT_EQ(Win32WindowPlacement(window.hwnd()).current().showCmd, SW_SHOWNORMAL);
    window.trayIcon().deactivate();
}

TEST_F(BridgeWindowTest, TheSystemMenuNamesTheDataFolderWhereADeskFindsItsLogs) {
    // FALSE returns the window's own copy of the menu with its added items; TRUE would reset it to
    // the standard one.
    const HMENU menu = GetSystemMenu(window.hwnd(), FALSE);
    const int count = GetMenuItemCount(menu);
    // The folder item is read at count - 1 and the separator at count - 2, so at least two items
    // are needed. A failed count of -1 stops here as well.
    ASSERT_GT(count, 1);
    wchar_t text[1024] = {};
    ASSERT_GT(GetMenuStringW(menu, count - 1, text, 1024, MF_BYPOSITION), 0);
    const std::wstring expected = L"Data folder: " + dataFolder(DataScope::user).wstring();
    EXPECT_EQ(std::wstring(text), expected);
    // The expected text comes from dataFolder itself, so this separate check pins the place it
    // must name.
    EXPECT_NE(expected.find(L"\\AppData\\Local\\RoomCard Bridge"), std::wstring::npos) << expected;
    EXPECT_EQ(GetMenuState(menu, count - 2, MF_BYPOSITION) & MF_SEPARATOR, static_cast<UINT>(MF_SEPARATOR));
}

}  // namespace
}  // namespace roomcard::win32
