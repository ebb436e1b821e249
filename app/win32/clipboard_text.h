#pragma once

#include <windows.h>

#include <string>

namespace roomcard::win32 {

/// The clipboard's text, empty when it holds none or cannot be opened.
inline std::wstring clipboardText(HWND owner) {
    std::wstring text;
    if (!OpenClipboard(owner)) {
        return text;
    }
    if (const HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* chars = static_cast<const wchar_t*>(GlobalLock(data))) {
            text = chars;
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return text;
}

}  // namespace roomcard::win32
