"""Starts tray_click_probe.exe again and again on a wine desktop with trayer, double-clicks its
icon and tells which starts' icons answered. The desktop's explorer.exe (wine's tray) writes its
X events to a trace, so a deaf start shows where the clicks went.

    python3 tests/win32/tray_click_probe.py build-windows/tests/win32/tray_click_probe.exe [starts] [--shown]

With --shown the probe's window shows and goes to the tray a second later (minimised, then
hidden), a double click brings it back and a close request from another program ends it, as
with the bridge and --exit-running; without, it never shows and a double click ends it.

A deaf start prints the line that made it: a ConfigureNotify that wine applies to the window of
trayer's panel although it came for an X window of its own, giving the panel the 2-pixel width
it had while empty. Wine still receives the ButtonPress events of the icon's X window, but no
mouse message reaches the icon's window procedure, and so none reaches the program.
"""

import os
import re
import subprocess
import sys
import time

import wine_desktop
from wine_desktop import WINE, WineDesktop, eventually

TRACE = os.path.join(os.environ.get("TMPDIR", "/tmp"), "tray-click-probe-explorer.log")


def boot_with_traced_explorer(self):
    """wineboot starts the desktop's explorer.exe, which inherits this trace channel and file."""
    self.prefix = os.path.join(self.tmp, "prefix")
    self.env.update({"WINEPREFIX": self.prefix, "WINEDEBUG": "-all", "WINEARCH": "win64",
                     "WINEDLLOVERRIDES": "mscoree,mshtml="})
    env = dict(self.env, WINEDEBUG="+event,+systray")
    with open(TRACE, "w") as trace:
        subprocess.run([WINE, "wineboot"], env=env, stdin=subprocess.DEVNULL, stdout=trace, stderr=trace,
                       timeout=240, check=True)


def main():
    probe = os.path.abspath(sys.argv[1])
    starts = int(sys.argv[2]) if len(sys.argv) > 2 else 6
    options = sys.argv[3:4]
    wine_desktop.WineDesktop._boot_prefix = boot_with_traced_explorer
    desktop = WineDesktop()
    deaf = 0
    try:
        for start in range(1, starts + 1):
            traced = os.path.getsize(TRACE)
            run = subprocess.Popen([WINE, probe, *options], env=desktop.env, stdout=subprocess.PIPE, text=True)
            icons = eventually(desktop.tray_icons, 60)
            time.sleep(2)
            for _ in range(4):
                x, y, width, height = desktop.geometry(icons[0])
                desktop.click(x + width // 2, y + height // 2, repeat=2)
                if options:
                    answered = eventually(lambda: desktop.visible_window("probe"), 4)
                else:
                    answered = eventually(lambda: run.poll() is not None, 4)
                if answered:
                    break
            if run.poll() is None and options:
                # A close request from another program, as --exit-running ends the bridge.
                subprocess.run([WINE, "taskkill", "/im", os.path.basename(probe)], env=desktop.env,
                               capture_output=True, timeout=120)
            if not eventually(lambda: run.poll() is not None, 30):
                run.kill()
            output = run.communicate(timeout=30)[0]
            with open(TRACE) as trace:
                trace.seek(traced)
                stray = [line.strip() for line in trace if re.search(r"new X rect \d+,\d+,2x\d+", line)]
            print("start %d: %s; callbacks %s" % (start, "answered" if answered else "DEAF",
                                                  re.findall(r"callback (0x\w+)", output)))
            for line in stray:
                print("    " + line)
            deaf += not answered
            eventually(lambda: not desktop.tray_icons(), 30)
    finally:
        desktop.close()
    print("%d of %d starts deaf" % (deaf, starts))


if __name__ == "__main__":
    main()
