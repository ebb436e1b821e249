/*
 * Predicts the text that a key or paste would produce, refuses it when acceptable() says no, and
 * otherwise lets the EDIT control make the change and hands the new text to editing_. Model text
 * goes the other way through showModel(): at creation, after a program change and on leaving the
 * field. create() has to run first, because the other methods work on hwnd().
 */
#include "app/win32/numeric_edit.h"

#include <algorithm>

#include "app/win32/clipboard_text.h"

namespace roomcard::win32 {
void NumericEdit::create(HWND parent, int id) {
    const HWND control = CreateWindowExW(
        WS_EX_CLIENTEDGE, L"EDIT", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL | ES_RIGHT, 0, 0,
        0, 0, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
    attach(control);
    showModel();
}

std::wstring NumericEdit::shownText() const {
    const int length = GetWindowTextLengthW(hwnd());
    // One character more than the length, for the terminating null that GetWindowTextW writes; the
    // resize below drops it again.
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    GetWindowTextW(hwnd(), text.data(), length + 1);
    text.resize(static_cast<std::size_t>(length));
    return text;
}

std::wstring NumericEdit::withSelectionReplaced(std::wstring_view inserted) const {
    DWORD start = 0;
    DWORD end = 0;
    SendMessageW(hwnd(), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    std::wstring text = shownText();
    // Clamped to the text, since replace() throws when its start lies past the end.
    start = std::min<DWORD>(start, static_cast<DWORD>(text.size()));
    end = std::min<DWORD>(std::max(start, end), static_cast<DWORD>(text.size()));
    // With "125" shown and the "2" selected (start 1, end 2), inserting "7" gives "175"; with
    // start equal to end it is a plain insertion.
    text.replace(start, end - start, inserted);
    return text;
}

void NumericEdit::showModel() {
    const std::string& model = editing_.text();
    // Widens char by char, which is right only for ASCII text.
    const std::wstring text(model.begin(), model.end());
    SetWindowTextW(hwnd(), text.c_str());
}

void NumericEdit::refreshFromModel() {
    if (editing_.takeProgramText()) {
        showModel();
    }
}

void NumericEdit::typed() {
    const std::wstring shown = shownText();
    editing_.typed(std::u16string(shown.begin(), shown.end()));
}

LRESULT NumericEdit::edit(UINT message, WPARAM wParam, LPARAM lParam) {
    const LRESULT result = callOriginal(message, wParam, lParam);
    // The model reduces the typed text at once; the control keeps showing what was typed ("-")
    // until the focus leaves it.
    typed();
    return result;
}

LRESULT NumericEdit::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CHAR: {
            const auto c = static_cast<wchar_t>(wParam);
            if (c < 0x20) {
                // Backspace and the clipboard keys; the clipboard ones come back as messages below.
                return edit(message, wParam, lParam);
            }
            const std::wstring after = withSelectionReplaced(std::wstring_view(&c, 1));
            if (!acceptable(after, shownText(), editing_.maxTyped())) {
                return 0;
            }
            return edit(message, wParam, lParam);
        }
        case WM_KEYDOWN:
            // Delete produces no WM_CHAR, so its change is passed to the model from here.
            if (wParam == VK_DELETE) {
                return edit(message, wParam, lParam);
            }
            return callOriginal(message, wParam, lParam);
        case WM_PASTE: {
            const std::wstring pasted = clipboardText(hwnd());
            const std::wstring after = withSelectionReplaced(pasted);
            // An empty paste stops here; replacing the selection with nothing would delete it.
            if (pasted.empty() || !acceptable(after, shownText(), editing_.maxTyped())) {
                return 0;
            }
            // EM_REPLACESEL reaches handle() too, but falls to the default case, so typed() must
            // be called separately.
            SendMessageW(hwnd(), EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(pasted.c_str()));
            typed();
            return 0;
        }
        case WM_CUT:
        case WM_CLEAR:
            return edit(message, wParam, lParam);
        // Swallowed, because these would change the text without the acceptable() check.
        case WM_UNDO:
        case EM_UNDO:
        case WM_IME_CHAR:
        case WM_IME_COMPOSITION:
        case WM_IME_STARTCOMPOSITION:
            return 0;
        case WM_KILLFOCUS: {
            const LRESULT result = callOriginal(message, wParam, lParam);
            // Read after the control's own focus handling; the text may still differ from the
            // model's, and leaveShowsModel() decides whether it is replaced.
            const std::wstring shown = shownText();
            if (editing_.leaveShowsModel(std::u16string(shown.begin(), shown.end()))) {
                showModel();
            }
            return result;
        }
        default:
            return callOriginal(message, wParam, lParam);
    }
}

}  // namespace roomcard::win32
