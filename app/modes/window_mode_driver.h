#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/command_line/command_line.h"
#include "app/core/bridge.h"
#include "app/form/window_placement.h"
#include "app/tray_state/tray_notices.h"
#include "app/tray_state/tray_picture.h"

namespace roomcard {

/// What a window view (Qt, Win32) does for window mode; the order of the steps is the driver's.
/// Every call comes on the window thread.
class WindowModeView {
public:
    virtual ~WindowModeView() = default;

    /// The message box, owned by the window while it is on the screen, so that a box shown while
    /// the window is in the tray still appears.
    virtual void showError(const std::string& message) = 0;
    /// An error that ends window mode before the window has shown: a box without an owner.
    virtual void showStartError(const std::string& message) = 0;
    /// The "Select Port" dialog; nullopt when cancelled.
    virtual std::optional<std::uint16_t> promptForPort() = 0;
    /// Asks the event loop to end after the current message.
    virtual void requestTerminate() = 0;
    /// The radio group's selection changed in the core; the widget follows.
    virtual void portChoiceChanged(int itemIndex) = 0;
    /// The window's place and state as the stored settings see it.
    virtual WindowPlacement& placement() = 0;
    /// Shows the window and runs the event loop until Exit. `applyStoredSettings` puts the stored
    /// settings into the core; the view calls it before the window first shows and then shows the
    /// core's values in its controls.
    virtual void showAndRun(const std::function<void()>& applyStoredSettings) = 0;
    /// Takes the window off the screen: the first step of the orderly end.
    virtual void hide() = 0;
    /// Takes the icon out of the tray: the last step before the process ends.
    virtual void removeTrayIcon() = 0;
    /// Draws the tray's icon and tooltip (the icon need not be in the tray yet).
    virtual void showTray(const TrayPicture& picture) = 0;
    /// Shows a notification from the tray icon: a balloon, or the desktop's notification.
    virtual void showTrayNotice(const TrayNotice& notice) = 0;
    /// Runs `step` on the window thread every `intervalMs` while the event loop runs.
    virtual void repeatEvery(int intervalMs, std::function<void()> step) = 0;
};

/// The window-mode run of `form`, either view: the form's hooks, the stored settings and the
/// listener before the window shows, the event loop, and the orderly end after Exit (the window
/// goes first, then the HTTP server and the encoder port, the settings are written from the
/// fields that are still there, and the icon leaves the tray). The tray tells the desk's status,
/// looked at every two seconds and as each card operation starts and ends. Returns the exit code: 1 when the
/// listener cannot start, 0 after Exit. Window thread.
int runWindowModeWith(Bridge& bridge, WindowModeView& view, const StartOptions& start);

}  // namespace roomcard
