// The card field controls as subclassed EDIT controls, driven by the messages the keyboard sends.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/win32/masked_digit_edit.h"
#include "app/win32/numeric_edit.h"
#include "app/win32/private_messages.h"
#include "tests/win32/message_pump.h"

namespace roomcard::win32 {
namespace {

using testing::HostWindow;
using testing::pumpQueued;
using testing::windowText;

// Sends one WM_CHAR for each character straight to the control. SendMessageW returns after the
// control has handled it, so no focus and no pumping are needed.
void type(HWND control, const std::wstring& keys) {
    for (const wchar_t c : keys) {
        SendMessageW(control, WM_CHAR, c, 0);
    }
}

// Only the key press is sent. No message loop translates it, so no WM_CHAR follows, and the
// control has to act on WM_KEYDOWN itself.
void key(HWND control, WPARAM virtualKey) {
    SendMessageW(control, WM_KEYDOWN, virtualKey, 0);
}

// Equal start and end give a caret without a selection.
void caretAt(HWND control, int position) {
    SendMessageW(control, EM_SETSEL, position, position);
}

// The field is the model with four positions, and the edit is the control constructed from it.
// Beeps and error reports go to a counter and a vector, so tests can check them without sound or a
// message box.
class MaskedDigitEditTest : public ::testing::Test {
protected:
    MaskedDigitEditTest() {
        edit.create(host.hwnd(), 10);
        edit.setBeep([this] { ++beeps; });
        edit.setErrorReporter([this](const std::string& message) { reports.push_back(message); });
    }

    HostWindow host;
    MaskedDigitField field{4, "0000"};
    MaskedDigitEdit edit{field};
    int beeps = 0;
    std::vector<std::string> reports;
};

TEST_F(MaskedDigitEditTest, TextsSetByTheProgramShowUnfilledPositionsAndReadAsBlanks) {
    struct Case {
        const char* value;
        const wchar_t* shown;
        const char* read;
    };
    // Too long a text is cut to four positions and a short one is filled up. A blank counts as
    // unfilled: "1 3" shows as "1_3_" and reads back as "1 3 ". Letters set by the program are
    // kept, unlike typed ones.
    const Case cases[] = {
        {"12", L"12__", "12  "}, {"1234567", L"1234", "1234"}, {"1 3", L"1_3_", "1 3 "},
        {"ab", L"ab__", "ab  "}, {"", L"____", "    "},
    };
    for (const Case& c : cases) {
        field.setText(c.value);
        // setText changes the model; this call brings the new text into the control.
        edit.refreshFromModel();
        EXPECT_EQ(windowText(edit.hwnd()), c.shown) << c.value;
        EXPECT_EQ(field.text(), c.read) << c.value;
    }
    EXPECT_EQ(beeps, 0);
    EXPECT_TRUE(reports.empty());
}

TEST_F(MaskedDigitEditTest, DigitsOverwriteLettersBeepAndLeaveTheText) {
    caretAt(edit.hwnd(), 1);
    // Typing starts at position 1 and the caret moves on with each digit, so positions 1 and 2 are
    // overwritten and "0000" becomes "0120".
    type(edit.hwnd(), L"12");
    EXPECT_EQ(windowText(edit.hwnd()), L"0120");
    EXPECT_EQ(field.shown(), "0120");

    // The letter and the blank are each refused with a beep of their own, hence two.
    type(edit.hwnd(), L"a ");
    EXPECT_EQ(beeps, 2);
    EXPECT_EQ(field.shown(), "0120");

    // No position left after the last one.
    caretAt(edit.hwnd(), 4);
    type(edit.hwnd(), L"9");
    EXPECT_EQ(beeps, 3);
    EXPECT_EQ(field.shown(), "0120");
}

TEST_F(MaskedDigitEditTest, BackspaceAndDeleteUnfillAndEscapeUndoesTheChanges) {
    // The field is entered with "0000"; Escape at the end must bring that text back, undoing both
    // deletions at once.
    SendMessageW(edit.hwnd(), WM_SETFOCUS, 0, 0);
    caretAt(edit.hwnd(), 2);
    // Backspace unfills the position before the caret: with the caret at 2 that is position 1.
    key(edit.hwnd(), VK_BACK);
    EXPECT_EQ(field.shown(), "0_00");
    caretAt(edit.hwnd(), 2);
    // Delete unfills the position at the caret, here 2. The caret was set again so that this does
    // not depend on where Backspace left it.
    key(edit.hwnd(), VK_DELETE);
    EXPECT_EQ(field.shown(), "0__0");
    EXPECT_EQ(field.text(), "0  0");

    key(edit.hwnd(), VK_ESCAPE);
    EXPECT_EQ(field.shown(), "0000");
    EXPECT_EQ(windowText(edit.hwnd()), L"0000");
    EXPECT_FALSE(edit.changedByOperator());
}

TEST_F(MaskedDigitEditTest, EnterInAChangedUnfilledFieldReportsTheErrorAndPutsTheCaretThere) {
    key(edit.hwnd(), VK_RETURN);
    EXPECT_TRUE(reports.empty()) << "an unchanged field is never an error";

    caretAt(edit.hwnd(), 3);
    key(edit.hwnd(), VK_BACK);
    // Backspace has unfilled position 2. The caret is moved away to 0, so finding it at 2
    // afterwards shows that the report put it there.
    caretAt(edit.hwnd(), 0);
    key(edit.hwnd(), VK_RETURN);
    ASSERT_EQ(reports, std::vector<std::string>{"Invalid input value.  Use escape key to abandon changes"});
    EXPECT_EQ(beeps, 1);
    DWORD start = 0;
    DWORD end = 0;
    SendMessageW(edit.hwnd(), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 2u);
    EXPECT_EQ(end, 2u);
}

TEST_F(MaskedDigitEditTest, LeavingForAnotherControlReportsOnceTheFocusHasMoved) {
    const HWND other = CreateWindowExW(0, L"BUTTON", L"b", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, host.hwnd(),
                                       nullptr, GetModuleHandleW(nullptr), nullptr);
    caretAt(edit.hwnd(), 1);
    key(edit.hwnd(), VK_DELETE);
    // The message is sent by hand with the button as the window gaining the focus; that handle is
    // what tells the field it is being left for another control.
    SendMessageW(edit.hwnd(), WM_KILLFOCUS, reinterpret_cast<WPARAM>(other), 0);
    EXPECT_TRUE(edit.reportPending());
    EXPECT_TRUE(reports.empty()) << "the report waits for the message loop";
    pumpQueued();
    EXPECT_EQ(reports.size(), 1u);
    EXPECT_FALSE(edit.reportPending());

    // Another program or the message box taking the focus is not leaving the field.
    SendMessageW(edit.hwnd(), WM_KILLFOCUS, 0, 0);
    pumpQueued();
    EXPECT_EQ(reports.size(), 1u);
    DestroyWindow(other);
}

TEST_F(MaskedDigitEditTest, ThePasteTakesDigitsOnly) {
    // Puts a text on the clipboard and has the control paste it. The size includes the terminating
    // null, and the memory must be movable. It is not freed here, because the system owns it once
    // SetClipboardData succeeds.
    const auto paste = [&](const wchar_t* text) {
        ASSERT_TRUE(OpenClipboard(host.hwnd()));
        EmptyClipboard();
        const std::size_t bytes = (wcslen(text) + 1) * sizeof(wchar_t);
        const HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
        memcpy(GlobalLock(memory), text, bytes);
        GlobalUnlock(memory);
        SetClipboardData(CF_UNICODETEXT, memory);
        CloseClipboard();
        SendMessageW(edit.hwnd(), WM_PASTE, 0, 0);
    };
    caretAt(edit.hwnd(), 0);
    // One letter refuses the whole text: not even "12" goes in, and there is a single beep.
    paste(L"12a");
    EXPECT_EQ(field.shown(), "0000");
    EXPECT_EQ(beeps, 1);
    // The refused paste left the caret at 0, so "987" overwrites the first three positions and the
    // last "0" stays.
    paste(L"987");
    EXPECT_EQ(field.shown(), "9870");
}

// The numeric field takes up to three characters and starts as "735". Unlike the masked field, it
// has a value as an integer besides the text being typed.
class NumericEditTest : public ::testing::Test {
protected:
    NumericEditTest() { edit.create(host.hwnd(), 11); }

