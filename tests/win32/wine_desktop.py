"""A desktop for the Windows program under wine: its own X server (Xvfb), a notification area
that docks icons (trayer), a fresh wine prefix booted on that display, and the mouse (xdotool).

Wine docks a Shell_NotifyIcon icon into the X tray as a small window of its explorer.exe inside
trayer's panel; clicks on that window reach the program's tray callback. A top-level window of
the program is an X window of the size of its client area, so controls are found by their
client coordinates.
"""

import ctypes
import ctypes.util
import os
import shutil
import signal
import subprocess
import tempfile
import time

WINE_DIR = "/usr/lib/wine"
WINE = os.path.join(WINE_DIR, "wine64")
WINESERVER = os.path.join(WINE_DIR, "wineserver64")
TOOLS = (WINE, "Xvfb", "trayer", "xdotool", "xwininfo")


def missing_tools():
    return [tool for tool in TOOLS if shutil.which(tool) is None]


def eventually(condition, timeout, interval=0.1):
    """Polls until condition() gives a true value (returned) or the deadline passes (None)."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            return None
        time.sleep(interval)


_XLIB = None


def _xlib():
    """libX11 through ctypes, for the few calls that read the screen's pixels."""
    global _XLIB
    if _XLIB is None:
        xlib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        xlib.XOpenDisplay.restype = ctypes.c_void_p
        xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        xlib.XDefaultRootWindow.restype = ctypes.c_ulong
        xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        xlib.XGetImage.restype = ctypes.c_void_p
        xlib.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                   ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        xlib.XGetPixel.restype = ctypes.c_ulong
        xlib.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
        xlib.XDestroyImage.argtypes = [ctypes.c_void_p]
        xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
        _XLIB = xlib
    return _XLIB


