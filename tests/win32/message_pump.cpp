/*
 * Creates a plain Win32 window whose messages a test can intercept through `onMessage`, and reads
 * back window texts. The instance pointer travels from the constructor through CreateWindowExW
 * into the window's user data, where the static procedure picks it up for later messages.
 */
#include "tests/win32/message_pump.h"

#include <string>

namespace roomcard::win32::testing {

HostWindow::HostWindow() {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &HostWindow::proc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"RoomcardViewTestHost";
    // A second HostWindow in the same process cannot register the name again; its window is then
    // created from the class already registered.
    RegisterClassExW(&windowClass);
    hwnd_ = CreateWindowExW(0, L"RoomcardViewTestHost", L"host", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr,
                            nullptr, GetModuleHandleW(nullptr), this);
}

HostWindow::~HostWindow() {
    DestroyWindow(hwnd_);
}

LRESULT CALLBACK HostWindow::proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Messages that come before WM_NCCREATE, such as WM_GETMINMAXINFO, find a null pointer below
    // and get the default handling.
    if (message == WM_NCCREATE) {
        SetWindowLongPtrW(
            hwnd, GWLP_USERDATA,
            reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
    }
    auto* self = reinterpret_cast<HostWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self != nullptr && self->onMessage) {
        bool handled = false;
        const LRESULT result = self->onMessage(message, wParam, lParam, handled);
        if (handled) {
            return result;
        }
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

std::wstring windowText(HWND window) {
    const int length = GetWindowTextLengthW(window);
    // The extra character is room for the terminating null that GetWindowTextW writes; the resize
    // drops it again.
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    GetWindowTextW(window, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(length));
    return text;
}

}  // namespace roomcard::win32::testing
