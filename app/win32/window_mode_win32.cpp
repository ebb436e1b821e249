#include <windows.h>

#include <atomic>
#include <exception>
#include <iostream>
#include <string>

#include "app/form1.h"
#include "app/form_storage.h"
#include "app/hand_over_queue.h"
#include "app/settings_key.h"
#include "app/termination_signals.h"
#include "app/win32/error_message_box.h"
#include "app/win32/form1_window.h"
#include "app/win32/port_selection_dialog.h"
#include "app/win32/private_messages.h"
#include "app/win32/win32_window_placement.h"
#include "app/window_form_load.h"
#include "app/window_mode.h"
#include "encoder/encoder_port.h"

namespace roomcard {
namespace {

/// The message box's owner: the window while it is on the screen, else none, so that a box shown
/// while the window is in the tray still appears.
HWND visibleOrNull(HWND window) {
    return window != nullptr && IsWindowVisible(window) ? window : nullptr;
}

/// The first show command: a program started minimised or maximised (a shortcut's "Run" choice)
/// shows its window that way instead of the stored state.
int startedAs(int stored, HWND window) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    GetStartupInfoW(&startup);
    if ((startup.dwFlags & STARTF_USESHOWWINDOW) == 0) {
        return stored;
    }
    switch (startup.wShowWindow) {
        case SW_SHOWMAXIMIZED:
            return SW_SHOWMAXIMIZED;
        case SW_SHOWMINIMIZED:
        case SW_MINIMIZE:
        case SW_SHOWMINNOACTIVE:
        case SW_FORCEMINIMIZE:
            // Minimised means in the tray: the minimise command goes there once the loop runs.
            PostMessageW(window, WM_SYSCOMMAND, SC_MINIMIZE, 0);
            return SW_SHOWNORMAL;
        default:
            return stored;
    }
}

}  // namespace

int runWindowMode(int, char**, const StartOptions& start) {
    // The signal thread asks the window to end the program as Exit does; until the window exists
    // the request waits in this flag.
    std::atomic<HWND> target{nullptr};
    std::atomic<bool> terminateEarly{false};
    TerminationSignals terminationSignals([&] {
        terminateEarly = true;
        if (const HWND window = target.load()) {
            PostMessageW(window, win32::kTerminate, 0, 0);
        }
    });

    HandOverQueue queue;
    queue.bindToCurrentThread();
    TForm1 form(queue);
    win32::Form1Window window(form);
    try {
        window.create();
    } catch (const std::exception& e) {
        win32::showErrorMessageBox(e.what(), nullptr);
        return 1;
    }
    target = window.hwnd();

    TForm1::Hooks hooks;
    hooks.showError = [&window](const std::string& message) {
        win32::showErrorMessageBox(message, visibleOrNull(window.hwnd()));
    };
    hooks.promptForPort = [&window] {
        return win32::PortSelectionDialog::ask(probeComPorts(), visibleOrNull(window.hwnd()));
    };
    hooks.requestTerminate = [] { PostQuitMessage(0); };
    hooks.rgPortChanged = [&window](int itemIndex) { window.rgPortChanged(itemIndex); };
    form.setHooks(hooks);

    const auto settingsKey = form1SettingsKey();
    try {
        loadFormForWindow(form, *settingsKey, start);
    } catch (const std::exception& e) {
        win32::showErrorMessageBox(e.what(), nullptr);
        return 1;
    }
    win32::Win32WindowPlacement placement(window.hwnd());
    FormStorage storage(form, *settingsKey, &placement);
    window.completeLoading();
    // The stored settings are applied before the window first appears.
    storage.restore();
    window.refreshFromModel();
    window.showFirst(startedAs(placement.firstShowCommand(), window.hwnd()));
    if (terminateEarly) {
        PostMessageW(window.hwnd(), win32::kTerminate, 0, 0);
    }

    // Window thread: the message loop. The keyboard moves between the controls as in a dialog.
    MSG message{};
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (!IsDialogMessageW(window.hwnd(), &message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }

    // The orderly end, after Exit: the window goes first, then the HTTP server and the encoder
    // port, the settings are written from the fields that are still there, and the icon leaves
    // the tray before the process ends.
    ShowWindow(window.hwnd(), SW_HIDE);
    form.end();
    storage.save();
    window.JvTrayIcon1().deactivate();
    target = nullptr;
    return 0;
}

}  // namespace roomcard
