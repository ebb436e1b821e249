"""The Win32 window of the Windows program under wine: the real .exe on a real X desktop with a
tray, the encoder simulator on COM2 through wine's device mapping, and the registry of the prefix.

Wine is slow to start and to map windows, so every step waits for its condition with a deadline.
"""

import filecmp
import glob
import os
import signal
import socket
import subprocess
import tempfile
import threading
import time
import unittest
import urllib.error
import urllib.request

from wine_desktop import WINE, WineDesktop, eventually, missing_tools

EXE = os.environ.get("ROOMCARD_BRIDGE_EXE", "")
SETUP = os.environ.get("ROOMCARD_SETUP", "")
CONSOLE_EXE = os.environ.get("ROOMCARD_CONSOLE_EXE", "")
# The setup of this tree built as a lower version (scripts/build-older-windows.sh).
OLDER_SETUP = os.environ.get("ROOMCARD_OLDER_SETUP", "")
EARLIER_WINDOW = os.environ.get("ROOMCARD_EARLIER_WINDOW_EXE", "")
VIEW_TESTS = os.environ.get("ROOMCARD_VIEW_TESTS_EXE", "")
HOST_BUILD_DIR = os.environ.get("ROOMCARD_HOST_BUILD_DIR", "")
SIM = os.path.join(HOST_BUILD_DIR, "encoder-sim")
SHOTS = os.environ.get("ROOMCARD_SCREENSHOTS")

# Client coordinates of the controls at 96 dots per inch: the panel is the bottom 82 pixels of the
# 509-pixel client area; the points are the controls' centres.
PANEL_TOP = 509 - 82
WRITE_CARD = (312 + 37, PANEL_TOP + 48 + 12)
EXIT = (224 + 37, PANEL_TOP + 33 + 12)


def port_item(index):
    """The centre of the radio item's circle: 4 columns of 4 under the group's caption."""
    column, row = divmod(index, 4)
    return (24 + 8 + column * 45 + 6, PANEL_TOP + 8 + 13 + row * 12 + 6)


DEFAULT_RECORD = b"000173500000010000000000000000000001010000"


