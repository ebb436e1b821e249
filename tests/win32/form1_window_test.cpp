// The main window with TForm1 behind it: the design's layout and tab order, the operator's
// controls reaching TForm1's handlers, and steps of other threads served by the message loop.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "app/data_folder.h"
#include "app/form1.h"
#include "app/hand_over_queue.h"
#include "app/win32/form1_window.h"
#include "app/win32/win32_window_placement.h"
#include "tests/win32/message_pump.h"

namespace roomcard::win32 {
namespace {

using testing::pumpQueued;
using testing::pumpUntil;
using testing::windowText;

// The fixture puts a TForm1 behind a real Form1Window, which is created but left hidden.
// Declaration order matters: the form is constructed from the queue and the window from the form.
// The window calls the form directly, while the form answers through the hooks set in the
// constructor.
class Form1WindowTest : public ::testing::Test {
protected:
    Form1WindowTest() {
        // Must name the thread that pumps the window's messages, because steps from other threads
        // are served there.
        queue.bindToCurrentThread();
        TForm1::Hooks hooks;
        // Recording the message keeps the test running, where a modal error box would wait for an
        // operator.
        hooks.showError = [this](const std::string& message) { errors.push_back(message); };
        // Passes a port index set on the form to the radio group, so the two stay in step without
        // a click.
        hooks.rgPortChanged = [this](int index) { window.rgPortChanged(index); };
        form.setHooks(hooks);
        window.create();
    }

    /// A control's rectangle in the main window's client coordinates.
    RECT clientRect(HWND control) const {
        RECT r{};
        GetWindowRect(control, &r);
        // Converts from the screen, given as the null window, to the client area. The count of 2
        // stands for the two corner points that make up a RECT.
        MapWindowPoints(nullptr, window.hwnd(), reinterpret_cast<POINT*>(&r), 2);
        return r;
    }

