/*
 * Finds and drives another program's windows over one Xlib connection. The lookups by process walk
 * the window tree from the root, match the process id property, and let the title or the map state
 * narrow the result. Window ids can go stale between two calls, so X errors are swallowed and the
 * lookups go by what the Xlib calls return.
 */
#include "tests/window/x_display.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <functional>
#include <stdexcept>

namespace roomcard::testing {
namespace {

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
    // The handler holds for the whole process, not just this connection. Xlib's default one ends
    // the process on an error such as BadWindow, which a window destroyed between listing and
    // query would raise.
    XSetErrorHandler(ignoreErrors);
}

XDisplay::~XDisplay() {
    XCloseDisplay(asDisplay(display_));
}

bool XDisplay::trayRunning() {
    Display* d = asDisplay(display_);
    const Atom selection = XInternAtom(d, "_NET_SYSTEM_TRAY_S0", False);
    return XGetSelectionOwner(d, selection) != None;
}

// Goes depth first from the root. With `topLevel` it keeps the root's direct children, without it
// the deeper windows, so a window moved into another one's frame counts as not top-level.
std::vector<unsigned long> XDisplay::windowsOf(int pid, bool topLevel) {
    Display* d = asDisplay(display_);
    const Window root = DefaultRootWindow(d);
    const Atom pidAtom = XInternAtom(d, "_NET_WM_PID", False);
    std::vector<unsigned long> found;
    std::function<void(Window, Window)> visit = [&](Window window, Window parent) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(d, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                               &data) == Success &&
            data != nullptr) {
            // Xlib returns 32-bit property items as an array of long, so the id is read as
            // unsigned long even where that has 64 bits.
            const bool ours = count == 1 && static_cast<int>(*reinterpret_cast<unsigned long*>(data)) == pid;
            XFree(data);
            if (ours && (parent == root) == topLevel) {
                found.push_back(window);
            }
        }
        Window rootReturn = 0;
        Window parentReturn = 0;
        Window* children = nullptr;
        unsigned int n = 0;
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
    for (const auto window : windowsOf(pid, true)) {
        char* name = nullptr;
        if (XFetchName(asDisplay(display_), window, &name) != 0 && name != nullptr) {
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
        // The process may own deeper windows that are not on the screen; the first viewable one in
        // tree order wins.
        if (viewable(window)) {
            return window;
        }
    }
    return std::nullopt;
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
    // Translating the window's own 0,0 works at any nesting depth, while the attributes give x and
    // y relative to the parent only.
    XTranslateCoordinates(d, window, DefaultRootWindow(d), 0, 0, &x, &y, &child);
    return {x, y};
}

std::pair<int, int> XDisplay::centre(unsigned long window) {
    XWindowAttributes attributes{};
    XGetWindowAttributes(asDisplay(display_), window, &attributes);
    const auto [x, y] = origin(window);
    // A 24 x 24 icon at 1000,0 gives 1012,12.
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
    // An empty event mask sends the event to the client that created the window. Nothing waits for
    // a reply, so the flush is what pushes the request out of Xlib's buffer.
    XSendEvent(d, window, False, NoEventMask, &event);
    XFlush(d);
}

}  // namespace roomcard::testing
