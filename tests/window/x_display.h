#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace roomcard::testing {

/// A client connection to an X server for looking at another program's windows, as a window
/// manager or a test robot would. Windows are X window ids.
class XDisplay {
public:
    /// Connects to `name` (":5"); throws when the server does not answer.
    explicit XDisplay(const std::string& name);
    ~XDisplay();

    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;

    /// True when a notification area (an XEmbed tray) runs on the screen.
    bool trayRunning();

    /// The top-level window of process `pid` titled `title`.
    std::optional<unsigned long> topLevelWindow(int pid, const std::string& title);

    /// The window of process `pid` that a tray has embedded (it is not a child of the root).
    std::optional<unsigned long> embeddedWindow(int pid);

    /// True when the window is mapped and all its ancestors are.
    bool viewable(unsigned long window);

    /// The window's centre and its top-left corner in root coordinates.
    std::pair<int, int> centre(unsigned long window);
    std::pair<int, int> origin(unsigned long window);

    /// Asks the window to close, as a window manager's close button does (WM_DELETE_WINDOW).
    void requestClose(unsigned long window);

private:
    std::vector<unsigned long> windowsOf(int pid, bool topLevel);

    void* display_;
};

}  // namespace roomcard::testing
