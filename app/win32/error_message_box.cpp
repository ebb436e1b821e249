/*
 * Turns a Big5 message into a modal error box: the text gets its full stop, becomes wide text, and
 * is captioned from the program's own path.
 */
#include "app/win32/error_message_box.h"

#include <vector>

#include "app/win32/big5_wide.h"

namespace roomcard::win32 {

std::wstring applicationTitle() {
    std::vector<wchar_t> path(MAX_PATH);
    DWORD length = 0;
    // A result equal to the buffer size means the path was cut off, so the buffer doubles (260,
    // then 520) and the call repeats.
    while ((length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()))) ==
           path.size()) {
        path.resize(path.size() * 2);
    }
    std::wstring name(path.data(), length);
    if (const auto slash = name.find_last_of(L"\\/"); slash != std::wstring::npos) {
        name.erase(0, slash + 1);
    }
    // Just the last extension goes: a.b.exe becomes a.b.
    if (const auto dot = name.find_last_of(L'.'); dot != std::wstring::npos && dot > 0) {
        name.erase(dot);
    }
    return name;
}

std::string errorBoxText(const std::string& message) {
    std::string text = message;
    if (text.empty() || text.back() != '.') {
        text.push_back('.');
    }
    return text;
}

void showErrorMessageBox(const std::string& message, HWND owner) {
    const std::wstring text = big5ToWide(errorBoxText(message));
    MessageBoxW(owner, text.c_str(), applicationTitle().c_str(),
                MB_OK | MB_ICONERROR | (owner ? 0 : MB_TASKMODAL));
}

}  // namespace roomcard::win32
