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
        DWORD_PTR answer = 0;
        // Another program's window of the same class ignores the message and answers 0.
        if (SendMessageTimeoutW(window, found.message, 0, 0, SMTO_ABORTIFHUNG, 10000, &answer) == 0 ||
            answer != static_cast<DWORD_PTR>(kExitRunningAnswer)) {
            continue;
        }
        DWORD processId = 0;
        GetWindowThreadProcessId(window, &processId);
        if (const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, processId)) {
            processes.push_back(process);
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
                     "end the user's running bridge window in order, as its Exit does, and wait\n"
                     "for it (the installer's step before an upgrade)",
                     nullptr, &exitRunningBridge});
}

}  // namespace roomcard