    HandOverQueue queue;
    TForm1 form{queue};
    Form1Window window{form};
    std::vector<std::string> errors;
};

TEST_F(Form1WindowTest, ControlsStandWhereTheDesignPutsThem) {
    const HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    // The expected numbers hold at 96 dots per inch only, so other resolutions skip the test.
    if (dpi != 96) {
        GTEST_SKIP() << "the design's pixels are those of 96 dots per inch";
    }
    RECT client{};
    GetClientRect(window.hwnd(), &client);
    EXPECT_EQ(client.right, 975);
    EXPECT_EQ(client.bottom, 509);
    EXPECT_EQ(windowText(window.hwnd()), L"reader");

    // The panel begins at 509 - 82 = 427, where the log ends. The write button's top, for example,
    // is 427 + 48 = 475 and its bottom 475 + 25 = 500.
    constexpr int panel = 509 - 82;
    struct Case {
        HWND control;
        RECT expected;
    };
    const Case cases[] = {
        {window.ListBox1.hwnd(), {0, 0, 975, panel}},
        {window.rgPort.box(), {24, panel + 8, 24 + 193, panel + 8 + 66}},
        {window.btnExit, {224, panel + 33, 224 + 75, panel + 33 + 25}},
        {window.btnRead, {312, panel + 17, 312 + 75, panel + 17 + 25}},
        {window.btnWriteCard, {312, panel + 48, 312 + 75, panel + 48 + 25}},
        {window.edCustNo.hwnd(), {424, panel + 40, 424 + 28, panel + 40 + 21}},
        {window.edCardType.hwnd(), {456, panel + 40, 456 + 15, panel + 40 + 21}},
        {window.edAreaCode.hwnd(), {496, panel + 40, 496 + 27, panel + 40 + 21}},
        {window.edRoomNo.hwnd(), {536, panel + 40, 536 + 41, panel + 40 + 21}},
        {window.edSNo.hwnd(), {584, panel + 40, 584 + 41, panel + 40 + 21}},
        {window.edCI.hwnd(), {640, panel + 40, 640 + 73, panel + 40 + 21}},
        {window.edCO.hwnd(), {720, panel + 40, 720 + 73, panel + 40 + 21}},
        {window.edHolder.hwnd(), {800, panel + 40, 800 + 17, panel + 40 + 21}},
        {window.edDispatcher.hwnd(), {824, panel + 40, 824 + 17, panel + 40 + 21}},
        {window.edReserved.hwnd(), {848, panel + 40, 848 + 41, panel + 40 + 21}},
        {window.edAreaCode1.hwnd(), {496, panel + 16, 496 + 32, panel + 16 + 21}},
    };
    for (const Case& c : cases) {
        const RECT r = clientRect(c.control);
        // The edges are compared as vectors because RECT has no operator==; a mismatch then prints
        // both sets of numbers.
        EXPECT_EQ((std::vector<LONG>{r.left, r.top, r.right, r.bottom}),
                  (std::vector<LONG>{c.expected.left, c.expected.top, c.expected.right, c.expected.bottom}))
            << "control " << GetDlgCtrlID(c.control);
    }
    // This field is placed like the others but lacks WS_VISIBLE. IsWindowVisible would not prove
    // that, as it is false for the children of a hidden window.
    EXPECT_FALSE(GetWindowLongPtrW(window.edAreaCode1.hwnd(), GWL_STYLE) & WS_VISIBLE);
    // The design's defaults, left to right.
    std::wstring shown;
    for (HWND field : {window.edCustNo.hwnd(), window.edCardType.hwnd(), window.edAreaCode.hwnd(),
                       window.edRoomNo.hwnd(), window.edSNo.hwnd(), window.edCI.hwnd(), window.edCO.hwnd(),
                       window.edHolder.hwnd(), window.edDispatcher.hwnd(), window.edReserved.hwnd()}) {
        // The separator is added after the last text too, so the expected string ends with a
        // blank.
        shown += windowText(field) + L" ";
    }
    EXPECT_EQ(shown, L"000 1 735 0000 001 0000000000 0000000000 01 01 0000 ");
}

TEST_F(Form1WindowTest, TheTabKeyFollowsTheDesignsOrderWithOneStopForThePortGroup) {
    // One item stands for the whole port group: item 1, which is checked when the window is
    // created.
    const std::vector<HWND> expected{window.rgPort.item(1),    window.btnRead,
                                     window.btnExit,           window.edCardType.hwnd(),
                                     window.edCI.hwnd(),       window.edCO.hwnd(),
                                     window.edHolder.hwnd(),   window.edDispatcher.hwnd(),
                                     window.edReserved.hwnd(), window.edRoomNo.hwnd(),
                                     window.edCustNo.hwnd(),   window.btnWriteCard,
                                     window.edSNo.hwnd(),      window.edAreaCode.hwnd(),
                                     window.ListBox1.hwnd()};
    std::vector<HWND> visited;
    // Starting on the last stop makes the first step wrap around to the beginning. Fifteen steps
    // then go round the order once and end on the list box again.
    HWND at = window.ListBox1.hwnd();
    for (std::size_t i = 0; i < expected.size(); ++i) {
        at = GetNextDlgTabItem(window.hwnd(), at, FALSE);
        visited.push_back(at);
    }
    EXPECT_EQ(visited, expected);
}

TEST_F(Form1WindowTest, APortItemClickedSetsThePortNumberAndTheFirstItemIsShownWithoutOne) {
    EXPECT_EQ(window.rgPort.itemIndex(), 1);
    EXPECT_EQ(form.comNumber(), 2) << "the design's item 1 is checked without a click";
    struct Case {
        int item;
        int port;
    };
    // Index and port number agree in these cases, with 0 for the first item. That item comes last
    // so that it is the checked one when the tab stops are examined below.
    for (const Case c : {Case{4, 4}, Case{15, 15}, Case{0, 0}}) {
        SendMessageW(window.rgPort.item(c.item), BM_CLICK, 0, 0);
        EXPECT_EQ(form.rgPortItemIndex(), c.item);
        EXPECT_EQ(form.comNumber(), c.port);
        EXPECT_EQ(window.rgPort.itemIndex(), c.item);
    }
    // Following the keyboard: one tab stop, on the checked item.
    for (int i = 0; i < PortRadioGroup::kItems; ++i) {
        EXPECT_EQ((GetWindowLongPtrW(window.rgPort.item(i), GWL_STYLE) & WS_TABSTOP) != 0, i == 0) << i;
    }
    // Set on the form, not by a click: the window has to follow through the rgPortChanged hook,
    // and -1 clears the choice.
    form.setRgPortItemIndex(-1);
    EXPECT_EQ(window.rgPort.itemIndex(), -1);
    EXPECT_TRUE(errors.empty());
}

TEST_F(Form1WindowTest, StepsOfOtherThreadsAreServedByTheMessageLoopAndShown) {
    std::atomic<bool> done{false};
    // These calls come from a thread that does not own the window. The flag is set after the last
    // of them, so it also tells that they have returned.
    std::thread request([&] {
        form.setCardFieldText(CardFieldName::RoomNo, "12");
        form.LogRequestLine("GET /ROOMCARD");
        form.LogEncoderLine("OK");
        done = true;
    });
    // The loop has to run before the join, because a joined thread serves no messages and the
    // steps wait for this one.
    ASSERT_TRUE(pumpUntil([&] { return done.load(); }));
    request.join();
    // The two characters fill the first positions of four, and the remaining ones show as
    // unfilled.
    EXPECT_EQ(windowText(window.edRoomNo.hwnd()), L"12__");
    // The list box gets its new count through a message of its own, so it is waited for
    // separately.
    ASSERT_TRUE(pumpUntil([&] { return SendMessageW(window.ListBox1.hwnd(), LB_GETCOUNT, 0, 0) == 2; }));
    // "OK" was logged after the request line and therefore stands on top. The form puts the mark
    // for the source in front of each text.
    EXPECT_EQ(form.listBox1().shownLineAt(0), "** OK");
    EXPECT_EQ(form.listBox1().shownLineAt(1), "## GET /ROOMCARD");
}

TEST_F(Form1WindowTest, AClickThatLeavesAnUnfilledFieldWaitsForTheFieldsError) {
    SendMessageW(window.edCI.hwnd(), EM_SETSEL, 3, 3);
    // Unfills position 3 of the field, so that leaving it now is an error.
    SendMessageW(window.edCI.hwnd(), WM_KEYDOWN, VK_DELETE, 0);
    // The window in wParam is the one gaining the focus. The focus does not really move, but the
    // field sees the operator leaving for the write button.
    SendMessageW(window.edCI.hwnd(), WM_KILLFOCUS, reinterpret_cast<WPARAM>(window.btnWriteCard), 0);
    // The write would fail on the missing port and say so; the field's error comes instead.
    SendMessageW(window.btnWriteCard, BM_CLICK, 0, 0);
    // The field's report is still waiting when the click is sent, and it is delivered only here.
    // An empty log then shows that the click did not start a write.
    pumpQueued();
    EXPECT_EQ(errors, std::vector<std::string>{"Invalid input value.  Use escape key to abandon changes"});
    EXPECT_TRUE(form.listBox1().size() == 0) << "no card record was written";
}

TEST_F(Form1WindowTest, ThePlacementGoesToTheWindowSystemAndComesBack) {
    Win32WindowPlacement placement(window.hwnd());
    WindowPlacementRecord record = placement.current();
    EXPECT_EQ(record.left, 192);
    EXPECT_EQ(record.top, 138);
    // The record holds the outer rectangle, which includes the frame and so cannot be narrower
    // than the 975 pixels of the client area.
    EXPECT_GE(record.right - record.left, 975) << "the frame goes around the design's client area";
    // This is SW_HIDE, so applying the record moves the window without asking for it to appear.
    record.showCmd = 0;
    record.left = 100;
    record.top = 50;
    record.right = 700;
    record.bottom = 450;
    placement.apply(record);
    // Read afresh from the window, so the comparison covers the way there and back.
    const WindowPlacementRecord applied = placement.current();
    EXPECT_EQ((std::vector<int>{applied.left, applied.top, applied.right, applied.bottom}),
              (std::vector<int>{100, 50, 700, 450}));
    EXPECT_FALSE(IsWindowVisible(window.hwnd())) << "applying a placement does not show the window";

    placement.setShowState(StoredShowState::Maximised);
    // The stored state Maximised has to turn into the matching show command, even though the
    // window has not been shown yet.
    EXPECT_EQ(placement.firstShowCommand(), SW_SHOWMAXIMIZED);
}

TEST_F(Form1WindowTest, CloseMinimiseAndALogoffHideToTheTrayAndADoubleClickShowsAgain) {
    window.JvTrayIcon1().activate();
    struct Case {
        const char* what;
        UINT message;
        WPARAM wParam;
        LRESULT answer;
    };
    // The three messages share one outcome but not one answer: WM_QUERYENDSESSION returns FALSE to
    // refuse the end of the session, the other two return 0 as processed.
    const Case cases[] = {
        {"close", WM_CLOSE, 0, 0},
        {"minimise", WM_SYSCOMMAND, SC_MINIMIZE, 0},
        {"logoff", WM_QUERYENDSESSION, 0, FALSE},
    };
    for (const Case& c : cases) {
        // Shown anew for each case, so that the message under test is what hides it.
        ShowWindow(window.hwnd(), SW_SHOWNORMAL);
        ASSERT_TRUE(IsWindowVisible(window.hwnd()));
        EXPECT_EQ(SendMessageW(window.hwnd(), c.message, c.wParam, 0), c.answer) << c.what;
        EXPECT_FALSE(IsWindowVisible(window.hwnd())) << c.what;
        EXPECT_TRUE(IsIconic(window.hwnd())) << c.what << ": hidden to the tray is minimised";
        // Without handling of its own, WM_CLOSE would destroy the window and leave nothing for the
        // double click to show.
        EXPECT_TRUE(IsWindow(window.hwnd())) << c.what;

        window.JvTrayIcon1DblClick();
        EXPECT_TRUE(IsWindowVisible(window.hwnd())) << c.what;
        EXPECT_FALSE(IsIconic(window.hwnd())) << c.what;
    }
    // A double click while the window is shown leaves it as it is.
    window.JvTrayIcon1DblClick();
    EXPECT_TRUE(IsWindowVisible(window.hwnd()));
    // Reads the state through a new placement object: after the second double click the window
    // must still be normal, neither minimised nor maximised.
    EXPECT_EQ(Win32WindowPlacement(window.hwnd()).current().showCmd, SW_SHOWNORMAL);
    // Ends what activate() began at the top of the test.
    window.JvTrayIcon1().deactivate();
}

TEST_F(Form1WindowTest, TheSystemMenuNamesTheDataFolderWhereADeskFindsItsLogs) {
    // With FALSE the call returns the menu as the window has changed it; TRUE would restore the
    // default one without the folder entry.
    const HMENU menu = GetSystemMenu(window.hwnd(), FALSE);
    const int count = GetMenuItemCount(menu);
    // Guards the positions used below, count - 1 and count - 2.
    ASSERT_GT(count, 1);
    wchar_t text[1024] = {};
    ASSERT_GT(GetMenuStringW(menu, count - 1, text, 1024, MF_BYPOSITION), 0);
    const std::wstring expected = L"Data folder: " + dataFolder(DataScope::user).wstring();
    EXPECT_EQ(std::wstring(text), expected);
    // The text compared above comes from the same dataFolder() call as the menu is expected to
    // use, so the folder's place is checked here against a fixed part of the path.
    EXPECT_NE(expected.find(L"\\AppData\\Local\\RoomCard Bridge"), std::wstring::npos) << expected;
    // The state holds several flags, so the separator bit is masked out before it is compared.
    EXPECT_EQ(GetMenuState(menu, count - 2, MF_BYPOSITION) & MF_SEPARATOR, static_cast<UINT>(MF_SEPARATOR));
}

}  // namespace
}  // namespace roomcard::win32
