#include "app/win32/masked_digit_edit.h"

#include <algorithm>

#include "app/big5_text.h"
#include "app/win32/big5_wide.h"
#include "app/win32/clipboard_text.h"
#include "app/win32/private_messages.h"

namespace roomcard::win32 {

MaskedDigitEdit::MaskedDigitEdit(MaskedDigitField& field) : field_(field) {
    bytes_ = field_.shown();
    synced_ = bytes_;
    entered_ = bytes_;
}

void MaskedDigitEdit::create(HWND parent, int id) {
    const HWND control = CreateWindowExW(
        WS_EX_CLIENTEDGE, L"EDIT", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, 0, 0, 0, 0,
        parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
    attach(control);
    showBytes(0);
}

void MaskedDigitEdit::beep() const {
    if (beep_) {
        beep_();
    } else {
        MessageBeep(MB_OK);
    }
}

void MaskedDigitEdit::refreshFromModel() {
    if (field_.shown() == synced_) {
        return;
    }
    bytes_ = field_.shown();
    synced_ = bytes_;
    entered_ = bytes_;
    changed_ = false;
    showBytes(std::min(selectedBytes().first, bytes_.size()));
}

void MaskedDigitEdit::showBytes(std::size_t cursorByte) {
    charStarts_.clear();
    for (std::size_t at = 0; at < bytes_.size();) {
        charStarts_.push_back(static_cast<int>(at));
        at += big5CharLength(std::string_view(bytes_).substr(at));
    }
    charStarts_.push_back(static_cast<int>(bytes_.size()));
    if (hwnd() == nullptr) {
        return;
    }
    SetWindowTextW(hwnd(), big5ToWide(bytes_).c_str());
    const int caret = displayAt(cursorByte);
    SendMessageW(hwnd(), EM_SETSEL, caret, caret);
}

std::size_t MaskedDigitEdit::byteAt(int displayPosition) const {
    const int last = static_cast<int>(charStarts_.size()) - 1;
    return static_cast<std::size_t>(
        charStarts_[static_cast<std::size_t>(std::clamp(displayPosition, 0, last))]);
}

int MaskedDigitEdit::displayAt(std::size_t bytePosition) const {
    // The character that holds the byte; a caret never stands inside a double-byte character.
    const auto after =
        std::upper_bound(charStarts_.begin(), charStarts_.end(), static_cast<int>(bytePosition));
    return std::max(0, static_cast<int>(after - charStarts_.begin()) - 1);
}

std::pair<std::size_t, std::size_t> MaskedDigitEdit::selectedBytes() const {
    if (hwnd() == nullptr) {
        return {0, 0};
    }
    DWORD start = 0;
    DWORD end = 0;
    SendMessageW(hwnd(), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    return {byteAt(static_cast<int>(start)), byteAt(static_cast<int>(end))};
}

void MaskedDigitEdit::operatorEdit(std::string bytes, std::size_t cursorByte) {
    bytes_ = std::move(bytes);
    field_.setShown(bytes_);
    synced_ = bytes_;
    changed_ = true;
    showBytes(cursorByte);
}

void MaskedDigitEdit::typeDigits(std::string_view digits) {
    std::string bytes = bytes_;
    auto [at, last] = selectedBytes();
    std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(at),
              bytes.begin() + static_cast<std::ptrdiff_t>(last), '_');
    for (const char c : digits) {
        if (at >= field_.positions()) {
            // No position left to take the digit.
            beep();
            break;
        }
        bytes[at++] = c;
    }
    operatorEdit(std::move(bytes), at);
}

void MaskedDigitEdit::clearSelectionOrAt(std::size_t at, std::size_t cursorAfter) {
    std::string bytes = bytes_;
    const auto [first, last] = selectedBytes();
    if (first != last) {
        std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(first),
                  bytes.begin() + static_cast<std::ptrdiff_t>(last), '_');
        operatorEdit(std::move(bytes), first);
        return;
    }
    if (at >= bytes.size()) {
        return;
    }
    // A double-byte character goes as a whole: both its bytes become unfilled positions.
    const std::size_t length = big5CharLength(std::string_view(bytes).substr(at));
    std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), length, '_');
    operatorEdit(std::move(bytes), cursorAfter);
}

bool MaskedDigitEdit::reportUnfilled() {
    const std::size_t unfilled = field_.firstUnfilled();
    if (!changed_ || unfilled == std::string::npos) {
        return false;
    }
    beep();
    if (report_) {
        report_(kInvalidInput);
    }
    SetFocus(hwnd());
    const int caret = displayAt(unfilled);
    SendMessageW(hwnd(), EM_SETSEL, caret, caret);
    return true;
}

void MaskedDigitEdit::paste() {
    const std::wstring pasted = clipboardText(hwnd());
    const bool digitsOnly = !pasted.empty() && std::all_of(pasted.begin(), pasted.end(),
                                                           [](wchar_t c) { return c >= L'0' && c <= L'9'; });
    if (!digitsOnly) {
        beep();
        return;
    }
    typeDigits(std::string(pasted.begin(), pasted.end()));
}

LRESULT MaskedDigitEdit::keyDown(WPARAM key, LPARAM lParam) {
    switch (key) {
        case VK_ESCAPE:
            if (changed_) {
                bytes_ = entered_;
                field_.setShown(bytes_);
                synced_ = bytes_;
                changed_ = false;
                showBytes(0);
            }
            return 0;
        case VK_RETURN:
            reportUnfilled();
            return 0;
        case VK_BACK: {
            const auto [first, last] = selectedBytes();
            if (first != last || first > 0) {
                const std::size_t previous = byteAt(displayAt(first) - 1);
                clearSelectionOrAt(previous, previous);
            }
            return 0;
        }
        case VK_DELETE:
            if (GetKeyState(VK_SHIFT) < 0) {
                // Shift+Del cuts.
                SendMessageW(hwnd(), WM_CUT, 0, 0);
                return 0;
            }
            clearSelectionOrAt(selectedBytes().first, selectedBytes().first);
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
    if (c >= L'0' && c <= L'9') {
        typeDigits(std::string(1, static_cast<char>(c)));
    } else {
        beep();
    }
    return 0;
}

void MaskedDigitEdit::killFocus(HWND next) {
    if (!changed_) {
        return;
    }
    if (field_.firstUnfilled() == std::string::npos) {
        changed_ = false;
        return;
    }
    // Another window taking the focus (the message box, another program) is not leaving the field.
    if (next == nullptr || GetAncestor(next, GA_ROOT) != GetAncestor(hwnd(), GA_ROOT)) {
        return;
    }
    // The report runs a modal message box, so it waits until the focus change has completed.
    if (!reportPosted_) {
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
            const auto [first, last] = selectedBytes();
            if (first != last) {
                callOriginal(WM_COPY, 0, 0);
                clearSelectionOrAt(first, first);
            }
            return 0;
        }
        case WM_CLEAR:
            clearSelectionOrAt(selectedBytes().first, selectedBytes().first);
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
            // Coming back after the field's error keeps the text to undo to.
            if (!changed_) {
                entered_ = bytes_;
            }
            return callOriginal(message, wParam, lParam);
        case WM_KILLFOCUS: {
            const LRESULT result = callOriginal(message, wParam, lParam);
            killFocus(reinterpret_cast<HWND>(wParam));
            return result;
        }
        case kReportUnfilled:
            reportPosted_ = false;
            reportUnfilled();
            return 0;
        default:
            return callOriginal(message, wParam, lParam);
    }
}

}  // namespace roomcard::win32
