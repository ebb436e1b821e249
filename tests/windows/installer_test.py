"""The installer under wine: a silent install puts the program in Program Files with a Start menu
entry and a start at logon; the installed program answers /index.html; a silent uninstall takes
it all away again and keeps the settings unless /REMOVESETTINGS asks for them to go."""

import glob
import os
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "e2e"))

import wine_prefix  # noqa: E402
from bridge_harness import LAUNCHER, HTTP_PORT, LineReader, raw_request, wait_for_port  # noqa: E402

SETUP = os.environ["ROOMCARD_SETUP"]
RUN_KEY = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run"
PRODUCT = "RoomCard Bridge"


def drive_c(*parts):
    return os.path.join(os.environ["WINEPREFIX"], "drive_c", *parts)


INSTALL_DIR = drive_c("Program Files", PRODUCT)
PROGRAM = os.path.join(INSTALL_DIR, "roomcard-bridge.exe")
# The console twin, which headless use needs: console events reach only a console program.
CONSOLE_PROGRAM = os.path.join(INSTALL_DIR, "roomcard-bridge-console.exe")


def start_menu_entries():
    return glob.glob(drive_c("users", "*", "AppData", "Roaming", "Microsoft", "Windows", "Start Menu",
                             "Programs", PRODUCT, PRODUCT + ".lnk"))


def logon_entry():
    for name, kind, data in wine_prefix.query_values(RUN_KEY):
        if name == PRODUCT:
            return kind, data
    return None


def wine(*args, timeout=120):
    return subprocess.run([*LAUNCHER, *args], capture_output=True, timeout=timeout)


def wait_until(predicate, what, timeout=60.0):
    deadline = time.monotonic() + timeout
    while not predicate():
        if time.monotonic() > deadline:
            raise AssertionError("still not so after %.0fs: %s" % (timeout, what))
        time.sleep(0.2)


class Installer(unittest.TestCase):
    def install(self):
        done = wine(SETUP, "/S")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertTrue(os.path.isfile(PROGRAM))
        self.assertTrue(os.path.isfile(os.path.join(INSTALL_DIR, "uninstall.exe")))

    def uninstall(self, *options):
        # The uninstaller copies itself out of the folder it removes and returns at once.
        done = wine(os.path.join(INSTALL_DIR, "uninstall.exe"), "/S", *options)
        self.assertEqual(done.returncode, 0, done.stderr)
        wait_until(lambda: not os.path.exists(INSTALL_DIR), "the program folder is removed")

    def test_silent_install_run_and_uninstall(self):
        wine_prefix.delete_key("HKCU\\Form1")
        self.install()
        self.assertEqual(len(start_menu_entries()), 1)
        self.assertEqual(logon_entry(), ("REG_SZ", '"C:\\Program Files\\%s\\roomcard-bridge.exe"' % PRODUCT))

        # The installed program runs and answers; its orderly end writes its settings.
        self.assertTrue(os.path.isfile(PROGRAM))
        proc = subprocess.Popen([*LAUNCHER, CONSOLE_PROGRAM, "--headless"], cwd=drive_c(),
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        LineReader(proc.stdout)
        try:
            wait_for_port(HTTP_PORT, proc, 60)
            reply = raw_request(b"GET /index.html HTTP/1.1\r\n\r\n")
            head, _, body = reply.partition(b"\r\n\r\n")
            self.assertTrue(head.startswith(b"HTTP/1.1 200 OK\r\n"), head)
            self.assertTrue(body.startswith("this is my test string....加中文\r現在時間:".encode("cp950")), body)
            proc.send_signal(2)  # SIGINT: the console's Ctrl+C under wine
            self.assertEqual(proc.wait(timeout=60), 0)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()

        self.uninstall()
        self.assertEqual(start_menu_entries(), [])
        self.assertIsNone(logon_entry())
        self.assertIn("FormVersion", [name for name, _, _ in wine_prefix.query_values("HKCU\\Form1")])

        # Asked to, the uninstaller removes the settings too.
        self.install()
        self.uninstall("/REMOVESETTINGS")
        done = wine("reg", "query", "HKCU\\Form1")
        self.assertNotEqual(done.returncode, 0, done.stdout)


if __name__ == "__main__":
    unittest.main()
