#include <windows.h>

#include <atomic>
#include <exception>
#include <functional>
#include <optional>
#include <string>

#include "app/core/bridge.h"
#include "app/form/hand_over_queue.h"
#include "app/modes/termination_signals.h"
#include "app/modes/window_mode.h"
#include "app/modes/window_mode_driver.h"
#include "app/win32/bridge_window.h"
#include "app/win32/error_message_box.h"
#include "app/win32/port_selection_dialog.h"
#include "app/win32/private_messages.h"
#include "app/win32/win32_window_placement.h"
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

/// The Win32 view's part of window mode.
class Win32WindowModeView final : public WindowModeView {
public:
    Win32WindowModeView(win32::BridgeWindow& window, const std::atomic<bool>& terminateEarly)
        : window_(window), terminateEarly_(terminateEarly) {}
    ~Win32WindowModeView() override {
        if (current == this) {
            KillTimer(window_.hwnd(), kRepeatTimer);
            current = nullptr;
        }
    }

    void showError(const std::string& message) override {
        win32::showErrorMessageBox(message, visibleOrNull(window_.hwnd()));
    }
    void showStartError(const std::string& message) override { win32::showErrorMessageBox(message, nullptr); }
    std::optional<std::uint16_t> promptForPort() override {
        return win32::PortSelectionDialog::ask(probeComPorts(), visibleOrNull(window_.hwnd()));
    }
    void requestTerminate() override { PostQuitMessage(0); }
    void portChoiceChanged(int itemIndex) override { window_.portChoiceChanged(itemIndex); }
    WindowPlacement& placement() override { return placement_; }
    void showAndRun(const std::function<void()>& applyStoredSettings) override {
        window_.completeLoading();
        // The stored settings are applied before the window first appears.
        applyStoredSettings();
        window_.refreshFromModel();
        window_.showFirst(startedAs(placement_.firstShowCommand(), window_.hwnd()));
        if (terminateEarly_) {
            PostMessageW(window_.hwnd(), win32::kTerminate, 0, 0);
        }
        // Window thread: the message loop. The keyboard moves between the controls as in a dialog.
        MSG message{};
        while (GetMessageW(&message, nullptr, 0, 0) > 0) {
            if (!IsDialogMessageW(window_.hwnd(), &message)) {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
        }
    }
    void hide() override { ShowWindow(window_.hwnd(), SW_HIDE); }
    void removeTrayIcon() override { window_.trayIcon().deactivate(); }
    void showTray(const TrayPicture& picture) override { window_.trayIcon().showPicture(picture); }
    void showTrayNotice(const TrayNotice& notice) override { window_.trayIcon().showNotice(notice); }
    void repeatEvery(int intervalMs, std::function<void()> step) override {
        repeated_ = std::move(step);
        // The timer's message goes straight to its procedure; the view is the one there is.
        current = this;
        SetTimer(window_.hwnd(), kRepeatTimer, static_cast<UINT>(intervalMs), &repeatTimerFired);
    }

private:
    static constexpr UINT_PTR kRepeatTimer = 0x5452;  // the window's own timers count from 1
    static inline Win32WindowModeView* current = nullptr;
    static void CALLBACK repeatTimerFired(HWND, UINT, UINT_PTR, DWORD) {
        if (current != nullptr && current->repeated_) {
            current->repeated_();
        }
    }

    win32::BridgeWindow& window_;
    const std::atomic<bool>& terminateEarly_;
    std::function<void()> repeated_;
    win32::Win32WindowPlacement placement_{window_.hwnd()};
};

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
    Bridge bridge(queue);
    win32::BridgeWindow window(bridge);
    try {
        window.create();
    } catch (const std::exception& e) {
        win32::showErrorMessageBox(e.what(), nullptr);
        return 1;
    }
    target = window.hwnd();

    Win32WindowModeView view(window, terminateEarly);
    const int exitCode = runWindowModeWith(bridge, view, start);
    target = nullptr;
    return exitCode;
}

}  // namespace roomcard
