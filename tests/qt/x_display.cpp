/*
 * Finds another process's X windows, reads their state, properties and pixels, and asks them to
 * close, all over one Xlib connection opened in the constructor and closed in the destructor.
 * Searches by process start in windowsOf, which walks the window tree by _NET_WM_PID; its callers
 * narrow the list by title or by viewability. Questions to the window manager go through
 * longProperty, where a missing property is an empty list. X errors are swallowed, so a window
 * that has gone shows up only in return values and zeroed results.
 */
#include "tests/qt/x_display.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <functional>
#include <stdexcept>

namespace roomcard::testing {
namespace {

// The class holds the connection as void*, so its header needs no Xlib include and macros such as
// None and Success stay out of the files that use it.
Display* asDisplay(void* d) {
    return static_cast<Display*>(d);
}

/// Windows come and go while they are looked at; an error about one that just went is no fault.
int ignoreErrors(Display*, XErrorEvent*) {
    return 0;
}

}  // namespace

XDisplay::XDisplay(const std::string& name) : display_(XOpenDisplay(name.c_str())) {
    if (display_ == nullptr) {
        throw std::runtime_error("cannot open display " + name);
    }
    // The handler holds for the whole process, not for this connection alone, and stays after the
    // destructor. Xlib's default handler would end the program on the first BadWindow.
    XSetErrorHandler(ignoreErrors);
}

XDisplay::~XDisplay() {
    XCloseDisplay(asDisplay(display_));
}

bool XDisplay::trayRunning() {
    Display* d = asDisplay(display_);
    const Atom selection = XInternAtom(d, "_NET_SYSTEM_TRAY_S0", False);
    // The tray of screen 0 (the S0 in the name) owns this selection for as long as it runs;
    // without an owner the answer is None.
    return XGetSelectionOwner(d, selection) != None;
}

std::vector<unsigned long> XDisplay::windowsOf(int pid, std::optional<bool> topLevel) {
    Display* d = asDisplay(display_);
    const Window root = DefaultRootWindow(d);
    const Atom pidAtom = XInternAtom(d, "_NET_WM_PID", False);
    std::vector<unsigned long> found;
    // A std::function, because the lambda calls itself to go down the tree; each window is visited
    // before its children.
    std::function<void(Window, Window)> visit = [&](Window window, Window parent) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        // Reads one item and only of type CARDINAL. A window without the property still gives
        // Success, so count has to be checked as well.
        if (XGetWindowProperty(d, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                               &data) == Success &&
            data != nullptr) {
            // Xlib hands out 32-bit items as unsigned longs, 8 bytes each on 64-bit Linux, so the
            // data must be read through that type.
            const bool ours = count == 1 && static_cast<int>(*reinterpret_cast<unsigned long*>(data)) == pid;
            XFree(data);
            // With topLevel empty every window of the process passes. With true the parent must be
            // the root; with false it must not be, as for an icon inside a tray: (parent == root)
            // is false, which equals the wanted false.
            if (ours && (!topLevel || (parent == root) == *topLevel)) {
                found.push_back(window);
            }
        }
        Window rootReturn = 0;
        Window parentReturn = 0;
        Window* children = nullptr;
        unsigned int n = 0;
        // Returns 0 when the window went away meanwhile; its subtree is then skipped and the walk
        // goes on.
        if (XQueryTree(d, window, &rootReturn, &parentReturn, &children, &n) != 0) {
            for (unsigned int i = 0; i < n; ++i) {
                visit(children[i], window);
            }
            if (children != nullptr) {
                XFree(children);
            }
        }
    };
    visit(root, None);
    return found;
}

std::optional<unsigned long> XDisplay::topLevelWindow(int pid, const std::string& title) {
    return titled(windowsOf(pid, true), title);
}

std::optional<unsigned long> XDisplay::clientWindow(int pid, const std::string& title) {
    return titled(windowsOf(pid, std::nullopt), title);
}

std::optional<unsigned long> XDisplay::titled(const std::vector<unsigned long>& windows,
                                              const std::string& title) {
    for (const auto window : windows) {
        char* name = nullptr;
        if (XFetchName(asDisplay(display_), window, &name) != 0 && name != nullptr) {
            // Compared before XFree, since name points into the memory being freed. The first
            // match in the order of the walk wins.
            const bool match = title == name;
            XFree(name);
            if (match) {
                return window;
            }
        }
    }
    return std::nullopt;
}

std::optional<unsigned long> XDisplay::embeddedWindow(int pid) {
    for (const auto window : windowsOf(pid, false)) {
        if (viewable(window)) {
            return window;
        }
    }
    return std::nullopt;
}

std::vector<unsigned long> XDisplay::viewableTopLevelWindows(int pid) {
    std::vector<unsigned long> shown;
    for (const auto window : windowsOf(pid, true)) {
        if (viewable(window)) {
            shown.push_back(window);
        }
    }
    return shown;
}

