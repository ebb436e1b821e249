/*
 * Puts a Win32 edit control in front of the editing model, which owns the text as Big5 bytes. Key
 * presses, characters, cut, paste and clear are caught in handle, passed to the model with the
 * selection in byte offsets, and the result is written back to the control as a whole. The control
 * itself is left to move the caret, select and copy. Leaving a field that needs a report posts a
 * message to the control, and the report runs when that message arrives.
 */
#include "app/win32/masked_digit_edit.h"

#include <algorithm>

#include "app/win32/big5_wide.h"
#include "app/win32/clipboard_text.h"
#include "app/win32/private_messages.h"

namespace roomcard::win32 {

MaskedDigitEdit::MaskedDigitEdit(MaskedDigitField& field) : editing_(field) {
    editing_.setBeep([] { MessageBeep(MB_OK); });
}

void MaskedDigitEdit::create(HWND parent, int id) {
    const HWND control = CreateWindowExW(
        WS_EX_CLIENTEDGE, L"EDIT", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, 0, 0, 0, 0,
        parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
    attach(control);
    showBytes(0);
}

void MaskedDigitEdit::refreshFromModel() {
    // Read while the control still shows the old text. If the program set a shorter one, the caret
    // is clamped to its end: caret 8 with 5 new bytes becomes 5.
    const std::size_t caret = selection().first;
    if (editing_.takeProgramText()) {
        showBytes(std::min(caret, editing_.bytes().size()));
    }
}

void MaskedDigitEdit::showBytes(std::size_t cursorByte) {
    if (hwnd() == nullptr) {
        return;
    }
    SetWindowTextW(hwnd(), big5ToWide(editing_.bytes()).c_str());
    // The model counts Big5 bytes and the control counts characters, so a two-byte character makes
    // the offsets differ. The caret is set after the text because SetWindowTextW resets it.
    const int caret = editing_.characterAt(cursorByte);
    SendMessageW(hwnd(), EM_SETSEL, caret, caret);
}

// An empty caret leaves the control's text and selection untouched; otherwise the whole text is
// rewritten.
void MaskedDigitEdit::shown(std::optional<std::size_t> caret) {
    if (caret) {
        showBytes(*caret);
    }
}

// The control's selection as byte offsets into the model's text, which holds only while both have
// the same text. Without a window it is empty at 0.
MaskedDigitEditing::Selection MaskedDigitEdit::selection() const {
    if (hwnd() == nullptr) {
        return {0, 0};
    }
    DWORD start = 0;
    DWORD end = 0;
    SendMessageW(hwnd(), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    return {editing_.byteAt(static_cast<int>(start)), editing_.byteAt(static_cast<int>(end))};
}

void MaskedDigitEdit::reportUnfilled() {
    // The model makes the report; focus and caret move to the returned position only if there is
    // one.
    if (const auto unfilled = editing_.reportUnfilled()) {
        SetFocus(hwnd());
        const int caret = editing_.characterAt(*unfilled);
        SendMessageW(hwnd(), EM_SETSEL, caret, caret);
    }
}

void MaskedDigitEdit::paste() {
    const std::wstring pasted = clipboardText(hwnd());
    // On Windows wchar_t is a UTF-16 unit, so copying unit by unit keeps surrogate pairs intact.
    shown(editing_.paste(std::u16string(pasted.begin(), pasted.end()), selection()));
}

LRESULT MaskedDigitEdit::keyDown(WPARAM key, LPARAM lParam) {
    switch (key) {
        case VK_ESCAPE:
            shown(editing_.undo());
            return 0;
        case VK_RETURN:
            reportUnfilled();
            return 0;
        case VK_BACK:
            shown(editing_.backspace(selection()));
            return 0;
        case VK_DELETE:
            // A negative key state means the key is down.
            if (GetKeyState(VK_SHIFT) < 0) {
                // Shift+Del cuts.
                SendMessageW(hwnd(), WM_CUT, 0, 0);
                return 0;
            }
            shown(editing_.erase(selection()));
            return 0;
        case VK_INSERT:
            if (GetKeyState(VK_SHIFT) < 0) {
                paste();
                return 0;
            }
            break;
        default:
            break;
    }
    // Moving the caret, selecting and copying leave the text as it is.
    return callOriginal(WM_KEYDOWN, key, lParam);
}

LRESULT MaskedDigitEdit::character(wchar_t c, WPARAM wParam, LPARAM lParam) {
    switch (c) {
        case 0x03:  // Ctrl+C: the control copies, its text stays.
            return callOriginal(WM_CHAR, wParam, lParam);
        case 0x16:  // Ctrl+V
            paste();
            return 0;
        case 0x18:  // Ctrl+X
            SendMessageW(hwnd(), WM_CUT, 0, 0);
            return 0;
        case 0x01:  // Ctrl+A
            SendMessageW(hwnd(), EM_SETSEL, 0, -1);
            return 0;
        default:
            break;
    }
    if (c < 0x20 || c == 0x7F) {
        // Enter, Esc and Backspace were handled as keys; other control characters change nothing.
        return 0;
    }
    const char16_t key = static_cast<char16_t>(c);
    shown(editing_.typeKey(std::u16string_view(&key, 1), selection()));
    return 0;
}

void MaskedDigitEdit::killFocus(HWND next) {
    if (!editing_.leaveNeedsReport()) {
        return;
    }
    // Another window taking the focus (the message box, another program) is not leaving the field.
    if (next == nullptr || GetAncestor(next, GA_ROOT) != GetAncestor(hwnd(), GA_ROOT)) {
        // A null next window, or one under another top-level window, posts no report.
        return;
    }
    // The report runs a modal message box, so it waits until the focus change has completed.
    if (!reportPosted_) {
        // The flag keeps a second focus loss from queuing another report while one is waiting.
        reportPosted_ = true;
        PostMessageW(hwnd(), kReportUnfilled, 0, 0);
    }
}

LRESULT MaskedDigitEdit::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_GETDLGCODE: {
            // Enter and Esc belong to the field, not to the window's keyboard navigation.
            LRESULT code = callOriginal(message, wParam, lParam);
            const auto* msg = reinterpret_cast<const MSG*>(lParam);
            // The message pointer is null when the query is not about a particular key.
            if (msg != nullptr && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE)) {
                code |= DLGC_WANTMESSAGE;
            }
            return code;
        }
        case WM_KEYDOWN:
            return keyDown(wParam, lParam);
        case WM_CHAR:
            return character(static_cast<wchar_t>(wParam), wParam, lParam);
        case WM_PASTE:
            paste();
            return 0;
        case WM_CUT: {
            const auto selected = selection();
            // With nothing selected the clipboard keeps its content. The copy comes before the
            // erase because the control copies from the text it still shows.
            if (!selected.empty()) {
                callOriginal(WM_COPY, 0, 0);
                shown(editing_.erase(selected));
            }
            return 0;
        }
        case WM_CLEAR:
            shown(editing_.erase(selection()));
            return 0;
        // The control's own ways to change the text behind the model's back are closed.
        case WM_UNDO:
        case EM_UNDO:
        case WM_CONTEXTMENU:
        case WM_IME_CHAR:
        case WM_IME_COMPOSITION:
        case WM_IME_STARTCOMPOSITION:
            return 0;
        case WM_SETFOCUS:
            editing_.enter();
            return callOriginal(message, wParam, lParam);
        case WM_KILLFOCUS: {
            // The control finishes its own focus handling before the check; wParam is the window
            // gaining the focus and may be null.
            const LRESULT result = callOriginal(message, wParam, lParam);
            killFocus(reinterpret_cast<HWND>(wParam));
            return result;
        }
        case kReportUnfilled:
            // Cleared before the report, whose modal box keeps delivering messages, so that a
            // later focus loss can post a new one.
            reportPosted_ = false;
            reportUnfilled();
            return 0;
        default:
            return callOriginal(message, wParam, lParam);
    }
}

}  // namespace roomcard::win32