class Simulator:
    """The encoder simulator on a pseudo-terminal, mapped into the prefix as COM<n>.

    The test keeps the terminal side open: when wine closes its descriptor the master side would
    otherwise read EIO and the simulator would lose the line.
    """

    def __init__(self, desktop, folder, com, options=()):
        self.lines = []
        self.proc = subprocess.Popen([SIM, "--ports-dir", folder, "--com", str(com), *options],
                                     stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        os.set_blocking(self.proc.stdout.fileno(), False)
        link = os.path.join(folder, "COM%d" % com)
        if not eventually(lambda: os.path.lexists(link), 10):
            raise AssertionError("the simulator made no port link")
        device = os.path.realpath(link)
        self.terminal = os.open(device, os.O_RDWR | os.O_NOCTTY)
        desktop.link_com_port(com, device)

    def output(self):
        chunk = self.proc.stdout.read()
        if chunk:
            self.lines.extend(chunk.splitlines())
        return self.lines

    def saw(self, needle):
        return any(needle in line for line in self.output())

    def stop(self):
        os.close(self.terminal)
        self.proc.terminate()
        self.proc.wait(timeout=10)
        self.proc.stdout.close()


@unittest.skipIf(missing_tools(), "missing %s (make test-windows installs them)" % missing_tools())
@unittest.skipIf(not os.path.isfile(EXE) or not os.path.isfile(SIM),
                 "needs ROOMCARD_BRIDGE_EXE and the encoder simulator of ROOMCARD_HOST_BUILD_DIR")
class WindowUnderWine(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.desktop = WineDesktop()

    @classmethod
    def tearDownClass(cls):
        cls.desktop.close()

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory(prefix="roomcard-win32-case-")
        self.simulators = []
        self.program = None
        # Every case starts from an empty key, as on a first run.
        subprocess.run([WINE, "reg", "delete", "HKCU\\Form1", "/f"],
                       env=self.desktop.env, capture_output=True, timeout=120)

    def tearDown(self):
        if self.program is not None and self.program.poll() is None:
            self.program.kill()
            self.program.wait(timeout=30)
        for simulator in self.simulators:
            simulator.stop()
        self.tmp.cleanup()

    def simulator(self, com, options=()):
        simulator = Simulator(self.desktop, self.tmp.name, com, options)
        self.simulators.append(simulator)
        return simulator

    def shot(self, name):
        if SHOTS:
            self.desktop.screenshot(os.path.join(SHOTS, "%s-%s.png" % (self._testMethodName, name)))

    # --- steps -------------------------------------------------------------------------------

    def start_and_wait_for_tray(self):
        """Starts the program; returns (its window, its tray icon) once the window has hidden."""
        self.program = self.desktop.start(EXE, self.tmp.name)
        window = eventually(lambda: self.desktop.visible_window("reader"), 120)
        self.assertIsNotNone(window, "the window never appeared")
        shown_at = time.monotonic()
        self.shot("shown")
        hidden = eventually(lambda: self.desktop.visible_window("reader") is None, 60)
        self.assertTrue(hidden, "the window did not hide to the tray")
        # About a second after start; wine maps the window late, so only an upper bound holds.
        self.assertLess(time.monotonic() - shown_at, 30)
        self.assertIsNone(self.program.poll(), "hiding ended the program")
        icons = eventually(self.desktop.tray_icons, 30)
        self.assertTrue(icons, "no icon in the tray")
        return window, icons[0]

    def start_and_show_from_tray(self, button):
        """Starts the program and double-clicks its tray icon until the window shows; returns
        (the window, the icon). Under wine an icon docked just after the program started now and
        then takes no click at all, for as long as it lives; such a start is ended in order with
        --exit-running and made once more, and that icon must answer."""
        _, icon = self.start_and_wait_for_tray()
        window = self.show_from_tray(icon, button, limit=30, required=False)
        if window is None:
            done = subprocess.run([WINE, EXE, "--exit-running"], cwd=self.tmp.name, env=self.desktop.env,
                                  capture_output=True, timeout=180)
            self.assertEqual(done.returncode, 0, done.stderr)
            self.assert_ended_in_order()
            _, icon = self.start_and_wait_for_tray()
            window = self.show_from_tray(icon, button)
        return window, icon

    def show_from_tray(self, icon, button, limit=60, required=True):
        """Double-clicks the tray icon until the window shows (a double click on a shown window
        changes nothing, so a repeat is harmless): a freshly docked icon may still be moving while
        trayer lays out its panel, and wine may not yet take input on it."""
        deadline = time.monotonic() + limit
        window = None
        attempt = 0
        while window is None and time.monotonic() < deadline:
            icons = self.desktop.tray_icons()
            # An icon of a program that has just ended may linger in the panel for a moment: when
            # the expected icon does not answer, the next try goes to another one in the panel.
            if icon in icons and attempt % 2 == 0:
                target = icon
            else:
                target = icons[(attempt // 2) % len(icons)] if icons else None
            attempt += 1
            place = self.desktop.geometry(target) if target is not None else None
            if place is not None:
                x, y, width, height = place
                self.desktop.click(x + width // 2, y + height // 2, button=button, repeat=2)
            window = eventually(lambda: self.desktop.visible_window("reader"), 5)
        if required:
            self.assertIsNotNone(window, "a double click with button %d did not show the window" % button)
        return window

    def exit(self, window):
        self.desktop.click_in(window, *EXIT)
        self.assertTrue(eventually(lambda: self.program.poll() is not None, 60), "Exit did not end the program")
        self.assertEqual(self.program.returncode, 0)
        # The next start must not find this run's icon still docked and take it for its own.
        eventually(lambda: not self.desktop.tray_icons(), 30)

    # --- cases -------------------------------------------------------------------------------

    @unittest.skipIf(not os.path.isfile(VIEW_TESTS), "needs ROOMCARD_VIEW_TESTS_EXE")
    def test_the_views_controls_pass_their_own_tests_on_this_desktop(self):
        result = subprocess.run([WINE, VIEW_TESTS, "--gtest_color=no"], cwd=self.tmp.name, env=self.desktop.env,
                                capture_output=True, timeout=600)
        output = result.stdout.decode("utf-8", "replace")
        self.assertEqual(result.returncode, 0, output[-6000:])
        self.assertIn("[  PASSED  ]", output)

    def test_lives_in_the_tray_close_hides_any_double_click_shows_exit_ends(self):
        window, icon = self.start_and_show_from_tray(button=2)
        self.shot("after-middle-double-click")

        # Alt+F4 asks the window to close: it hides, the program goes on.
        self.desktop._run("xdotool", "windowfocus", "--sync", window)
        self.desktop._run("xdotool", "key", "--window", window, "alt+F4")
        self.assertTrue(eventually(lambda: self.desktop.visible_window("reader") is None, 30),
                        "a close request did not hide the window")
        self.assertIsNone(self.program.poll(), "a close request ended the program")

        window = self.show_from_tray(icon, button=3)
        self.exit(window)
        self.assertTrue(eventually(lambda: not self.desktop.tray_icons(), 30), "the icon stayed in the tray")

    def test_write_card_button_writes_on_com2_and_exit_stores_the_settings(self):
        simulator = self.simulator(2)
        window, _ = self.start_and_show_from_tray(button=1)
        self.desktop.click_in(window, *WRITE_CARD)
        written = eventually(lambda: simulator.saw(b'record "' + DEFAULT_RECORD + b'"'), 60)
        self.shot("after-write")
        self.assertTrue(written, "no write frame with the default record reached COM2: %r" % simulator.output())
        self.exit(window)

        values = self.desktop.reg_query("HKCU\\Form1")
        screen = "(1280x1024)"
        expected_types = {
            "FormVersion": "REG_DWORD", "ShowCmd": "REG_DWORD", "Flags": "REG_DWORD",
            "PixelsPerInch": "REG_DWORD", "MinMaxPos" + screen: "REG_SZ", "MinMaxPos": "REG_SZ",
            "NormPos" + screen: "REG_SZ", "NormPos": "REG_SZ", "edCardType_Text": "REG_SZ",
            "edAreaCode1_Text": "REG_SZ", "edCustNo_Text": "REG_SZ", "rgPort_ItemIndex": "REG_DWORD",
            "aPort_ComNumber": "REG_DWORD", "edAreaCode_Text": "REG_SZ",
        }
        self.assertEqual({name: kind for name, (kind, _) in values.items()}, expected_types)
        expected_data = {
            "FormVersion": "0x0", "ShowCmd": "0x1", "PixelsPerInch": "0x60",
            # The design's place and outer size, 983 by 536.
            "NormPos": "192,138,1175,674", "NormPos" + screen: "192,138,1175,674",
            "edCardType_Text": "1", "edAreaCode1_Text": "735", "edCustNo_Text": "000",
            "rgPort_ItemIndex": "0x1", "aPort_ComNumber": "0x2", "edAreaCode_Text": "735",
        }
        self.assertEqual({name: values[name][1] for name in expected_data}, expected_data)

    def test_a_port_picked_in_the_group_is_stored_and_used_after_a_restart(self):
        simulator = self.simulator(4)
        window, _ = self.start_and_show_from_tray(button=1)
        self.desktop.click_in(window, *port_item(4))
        self.exit(window)
        values = self.desktop.reg_query("HKCU\\Form1")
        self.assertEqual((values["rgPort_ItemIndex"], values["aPort_ComNumber"]),
                         (("REG_DWORD", "0x4"), ("REG_DWORD", "0x4")))

        # The next start restores item 4 and port 4: the write goes to COM4.
        window, _ = self.start_and_show_from_tray(button=1)
        self.desktop.click_in(window, *WRITE_CARD)
        self.assertTrue(eventually(lambda: simulator.saw(b'record "' + DEFAULT_RECORD + b'"'), 60),
                        "the restored port 4 was not used: %r" % simulator.output())
        self.exit(window)

    def assert_ended_in_order(self):
        """The program ended with code 0 and its orderly end wrote the settings."""
        self.assertTrue(eventually(lambda: self.program.poll() is not None, 90), "the window did not end")
        self.assertEqual(self.program.returncode, 0)
        self.assertIn("FormVersion", self.desktop.reg_query("HKCU\\Form1"))
        eventually(lambda: not self.desktop.tray_icons(), 30)

    def test_exit_running_ends_the_window_in_the_tray_as_exit_does(self):
        self.start_and_wait_for_tray()
        self.assertNotIn("FormVersion", self.desktop.reg_query("HKCU\\Form1"))
        done = subprocess.run([WINE, EXE, "--exit-running"], cwd=self.tmp.name, env=self.desktop.env,
                              capture_output=True, timeout=180)
        self.assertEqual(done.returncode, 0, done.stderr)
        # It waits for the Windows process: by its return the orderly end has stored the settings.
        # Wine's loader on this side may go a moment later, so that end is waited for.
        self.assertIn("FormVersion", self.desktop.reg_query("HKCU\\Form1"),
                      "--exit-running returned before the window's orderly end")
        self.assert_ended_in_order()
        # With none running it has nothing to do.
        again = subprocess.run([WINE, EXE, "--exit-running"], cwd=self.tmp.name, env=self.desktop.env,
                               capture_output=True, timeout=180)
        self.assertEqual(again.returncode, 0, again.stderr)

    def icon_pixels(self, icon, settled=1.0):
        """The icon as the panel shows it, once it has held still for `settled` seconds."""
        def steady():
            first = self.desktop.pixels(icon)
            time.sleep(settled)
            return first if first and self.desktop.pixels(icon) == first else None
        return eventually(steady, 30)

    def test_the_tray_icon_marks_a_running_operation_and_a_failed_request_gets_a_balloon(self):
        # Wine's QueryDosDevice knows no COM port that dosdevices links to a terminal, so the
        # bridge under wine takes the encoder for missing: the icon at rest is the marked one.
        self.simulator(2, ("--no-reply", "write"))
        _, icon = self.start_and_wait_for_tray()
        resting = self.icon_pixels(icon)
        self.assertIsNotNone(resting, "the icon never held still")

        # A write the encoder never answers runs for its two seconds under a mark of its own.
        balloons_before = set(self.desktop.explorer_windows())
        answer = []
        writer = threading.Thread(target=lambda: answer.append(self.route_write()))
        writer.start()
        running = eventually(lambda: (lambda seen: seen if seen and seen != resting else None)(
            self.desktop.pixels(icon)), 30, interval=0.05)
        writer.join(60)
        self.assertEqual(answer, [200])
        self.assertIsNotNone(running, "the icon did not change while the write ran")

        # The front-desk software's unanswered write: a balloon from the icon, and the mark.
        self.assertTrue(eventually(lambda: set(self.desktop.explorer_windows()) - balloons_before, 30),
                        "no balloon for the unanswered write")
        self.assertTrue(eventually(lambda: self.icon_pixels(icon) == resting, 60),
                        "the icon did not come back to its mark")
        done = subprocess.run([WINE, EXE, "--exit-running"], cwd=self.tmp.name, env=self.desktop.env,
                              capture_output=True, timeout=180)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assert_ended_in_order()

    @staticmethod
    def route_write():
        """The front-desk software's write of room 0312; the answer's status."""
        try:
            urllib.request.urlopen("http://127.0.0.1:4444/ROOMCARD?ci=2701031400&co=2701041200&roomno=0312"
                                   "&beep=1", timeout=60).close()
            return 200
        except urllib.error.HTTPError as error:
            return error.code

    @unittest.skipIf(not os.path.isfile(SETUP), "needs ROOMCARD_SETUP")
    def test_an_install_over_a_running_window_ends_it_in_order_first(self):
        self.start_and_wait_for_tray()
        # /NOSTART: the window it would start again (tested with the upgrades) would hold under
        # wine the pipes this test reads the installer's output from.
        done = subprocess.run([WINE, SETUP, "/S", "/NOSTART"], cwd=self.tmp.name, env=self.desktop.env,
                              capture_output=True, timeout=300)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assert_ended_in_order()


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def port_4444_open():
    try:
        with socket.create_connection(("127.0.0.1", 4444), timeout=0.2):
            return True
    except OSError:
        return False


@unittest.skipIf(missing_tools(), "missing %s (make test-windows installs them)" % missing_tools())
@unittest.skipIf(not all(os.path.isfile(f) for f in (EXE, CONSOLE_EXE, SETUP, OLDER_SETUP, EARLIER_WINDOW)),
                 "needs the programs, the setup, the older build's setup (scripts/build-older-windows.sh) "
                 "and earlier_bridge_window")
class UpgradeUnderWine(unittest.TestCase):
    """Upgrades over running bridges, on a desktop of their own: the installed programs must all be
    the new ones or all stay the old ones."""

    @classmethod
    def setUpClass(cls):
        cls.desktop = WineDesktop()
        prefix = cls.desktop.prefix
        cls.install_dir = os.path.join(prefix, "drive_c", "Program Files", "RoomCard Bridge")
        cls.installed_window = os.path.join(cls.install_dir, "roomcard-bridge.exe")
        cls.installed_console = os.path.join(cls.install_dir, "roomcard-bridge-console.exe")

    @classmethod
    def tearDownClass(cls):
        cls.desktop.close()

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory(prefix="roomcard-upgrade-")
        self.processes = []

    def tearDown(self):
        # A window the installer started again is none of this test's processes.
        self.run_windows(CONSOLE_EXE, "--exit-running")
        for proc in self.processes:
            if proc.poll() is None:
                proc.kill()
                proc.wait(timeout=30)
        uninstaller = os.path.join(self.install_dir, "uninstall.exe")
        if os.path.isfile(uninstaller):
            self.run_windows(uninstaller, "/S", "/REMOVESETTINGS")
            eventually(lambda: not os.path.exists(self.install_dir), 60)
        self.tmp.cleanup()

    def run_windows(self, *args):
        """Runs a program to its end. Its output goes through files: a window the installer starts
        again holds under wine whatever pipes the installer had."""
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            done = subprocess.run([WINE, *args], cwd=self.tmp.name, env=self.desktop.env, stdout=out, stderr=err,
                                  timeout=300)
            out.seek(0)
            err.seek(0)
            done.stdout, done.stderr = out.read(), err.read()
        return done

    def version(self, console):
        done = self.run_windows(console, "--version")
        self.assertEqual(done.returncode, 0, done.stderr)
        return done.stdout.splitlines()[0].decode()

    def setup_log(self):
        logs = glob.glob(os.path.join(self.desktop.prefix, "drive_c", "users", "*", "Temp",
                                      "RoomCardBridge-setup.log"))
        with open(logs[0], encoding="utf-16", newline="") as log:
            return log.read()

    def start_installed_window(self):
        """The installed window, as the logon starts it, from the moment it lives in the tray."""
        # An icon of a window that has just ended may linger a moment; it is not this one's.
        self.assertTrue(eventually(lambda: not self.desktop.tray_icons(), 60), "an earlier icon stays")
        proc = self.desktop.start(self.installed_window, self.tmp.name, "--work-in-data-folder")
        self.processes.append(proc)
        self.assertTrue(eventually(self.desktop.tray_icons, 120), "no icon in the tray")
        return proc

    def install_older(self):
        done = self.run_windows(OLDER_SETUP, "/S")
        self.assertEqual(done.returncode, 0, done.stderr)
        older = self.version(self.installed_console)
        self.assertNotEqual(older, self.version(CONSOLE_EXE))
        return older

    def test_exit_running_presses_the_exit_button_of_a_window_that_knows_no_request(self):
        mark = os.path.join(self.tmp.name, "earlier-window")
        proc = self.desktop.start(EARLIER_WINDOW, self.tmp.name, "Z:" + mark.replace("/", "\\"))
        self.processes.append(proc)
        # Asked until its window exists; it knows no request, so only its Exit button ends it.
        self.assertTrue(eventually(lambda: self.run_windows(CONSOLE_EXE, "--exit-running").stdout.startswith(
            b"The running bridge has ended."), 120), "--exit-running never ended the earlier window")
        self.assertEqual(proc.wait(timeout=60), 0)
        with open(mark) as ended:
            self.assertEqual(ended.read(), "ended by Exit")

    def test_an_upgrade_over_a_running_older_build_replaces_both_programs_and_starts_the_window_again(self):
        self.install_older()
        old_window = self.start_installed_window()

        done = self.run_windows(SETUP, "/S")
        self.assertEqual(done.returncode, 0, done.stderr)
        # The old window ended in order (its settings written) before its file was replaced.
        self.assertEqual(old_window.wait(timeout=60), 0)
        self.assertIn("FormVersion", self.desktop.reg_query("HKCU\\Form1"))
        self.assertTrue(filecmp.cmp(self.installed_window, EXE, shallow=False), "the window program is the old one")
        self.assertEqual(self.version(self.installed_console), self.version(CONSOLE_EXE))
        self.assertIn("已再次啟動 bridge 視窗。\r\n", self.setup_log())
        # The new window comes back, and ends in order when asked (until it is there, none is).
        self.assertTrue(eventually(lambda: self.run_windows(self.installed_console, "--exit-running").stdout.startswith(
            b"The running bridge has ended."), 120), "the window did not come back")

        # With /NOSTART the ended window stays ended.
        self.start_installed_window()
        done = self.run_windows(SETUP, "/S", "/NOSTART")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertNotIn("已再次啟動", self.setup_log())

    def test_a_file_in_use_replaces_nothing_and_says_why(self):
        older = self.install_older()
        window_before = read_bytes(self.installed_window)
        # A console bridge of a script holds the console program; no window asks it to end.
        holder = subprocess.Popen([WINE, self.installed_console, "--headless"], cwd=self.tmp.name,
                                  env=self.desktop.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.processes.append(holder)
        self.assertTrue(eventually(port_4444_open, 60), "the console bridge does not listen")

        done = self.run_windows(SETUP, "/S")
        # This desk's Windows is a Traditional Chinese one, and so the installer's texts.
        message = ("C:\\Program Files\\RoomCard Bridge\\roomcard-bridge-console.exe 仍被執行中的程式使用"
                   "（例如從命令提示字元或指令碼啟動的 bridge），因此未取代任何檔案。請結束該程式後再執行安裝程式。")
        self.assertEqual(done.returncode, 2, done.stderr)
        self.assertIn(message, done.stderr.decode("cp950"))
        self.assertIn(message + "\r\n", self.setup_log())
        holder.send_signal(signal.SIGINT)
        self.assertEqual(holder.wait(timeout=60), 0)
        self.assertEqual(self.version(self.installed_console), older)
        self.assertEqual(read_bytes(self.installed_window), window_before)


if __name__ == "__main__":
    unittest.main(verbosity=2)
