// The "Select Port" dialog driven while it runs modally, and the error box's texts.

#include <gtest/gtest.h>

#include <string>

#include "app/win32/error_message_box.h"
#include "app/win32/port_selection_dialog.h"
#include "tests/win32/message_pump.h"

namespace roomcard::win32 {
namespace {

using testing::windowText;

TEST(PortSelectionDialogTest, TheNumberIsTakenFromTheEntrysFourthCharacterOn) {
    struct Case {
        const wchar_t* entry;
        std::optional<std::uint16_t> port;
    };
    // The first three characters are skipped and the rest must be a number that fits 16 bits.
    // "COM50" gives 50; "COM" leaves nothing to read, and 70000 is above 65535.
    const Case cases[] = {
        {L"COM4", 4},
        {L"COM50", 50},
        {L"COM", std::nullopt},
        {L"COMx", std::nullopt},
        {L"COM70000", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PortSelectionDialog::portOfEntry(c.entry), c.port)
            << std::string(c.entry, c.entry + wcslen(c.entry));
    }
}

/// What a timer inside the dialog's modal loop found and did.
struct DialogVisit {
    std::wstring lines;
    std::vector<std::wstring> entries;
    // CB_GETCURSEL returns an index or CB_ERR, which is -1. Starting at -2 keeps a record that was
    // never filled apart from an empty list.
    LRESULT selected = -2;
    UINT defaultButton = 0;
    // Starts as true, so the false expected by the test can only come from a look at the dialog.
    bool resizable = true;
    int choose = -1;  // entry to choose, then OK; -1: Cancel
    bool seen = false;
};

// A timer callback gets no pointer from its caller, so the record is reached through this
// variable. It has to be set before the timer starts.
DialogVisit* visit = nullptr;

// Runs inside the dialog's modal loop, which dispatches the timer messages. While the dialog is
// not found the timer keeps running and tries again; once it is found, the callback records its
// contents and then answers it. The seen flag keeps a late tick from answering twice.
void CALLBACK driveDialog(HWND, UINT, UINT_PTR timer, DWORD) {
    const HWND dialog = FindWindowW(nullptr, L"Select Port");
    if (dialog == nullptr || visit->seen) {
        return;
    }
    KillTimer(nullptr, timer);
    visit->seen = true;
    EnumChildWindows(
        dialog,
        [](HWND child, LPARAM) -> BOOL {
            // The lambda captures nothing, as a Windows callback requires, and so writes through
            // the global record. Static texts are joined with "|" in the order the children are
            // enumerated.
            wchar_t className[32] = {};
            GetClassNameW(child, className, 32);
            if (std::wstring(className) == L"Static") {
                visit->lines += windowText(child) + L"|";
            }
            return TRUE;
        },
        0);
    const HWND list = GetDlgItem(dialog, PortSelectionDialog::kPortList);
    const auto count = SendMessageW(list, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        wchar_t text[32] = {};
        SendMessageW(list, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        visit->entries.emplace_back(text);
    }
    visit->selected = SendMessageW(list, CB_GETCURSEL, 0, 0);
    // The low word of the answer is the button's identifier; the high word only says that there is
    // one.
    visit->defaultButton = LOWORD(SendMessageW(dialog, DM_GETDEFID, 0, 0));
    visit->resizable = (GetWindowLongPtrW(dialog, GWL_STYLE) & WS_THICKFRAME) != 0;
    if (visit->choose >= 0) {
        // On an empty list index 0 selects nothing, so the OK that follows has no entry to
        // confirm.
        SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(visit->choose), 0);
        // Posted, not sent, so this callback returns before the dialog handles the answer and
        // closes.
        PostMessageW(dialog, WM_COMMAND, IDOK, 0);
    } else {
        PostMessageW(dialog, WM_CLOSE, 0, 0);
    }
}

std::optional<std::uint16_t> askAndDrive(DialogVisit& v, const std::vector<std::uint16_t>& ports) {
    visit = &v;
    // Started before ask(), which does not return until the dialog has closed. Without a window
    // the identifier passed is ignored, and the callback receives the one the system assigned.
    SetTimer(nullptr, 0, 50, &driveDialog);
    return PortSelectionDialog::ask(ports, nullptr);
}

TEST(PortSelectionDialogTest, ListsThePortsWithTheFirstPreselectedAndOkTakesTheChosenOne) {
    DialogVisit v;
    v.choose = 1;
    // Index 1 is COM7. The preselected entry is COM3, so 7 shows that OK takes the new choice.
    EXPECT_EQ(askAndDrive(v, {3, 7, 12}), std::optional<std::uint16_t>(7));
    ASSERT_TRUE(v.seen);
    EXPECT_EQ(v.lines, L"The configured serial port is not valid.|Please choose another port.|");
    EXPECT_EQ(v.entries, (std::vector<std::wstring>{L"COM3", L"COM7", L"COM12"}));
    EXPECT_EQ(v.selected, 0);
    EXPECT_EQ(v.defaultButton, static_cast<UINT>(IDOK));
    EXPECT_FALSE(v.resizable);
}

TEST(PortSelectionDialogTest, ClosingTheDialogOrAnEmptyListConfirmsNothing) {
    DialogVisit closed;
    EXPECT_EQ(askAndDrive(closed, {3}), std::nullopt);
    EXPECT_TRUE(closed.seen);

    DialogVisit empty;
    empty.choose = 0;  // OK with nothing to choose
    // Both ways of confirming nothing give nullopt: closing the dialog, and pressing OK without an
    // entry.
    EXPECT_EQ(askAndDrive(empty, {}), std::nullopt);
    EXPECT_TRUE(empty.entries.empty());
    EXPECT_EQ(empty.selected, CB_ERR);
}

TEST(ErrorMessageBoxTest, AFullStopIsAddedWhenMissingAndTheTitleIsTheProgramsName) {
    // The stop is added only where the text does not already end with one; an empty text becomes a
    // lone stop.
    EXPECT_EQ(errorBoxText("ie_BadId - Specified comport doesn't exist"),
              "ie_BadId - Specified comport doesn't exist.");
    EXPECT_EQ(errorBoxText("Done."), "Done.");
    EXPECT_EQ(errorBoxText(""), ".");
    // The expected title is the name of the test program, so renaming that program means changing
    // this line.
    EXPECT_EQ(applicationTitle(), L"win32_view_tests");
}

}  // namespace
}  // namespace roomcard::win32
