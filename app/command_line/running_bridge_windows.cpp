#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <iostream>
#include <string_view>
#include <vector>

#include "app/command_line/running_bridge.h"
#include "app/form/window_names.h"

namespace roomcard {
namespace {

struct Found {
    UINT message;
    std::vector<HWND> windows;
};

/// The "Exit" button among a window's controls, or null.
BOOL CALLBACK findExitButton(HWND control, LPARAM context) {
    wchar_t kind[16] = {};
    wchar_t caption[8] = {};
    // A Win32 "Button", or the "TButton" of the program's earlier builds.
    const int length = GetClassNameW(control, kind, 16);
    if (length >= 6 && _wcsicmp(kind + length - 6, L"button") == 0 &&
        GetWindowTextW(control, caption, 8) > 0 && std::wstring_view(caption) == L"Exit") {
        *reinterpret_cast<HWND*>(context) = control;
        return FALSE;
    }
    return TRUE;
}

/// Presses the window's Exit button, as an operator's click does; false when it has none. A
/// close request would not do: the window only hides.
bool pressExit(HWND window) {
    HWND button = nullptr;
    EnumChildWindows(window, &findExitButton, reinterpret_cast<LPARAM>(&button));
    if (button == nullptr) {
        return false;
    }
    // The click's notification, as the button sends it to its parent: unlike BM_CLICK it needs
    // no mouse capture, which a hidden window in the tray may not get.
    const auto id = static_cast<WORD>(GetDlgCtrlID(button));
    return PostMessageW(GetParent(button), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                        reinterpret_cast<LPARAM>(button)) != 0;
}

BOOL CALLBACK collect(HWND window, LPARAM context) {
    wchar_t name[16] = {};
    if (GetClassNameW(window, name, 16) > 0 && std::wstring_view(name) == kWindowClassName) {
        reinterpret_cast<Found*>(context)->windows.push_back(window);
    }
    return TRUE;
}

int exitRunningBridge() {
    Found found{RegisterWindowMessageW(kExitRunningMessageName), {}};
    // Hidden windows too: a bridge in the tray has its window hidden.
    EnumWindows(&collect, reinterpret_cast<LPARAM>(&found));
    std::vector<HANDLE> processes;
    for (const HWND window : found.windows) {
        // Taken before the window is asked: a process that ends at once is still seen to end.
        DWORD processId = 0;
        GetWindowThreadProcessId(window, &processId);
        const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, processId);
        if (process == nullptr) {
            continue;
        }
        DWORD_PTR answer = 0;
        // A bridge that knows the request answers it; an earlier one, which does not, is known
        // by its caption too and ends through its Exit button. Another program's window of the
        // same class is left alone.
        bool ending =
            SendMessageTimeoutW(window, found.message, 0, 0, SMTO_ABORTIFHUNG, 10000, &answer) != 0 &&
            answer == static_cast<DWORD_PTR>(kExitRunningAnswer);
        if (!ending) {
            wchar_t caption[16] = {};
            ending = GetWindowTextW(window, caption, 16) > 0 &&
                     std::wstring_view(caption) == kWindowCaptionWide && pressExit(window);
        }
        if (ending) {
            processes.push_back(process);
        } else {
            CloseHandle(process);
        }
    }
    // The orderly end finishes a card being written and stores the settings; it may take a while.
    int exitCode = 0;
    for (const HANDLE process : processes) {
        if (WaitForSingleObject(process, 60000) != WAIT_OBJECT_0) {
            std::cerr << "roomcard-bridge: the running bridge has not ended within a minute\n";
            exitCode = 1;
        }
        CloseHandle(process);
    }
    if (exitCode == 0) {
        std::cout << (processes.empty() ? "No bridge window is running.\n"
                                        : "The running bridge has ended.\n");
    }
    return exitCode;
}

}  // namespace

void addExitRunningOption(CommandLine& commandLine) {
    commandLine.add({"--exit-running", "",
                     "end the user's running bridge windows in order, as their Exit does (an earlier\n"
                     "build's through its Exit button), and wait for them (the installer's step\n"
                     "before an upgrade)",
                     nullptr, &exitRunningBridge});
}

}  // namespace roomcard