    HostWindow host;
    NumericField field{3, "735"};
    NumericEdit edit{field};
};

TEST_F(NumericEditTest, TypingTakesDigitsAndALeadingSignUpToTheTypedLength) {
    // Selecting everything, from 0 to -1, makes the first typed character replace "735".
    SendMessageW(edit.hwnd(), EM_SETSEL, 0, -1);
    type(edit.hwnd(), L"-x4.25");
    // "x" and "." are dropped; the fourth character does not fit.
    EXPECT_EQ(windowText(edit.hwnd()), L"-42");
    EXPECT_EQ(field.text(), "-42");
    // The arguments are the new text, the old text and the length limit. "12" exceeds the limit of
    // 1 but is still accepted because it is shorter than what was there.
    EXPECT_TRUE(NumericEdit::acceptable(L"12", L"12345", 1)) << "shortening a longer text";
    // The text is within the limit of 3, so it is the sign after a digit that makes it
    // unacceptable.
    EXPECT_FALSE(NumericEdit::acceptable(L"1+", L"", 3));
}

TEST_F(NumericEditTest, LeavingTheFieldShowsTheModelsInteger) {
    SendMessageW(edit.hwnd(), EM_SETSEL, 0, -1);
    type(edit.hwnd(), L"-");
    EXPECT_EQ(windowText(edit.hwnd()), L"-") << "what was typed stays until the field is left";
    // A sign alone is not a number, so the model gives "0" while the control still shows "-". The
    // two agree again once the focus is lost.
    EXPECT_EQ(field.text(), "0");
    SendMessageW(edit.hwnd(), WM_KILLFOCUS, 0, 0);
    EXPECT_EQ(windowText(edit.hwnd()), L"0");

    field.setText("007");
    edit.refreshFromModel();
    // The model holds an integer, so leading zeros are not shown: "007" becomes "7".
    EXPECT_EQ(windowText(edit.hwnd()), L"7");
}

}  // namespace
}  // namespace roomcard::win32
