#pragma once

#include <array>
#include <cstdint>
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

    /// True when a window manager has announced itself on the screen (_NET_SUPPORTING_WM_CHECK).
    bool windowManagerRunning();

    /// The top-level window of process `pid` titled `title`.
    std::optional<unsigned long> topLevelWindow(int pid, const std::string& title);

    /// The window of process `pid` that a tray has embedded (it is not a child of the root).
    std::optional<unsigned long> embeddedWindow(int pid);

    /// The client window of process `pid` titled `title`, wherever it stands: a window manager
    /// puts it in a frame of its own, and back under the root when the window is withdrawn.
    std::optional<unsigned long> clientWindow(int pid, const std::string& title);

    /// The top-level windows of process `pid` that are on the screen now.
    std::vector<unsigned long> viewableTopLevelWindows(int pid);

    /// The window's pixels as the screen shows them, row by row, 0xRRGGBB each.
    std::vector<std::uint32_t> pixels(unsigned long window);

    /// True when the window is mapped and all its ancestors are.
    bool viewable(unsigned long window);

    /// The window's centre and its top-left corner in root coordinates.
    std::pair<int, int> centre(unsigned long window);
    std::pair<int, int> origin(unsigned long window);

    /// Asks the window to close, as a window manager's close button does (WM_DELETE_WINDOW).
    void requestClose(unsigned long window);

    /// True when a window manager lists the window among its clients (_NET_CLIENT_LIST): it has a
    /// frame and a taskbar entry.
    bool listed(unsigned long window);

    /// The window's ICCCM state (WM_STATE): 0 withdrawn (or none), 1 normal, 3 iconic.
    long wmState(unsigned long window);

    /// True when the window manager keeps the window maximised both ways (_NET_WM_STATE).
    bool maximised(unsigned long window);

    /// The frame's margins left, right, top and bottom (_NET_FRAME_EXTENTS); nullopt without a frame.
    std::optional<std::array<long, 4>> frameExtents(unsigned long window);

    /// The window's inner width and height.
    std::pair<int, int> size(unsigned long window);

    /// The screen's width and height.
    std::pair<int, int> screenSize();

private:
    /// Windows of process `pid`: children of the root when `topLevel`, others when not, and all of
    /// them when `topLevel` is empty.
    std::vector<unsigned long> windowsOf(int pid, std::optional<bool> topLevel);
    std::optional<unsigned long> titled(const std::vector<unsigned long>& windows, const std::string& title);

    void* display_;
};

}  // namespace roomcard::testing
