/*
 * Asks the operator for one of the given ports in a modal dialog built in memory. ask() lays out
 * the controls and runs dialogProc(), which fills the list and, on OK, turns the selected entry's
 * text back into a number with portOfEntry(). Both share a DialogState on ask()'s stack, which
 * stays valid because the call returns only after the dialog has ended.
 */
#include "app/win32/port_selection_dialog.h"

#include <string>

#include "app/win32/dialog_template.h"

namespace roomcard::win32 {
namespace {

// Borrows the caller's ports; `chosen` stays empty unless OK is pressed with a readable entry
// selected.
struct DialogState {
    const std::vector<std::uint16_t>* ports = nullptr;
    std::optional<std::uint16_t> chosen;
};

std::optional<std::uint16_t> chosenEntry(HWND dialog) {
    const HWND list = GetDlgItem(dialog, PortSelectionDialog::kPortList);
    const auto index = SendMessageW(list, CB_GETCURSEL, 0, 0);
    // Nothing is selected, as with an empty port list; OK then gives the same result as Cancel.
    if (index == CB_ERR) {
        return std::nullopt;
    }
    const auto length = SendMessageW(list, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    SendMessageW(list, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(length));
    // The number comes from the text, not from the index into the ports, so entries must keep
    // their three-character prefix.
    return PortSelectionDialog::portOfEntry(text);
}

INT_PTR CALLBACK dialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: {
            auto* state = reinterpret_cast<DialogState*>(lParam);
            // Only WM_INITDIALOG carries the state's pointer; WM_COMMAND fetches it from this
            // slot.
            SetWindowLongPtrW(dialog, DWLP_USER, lParam);
            const HWND list = GetDlgItem(dialog, PortSelectionDialog::kPortList);
            for (const auto port : *state->ports) {
                const std::wstring entry = L"COM" + std::to_wstring(port);
                SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.c_str()));
            }
            // The list is not sorted, so index 0 is the first port given; -1 leaves nothing
            // selected.
            SendMessageW(list, CB_SETCURSEL, state->ports->empty() ? static_cast<WPARAM>(-1) : 0, 0);
            // TRUE lets the system give the focus to the first tab stop, the list.
            return TRUE;
        }
        case WM_COMMAND: {
            auto* state = reinterpret_cast<DialogState*>(GetWindowLongPtrW(dialog, DWLP_USER));
            switch (LOWORD(wParam)) {
                case IDOK:
                    state->chosen = chosenEntry(dialog);
                    EndDialog(dialog, IDOK);
                    return TRUE;
                case IDCANCEL:  // Cancel, Esc and the close box
                    EndDialog(dialog, IDCANCEL);
                    return TRUE;
                default:
                    return FALSE;
            }
        }
        default:
            return FALSE;
    }
}

}  // namespace

// The first three characters are skipped without being checked. "COM65536" passes 6553, then
// reaches 65536 and gives nullopt; "COM0" gives 0.
std::optional<std::uint16_t> PortSelectionDialog::portOfEntry(std::wstring_view entry) {
    // Without this, "COM" alone would read as 0 and a shorter text would make substr() throw.
    if (entry.size() <= 3) {
        return std::nullopt;
    }
    std::uint32_t number = 0;
    for (const wchar_t c : entry.substr(3)) {
        if (c < L'0' || c > L'9') {
            return std::nullopt;
        }
        number = number * 10 + static_cast<std::uint32_t>(c - L'0');
        // Tested after each digit, so the value never exceeds 65535 * 10 + 9 and a long entry
        // cannot overflow the 32 bits.
        if (number > 0xFFFF) {
            return std::nullopt;
        }
    }
    return static_cast<std::uint16_t>(number);
}

std::optional<std::uint16_t> PortSelectionDialog::ask(const std::vector<std::uint16_t>& ports, HWND owner) {
    // Sizes in dialog units of the dialog's font.
    DialogTemplate dialog(L"Select Port", DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU, 0,
                          0, 186, 78, L"MS Sans Serif", 8);
    dialog.addControl(L"STATIC", L"The configured serial port is not valid.", WS_CHILD | WS_VISIBLE | SS_LEFT,
                      8, 8, 170, 8, static_cast<WORD>(-1));
    dialog.addControl(L"STATIC", L"Please choose another port.", WS_CHILD | WS_VISIBLE | SS_LEFT, 8, 18, 170,
                      8, static_cast<WORD>(-1));
    // A list that cannot be typed into; the height is that of the opened list.
    dialog.addControl(L"COMBOBOX", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 8,
                      32, 80, 120, kPortList);
    // The buttons' ids are the ones dialogProc() switches on. Tab follows the order of the
    // addControl() calls: list, OK, Cancel.
    dialog.addControl(L"BUTTON", L"OK", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 72, 56, 50, 14,
                      IDOK);
    dialog.addControl(L"BUTTON", L"Cancel", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 128, 56, 50,
                      14, IDCANCEL);

    DialogState state;
    state.ports = &ports;
    const INT_PTR result = DialogBoxIndirectParamW(GetModuleHandleW(nullptr), dialog.get(), owner, dialogProc,
                                                   reinterpret_cast<LPARAM>(&state));
    // Also covers a dialog that could not be created, which returns a value other than IDOK.
    if (result != IDOK) {
        return std::nullopt;
    }
    return state.chosen;
}

}  // namespace roomcard::win32