class WineDesktop:
    def __init__(self):
        self.tmp = tempfile.mkdtemp(prefix="roomcard-win32-")
        self.env = dict(os.environ)
        self._children = []
        try:
            self._start_x()
            self._start_tray()
            self._boot_prefix()
        except BaseException:
            self.close()
            raise

    # --- setup -------------------------------------------------------------------------------

    def _start_x(self):
        read_end, write_end = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24",
                                 "-nolisten", "tcp"], pass_fds=(write_end,),
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        self._children.append(xvfb)
        number = b""
        # Xvfb writes the display number once it accepts clients.
        while not number.endswith(b"\n"):
            chunk = os.read(read_end, 16)
            if not chunk:
                break
            number += chunk
        os.close(read_end)
        if not number.strip():
            raise AssertionError("Xvfb gave no display number")
        self.env["DISPLAY"] = ":" + number.decode().strip()

    def _start_tray(self):
        trayer = subprocess.Popen(["trayer", "--edge", "top", "--align", "right", "--widthtype", "request",
                                   "--height", "32"], env=self.env,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self._children.append(trayer)
        if not eventually(lambda: self._tree_line('"panel": ("panel" "trayer")'), 15):
            raise AssertionError("trayer did not start")

    def _boot_prefix(self):
        self.prefix = os.path.join(self.tmp, "prefix")
        self.env.update({
            "WINEPREFIX": self.prefix,
            "WINEDEBUG": "-all",
            "WINEARCH": "win64",
            "WINEDLLOVERRIDES": "mscoree,mshtml=",
            # The users' Windows is a Traditional Chinese one: code page 950 as the ANSI code page,
            # and fonts that hold the window's Big5 captions.
            "LANG": "zh_TW.UTF-8",
            "LC_ALL": "zh_TW.UTF-8",
        })
        subprocess.run([WINE, "wineboot"], env=self.env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=240, check=True)

    def close(self):
        if hasattr(self, "prefix"):
            subprocess.run([WINESERVER, "-k"], env=self.env, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=30)
        for child in reversed(self._children):
            if child.poll() is None:
                child.send_signal(signal.SIGTERM)
                try:
                    child.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    child.kill()
                    child.wait()
        shutil.rmtree(self.tmp, ignore_errors=True)

    # --- the program -------------------------------------------------------------------------

    def link_com_port(self, number, device):
        """Makes COM<number> of the prefix the given device (a pseudo-terminal)."""
        link = os.path.join(self.prefix, "dosdevices", "com%d" % number)
        if os.path.lexists(link):
            os.unlink(link)
        os.symlink(device, link)

    def start(self, exe, cwd, *args):
        proc = subprocess.Popen([WINE, exe, *args], cwd=cwd, env=self.env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self._children.append(proc)
        return proc

    def reg_query(self, key):
        """`reg query` of a key: {value name: (type, data text)}."""
        out = subprocess.run([WINE, "reg", "query", key], env=self.env, capture_output=True,
                             timeout=120).stdout.decode("utf-8", "replace")
        values = {}
        for line in out.splitlines():
            parts = line.strip().split(None, 2)
            if len(parts) >= 2 and parts[1].startswith("REG_"):
                values[parts[0]] = (parts[1], parts[2] if len(parts) > 2 else "")
        return values

    # --- the screen --------------------------------------------------------------------------

    def _run(self, *args):
        return subprocess.run(list(args), env=self.env, capture_output=True, timeout=30)

    def _tree_line(self, needle):
        tree = self._run("xwininfo", "-root", "-tree").stdout.decode("utf-8", "replace")
        return next((line for line in tree.splitlines() if needle in line), None)

    def visible_window(self, name):
        """The id of a mapped top-level window with exactly this name, or None."""
        out = self._run("xdotool", "search", "--onlyvisible", "--name", "^%s$" % name).stdout.split()
        return out[0].decode() if out else None

    def geometry(self, window):
        """(x, y, width, height) of an X window on the screen; None when it is gone."""
        out = self._run("xdotool", "getwindowgeometry", "--shell", window).stdout.decode()
        fields = dict(line.split("=", 1) for line in out.split() if "=" in line)
        if not all(name in fields for name in ("X", "Y", "WIDTH", "HEIGHT")):
            return None
        return int(fields["X"]), int(fields["Y"]), int(fields["WIDTH"]), int(fields["HEIGHT"])

    def tray_icons(self):
        """The ids of the windows docked in trayer's panel."""
        tree = self._run("xwininfo", "-root", "-tree").stdout.decode("utf-8", "replace").splitlines()
        icons = []
        inside = False
        for line in tree:
            if '"panel": ("panel" "trayer")' in line:
                inside = True
                continue
            if inside and "explorer.exe" in line:
                icons.append(line.split()[0])
            elif inside and '"trayer"' in line:
                break
        return icons

    def click(self, x, y, button=1, repeat=1):
        self._run("xdotool", "mousemove", str(x), str(y), "click", "--repeat", str(repeat), "--delay", "80",
                  str(button))

    def click_in(self, window, x, y, button=1, repeat=1):
        left, top, _, _ = self.geometry(window) or (0, 0, 0, 0)
        self.click(left + x, top + y, button, repeat)

    def pixels(self, window):
        """The pixels the screen shows where `window` is, row by row (0xRRGGBB each); None when
        the window is gone. Read from the root, so the tray's background is part of it."""
        place = self.geometry(window)
        if place is None:
            return None
        x, y, width, height = place
        xlib = _xlib()
        display = xlib.XOpenDisplay(self.env["DISPLAY"].encode())
        if not display:
            return None
        try:
            image = xlib.XGetImage(display, xlib.XDefaultRootWindow(display), x, y, width, height,
                                   ctypes.c_ulong(0xFFFFFFFF), 2)  # AllPlanes, ZPixmap
            if not image:
                return None
            values = tuple(xlib.XGetPixel(image, column, row) & 0xFFFFFF
                           for row in range(height) for column in range(width))
            xlib.XDestroyImage(image)
            return values
        finally:
            xlib.XCloseDisplay(display)

    def explorer_windows(self):
        """The ids of wine's explorer.exe windows mapped outside trayer's panel: balloons and
        tooltips of the tray."""
        out = self._run("xwininfo", "-root", "-children").stdout.decode("utf-8", "replace").splitlines()
        shown = []
        for line in out:
            if "explorer.exe" in line and line.strip().startswith("0x"):
                window = line.split()[0]
                state = self._run("xwininfo", "-id", window).stdout.decode("utf-8", "replace")
                if "Map State: IsViewable" in state:
                    shown.append(window)
        return shown

    def screenshot(self, path):
        """For a person to look at while debugging; never compared."""
        self._run("import", "-window", "root", path)