std::vector<std::uint32_t> XDisplay::pixels(unsigned long window) {
    Display* d = asDisplay(display_);
    XWindowAttributes attributes{};
    // A window that is gone or not viewable gives an empty vector.
    if (XGetWindowAttributes(d, window, &attributes) == 0 || attributes.map_state != IsViewable) {
        return {};
    }
    // From the root, so that what is read is what the screen shows, the tray's background and all.
    int x = 0;
    int y = 0;
    Window child = 0;
    XTranslateCoordinates(d, window, DefaultRootWindow(d), 0, 0, &x, &y, &child);
    // The server refuses a rectangle that reaches beyond the screen. The error is ignored, the
    // image is null, and the caller gets an empty vector.
    XImage* image = XGetImage(d, DefaultRootWindow(d), x, y, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (image == nullptr) {
        return {};
    }
    std::vector<std::uint32_t> values;
    values.reserve(static_cast<std::size_t>(attributes.width) * static_cast<std::size_t>(attributes.height));
    for (int row = 0; row < attributes.height; ++row) {
        for (int column = 0; column < attributes.width; ++column) {
            // Only the low 24 bits are kept, so a filled top byte does not matter: 0xFF336699
            // becomes 0x336699.
            values.push_back(static_cast<std::uint32_t>(XGetPixel(image, column, row) & 0xFFFFFF));
        }
    }
    XDestroyImage(image);
    return values;
}

bool XDisplay::viewable(unsigned long window) {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(asDisplay(display_), window, &attributes) != 0 &&
           attributes.map_state == IsViewable;
}

std::pair<int, int> XDisplay::origin(unsigned long window) {
    Display* d = asDisplay(display_);
    int x = 0;
    int y = 0;
    Window child = 0;
    // For a window that has gone x and y stay 0, so the result is {0, 0}.
    XTranslateCoordinates(d, window, DefaultRootWindow(d), 0, 0, &x, &y, &child);
    return {x, y};
}

std::pair<int, int> XDisplay::centre(unsigned long window) {
    XWindowAttributes attributes{};
    XGetWindowAttributes(asDisplay(display_), window, &attributes);
    const auto [x, y] = origin(window);
    // Integer halves: origin (100, 50) and size 301 x 200 give (250, 150).
    return {x + attributes.width / 2, y + attributes.height / 2};
}

void XDisplay::requestClose(unsigned long window) {
    Display* d = asDisplay(display_);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With no event mask the message goes to the client that created the window.
    XSendEvent(d, window, False, NoEventMask, &event);
    // Without the flush the message could sit in Xlib's buffer until a later call. The window
    // closes in its own time, so callers have to wait for it.
    XFlush(d);
}

namespace {

/// The 32-bit items of a property (CARDINAL, WINDOW, ATOM and WM_STATE alike); empty when missing.
std::vector<unsigned long> longProperty(Display* d, Window window, const char* name) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> items;
    // Reads at most 4096 items of whatever type the property has.
    if (XGetWindowProperty(d, window, XInternAtom(d, name, False), 0, 4096, False, AnyPropertyType, &type,
                           &format, &count, &after, &data) == Success &&
        data != nullptr) {
        // Only format 32 is laid out as unsigned longs; other formats yield an empty list.
        if (format == 32) {
            const auto* longs = reinterpret_cast<unsigned long*>(data);
            items.assign(longs, longs + count);
        }
        XFree(data);
    }
    return items;
}

}  // namespace

bool XDisplay::windowManagerRunning() {
    Display* d = asDisplay(display_);
    return !longProperty(d, DefaultRootWindow(d), "_NET_SUPPORTING_WM_CHECK").empty();
}

bool XDisplay::listed(unsigned long window) {
    Display* d = asDisplay(display_);
    const auto clients = longProperty(d, DefaultRootWindow(d), "_NET_CLIENT_LIST");
    return std::find(clients.begin(), clients.end(), window) != clients.end();
}

long XDisplay::wmState(unsigned long window) {
    const auto state = longProperty(asDisplay(display_), window, "WM_STATE");
    return state.empty() ? 0 : static_cast<long>(state.front());
}

bool XDisplay::maximised(unsigned long window) {
    Display* d = asDisplay(display_);
    const auto states = longProperty(d, window, "_NET_WM_STATE");
    const auto has = [&](const char* name) {
        // The property holds atoms, which are numbers given by the server, so names are interned
        // before comparing. A window maximised in one direction only does not count.
        return std::find(states.begin(), states.end(), XInternAtom(d, name, False)) != states.end();
    };
    return has("_NET_WM_STATE_MAXIMIZED_VERT") && has("_NET_WM_STATE_MAXIMIZED_HORZ");
}

std::optional<std::array<long, 4>> XDisplay::frameExtents(unsigned long window) {
    const auto extents = longProperty(asDisplay(display_), window, "_NET_FRAME_EXTENTS");
    if (extents.size() != 4) {
        return std::nullopt;
    }
    return std::array<long, 4>{static_cast<long>(extents[0]), static_cast<long>(extents[1]),
                               static_cast<long>(extents[2]), static_cast<long>(extents[3])};
}

std::pair<int, int> XDisplay::size(unsigned long window) {
    XWindowAttributes attributes{};
    XGetWindowAttributes(asDisplay(display_), window, &attributes);
    return {attributes.width, attributes.height};
}

std::pair<int, int> XDisplay::screenSize() {
    Display* d = asDisplay(display_);
    // These are the sizes Xlib keeps from the opening of the connection; reading them makes no
    // request to the server.
    return {DisplayWidth(d, DefaultScreen(d)), DisplayHeight(d, DefaultScreen(d))};
}

}  // namespace roomcard::testing
