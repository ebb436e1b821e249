#pragma once

#include <cstdint>

namespace roomcard {

/// A window's placement as the window system keeps it: show state, flags, the positions it takes
/// when minimised and maximised, and its normal rectangle (outer frame, screen pixels).
struct WindowPlacementRecord {
    /// Show command: 0 hidden, 1 normal, 2 minimised, 3 maximised.
    int showCmd = 1;
    std::uint32_t flags = 0;
    int minX = -1;
    int minY = -1;
    int maxX = -1;
    int maxY = -1;
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    bool operator==(const WindowPlacementRecord&) const = default;
};

/// How the stored show command shows the window.
enum class StoredShowState { Normal, Minimised, Maximised };

/// The main window as the stored settings see it; each window view (Qt, Win32) implements it.
/// Window thread only.
class WindowPlacement {
public:
    virtual ~WindowPlacement() = default;

    /// The current placement. A window hidden to the tray reports the state it comes back in (normal
    /// or maximised) and the normal rectangle it had on the screen.
    virtual WindowPlacementRecord current() const = 0;

    /// Gives the window this normal rectangle without showing it; the window stays where it is put.
    virtual void apply(const WindowPlacementRecord& placement) = 0;

    /// Normal or maximised at the first show; minimised hides the window to the tray as soon as the
    /// event loop runs.
    virtual void setShowState(StoredShowState state) = 0;

    /// The screen's logical pixels per inch.
    virtual int pixelsPerInch() const = 0;

    /// The primary screen's width and height in pixels.
    virtual int screenWidth() const = 0;
    virtual int screenHeight() const = 0;
};

}  // namespace roomcard
