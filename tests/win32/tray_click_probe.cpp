// A tray icon and nothing else, for wine: it prints every mouse message the icon's callback
// receives, so that a run of it beside the bridge shows whether a deaf icon is the program's
// doing or wine's (tray_click_probe.py starts it again and again).
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <cstdio>
#include <string_view>

namespace {

constexpr UINT kTrayMessage = WM_APP + 1;
constexpr UINT_PTR kGiveUpTimer = 1;
constexpr UINT_PTR kHideTimer = 2;
bool showsItsWindow = false;

LRESULT CALLBACK probeWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    if (message == WM_TIMER && wParam == kHideTimer) {
        // The bridge's way to the tray: minimised, then hidden, a second after it first showed.
        KillTimer(window, kHideTimer);
        ShowWindow(window, SW_MINIMIZE);
        ShowWindow(window, SW_HIDE);
        return 0;
    }
    if (message == kTrayMessage) {
        std::printf("callback 0x%04x\n", static_cast<unsigned>(LOWORD(lParam)));
        std::fflush(stdout);
        if (LOWORD(lParam) == WM_LBUTTONDBLCLK) {
            if (showsItsWindow) {
                // Back on the screen, as the bridge's window comes; another program ends it.
                ShowWindow(window, SW_RESTORE);
            } else {
                PostQuitMessage(0);
            }
        }
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

/// With "--shown", the window first shows and goes to the tray a second later, as the bridge's
/// does, and a double click brings it back (a close request ends the probe); without, it never
/// shows and the first double click ends it.
int main(int argc, char** argv) {
    showsItsWindow = argc > 1 && std::string_view(argv[1]) == "--shown";
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = probeWindow;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"TrayClickProbe";
    RegisterClassW(&windowClass);
    const HWND window = CreateWindowW(L"TrayClickProbe", L"probe", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                                      nullptr, nullptr, windowClass.hInstance, nullptr);
    NOTIFYICONDATAW icon{};
    icon.cbSize = sizeof icon;
    icon.hWnd = window;
    icon.uID = 1;
    icon.uFlags = NIF_MESSAGE | NIF_ICON;
    icon.uCallbackMessage = kTrayMessage;
    icon.hIcon = LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
    std::printf("added %d\n", Shell_NotifyIconW(NIM_ADD, &icon) ? 1 : 0);
    std::fflush(stdout);
    if (showsItsWindow) {
        ShowWindow(window, SW_SHOW);
        SetTimer(window, kHideTimer, 1000, nullptr);
    }
    // Ends at the first double click, or after a minute without one.
    SetTimer(window, kGiveUpTimer, 60'000, nullptr);
    MSG message{};
    while (GetMessageW(&message, nullptr, 0, 0) > 0 &&
           !(message.message == WM_TIMER && message.wParam == kGiveUpTimer)) {
        DispatchMessageW(&message);
    }
    Shell_NotifyIconW(NIM_DELETE, &icon);
    return 0;
}
