#include "app/win32/numeric_edit.h"

#include <algorithm>

#include "app/win32/clipboard_text.h"

namespace roomcard::win32 {
namespace {

/// The field's characters are digits and a sign: ASCII in any code page.
std::string ascii(std::wstring_view text) {
    std::string bytes;
    for (const wchar_t c : text) {
        bytes.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    }
    return bytes;
}

}  // namespace

void NumericEdit::create(HWND parent, int id) {
    const HWND control = CreateWindowExW(
        WS_EX_CLIENTEDGE, L"EDIT", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL | ES_RIGHT, 0, 0,
        0, 0, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
    attach(control);
    showModel();
}

bool NumericEdit::acceptable(std::wstring_view text, std::wstring_view before, std::size_t maxTyped) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        const bool digit = c >= L'0' && c <= L'9';
        const bool sign = i == 0 && (c == L'+' || c == L'-');
        if (!digit && !sign) {
            return false;
        }
    }
    // Deleting from a longer text that the program set is always allowed.
    return text.size() <= maxTyped || text.size() < before.size();
}

std::wstring NumericEdit::shownText() const {
    const int length = GetWindowTextLengthW(hwnd());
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
    start = std::min<DWORD>(start, static_cast<DWORD>(text.size()));
    end = std::min<DWORD>(std::max(start, end), static_cast<DWORD>(text.size()));
    text.replace(start, end - start, inserted);
    return text;
}

void NumericEdit::showModel() {
    synced_ = field_.text();
    const std::wstring text(synced_.begin(), synced_.end());
    SetWindowTextW(hwnd(), text.c_str());
}

void NumericEdit::refreshFromModel() {
    if (field_.text() != synced_) {
        showModel();
    }
}

LRESULT NumericEdit::edit(UINT message, WPARAM wParam, LPARAM lParam) {
    const LRESULT result = callOriginal(message, wParam, lParam);
    // The model reduces the typed text at once; the control keeps showing what was typed ("-")
    // until the focus leaves it.
    field_.setText(ascii(shownText()));
    synced_ = field_.text();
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
            if (!acceptable(after, shownText(), field_.maxTyped())) {
                return 0;
            }
            return edit(message, wParam, lParam);
        }
        case WM_KEYDOWN:
            if (wParam == VK_DELETE) {
                return edit(message, wParam, lParam);
            }
            return callOriginal(message, wParam, lParam);
        case WM_PASTE: {
            const std::wstring pasted = clipboardText(hwnd());
            const std::wstring after = withSelectionReplaced(pasted);
            if (pasted.empty() || !acceptable(after, shownText(), field_.maxTyped())) {
                return 0;
            }
            SendMessageW(hwnd(), EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(pasted.c_str()));
            field_.setText(ascii(shownText()));
            synced_ = field_.text();
            return 0;
        }
        case WM_CUT:
        case WM_CLEAR:
            return edit(message, wParam, lParam);
        case WM_UNDO:
        case EM_UNDO:
        case WM_IME_CHAR:
        case WM_IME_COMPOSITION:
        case WM_IME_STARTCOMPOSITION:
            return 0;
        case WM_KILLFOCUS: {
            const LRESULT result = callOriginal(message, wParam, lParam);
            if (ascii(shownText()) != field_.text()) {
                showModel();
            }
            return result;
        }
        default:
            return callOriginal(message, wParam, lParam);
    }
}

}  // namespace roomcard::win32
