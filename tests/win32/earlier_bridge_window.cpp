// A main window as the program's earlier builds showed it, for the tests of what ends a running
// bridge: class "TForm1", caption "reader" and an "Exit" button. It knows no request to end, and
// a close request only hides it, as the bridge's does. Exit writes "ended by Exit" into the file
// named on the command line, then ends.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <fstream>
#include <string>

namespace {

constexpr int kExitButton = 1201;
std::string endMarkPath;

LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND:
            if (LOWORD(wParam) == kExitButton && HIWORD(wParam) == BN_CLICKED) {
                std::ofstream(endMarkPath) << "ended by Exit";
                PostQuitMessage(0);
            }
            return 0;
        case WM_CLOSE:
            ShowWindow(window, SW_HIDE);
            return 0;
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        return 2;
    }
    endMarkPath = argv[1];
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = &windowProcedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"TForm1";
    RegisterClassW(&windowClass);
    const HWND window = CreateWindowExW(0, L"TForm1", L"reader", WS_OVERLAPPEDWINDOW, 100, 100, 400, 300,
                                        nullptr, nullptr, windowClass.hInstance, nullptr);
    CreateWindowExW(0, L"BUTTON", L"Exit", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 224, 33, 75, 25, window,
                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(kExitButton)), windowClass.hInstance,
                    nullptr);
    // In the tray, as a bridge is a moment after its start.
    ShowWindow(window, SW_HIDE);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}
