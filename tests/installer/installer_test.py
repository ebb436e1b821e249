"""The installer under wine: a silent install puts the program in Program Files with a Start menu
entry and a start at logon; the installed program answers /index.html; a silent uninstall takes
it all away again and keeps the settings unless /REMOVESETTINGS asks for them to go."""

import contextlib
import glob
import os
import shutil
import socket
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "e2e"))

import wine_prefix  # noqa: E402
from bridge_harness import LAUNCHER, HTTP_PORT, LineReader, raw_request, wait_for_port  # noqa: E402

SETUP = os.environ["ROOMCARD_SETUP"]
RUN_KEY = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run"
ALL_USERS_KEY = "HKLM\\Software\\RoomCard Bridge Defaults"
PRODUCT = "RoomCard Bridge"
MACHINE_KEY = "HKLM\\Software\\RoomCard Bridge"
SERVICE_KEY = "HKLM\\System\\CurrentControlSet\\Services\\RoomCardBridge"
UNINSTALL_KEY = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\RoomCardBridge"


def drive_c(*parts):
    return os.path.join(os.environ["WINEPREFIX"], "drive_c", *parts)


INSTALL_DIR = drive_c("Program Files", PRODUCT)
PROGRAM = os.path.join(INSTALL_DIR, "roomcard-bridge.exe")
# The console twin, which headless use needs: console events reach only a console program.
CONSOLE_PROGRAM = os.path.join(INSTALL_DIR, "roomcard-bridge-console.exe")


def setup_log():
    """%TEMP%\\RoomCardBridge-setup.log of the prefix's one user, where wine has its temporary folder."""
    logs = glob.glob(drive_c("users", "*", "Temp", "RoomCardBridge-setup.log")) + \
        glob.glob(drive_c("users", "*", "AppData", "Local", "Temp", "RoomCardBridge-setup.log"))
    if not logs:
        return ""
    with open(logs[0], encoding="utf-16", newline="") as log:
        return log.read()


def windows_path(path):
    """The prefix's C: path of `path`, below drive_c."""
    return "C:" + os.path.relpath(path, drive_c()).replace("/", "\\").join(["\\", ""])


def start_menu_entries():
    return glob.glob(drive_c("users", "*", "AppData", "Roaming", "Microsoft", "Windows", "Start Menu",
                             "Programs", PRODUCT, PRODUCT + ".lnk"))


def logon_entry():
    for name, kind, data in wine_prefix.query_values(RUN_KEY):
        if name == PRODUCT:
            return kind, data
    return None


def port_open():
    try:
        with socket.create_connection(("127.0.0.1", HTTP_PORT), timeout=0.2):
            return True
    except OSError:
        return False


def wine(*args, timeout=120, locale=None):
    """Runs a program of the prefix; `locale` is the Unix one wine takes its display language from."""
    env = None
    if locale:
        env = dict(os.environ, LANG=locale, LC_ALL=locale)
    return subprocess.run([*LAUNCHER, *args], capture_output=True, timeout=timeout, env=env)


def setup(*options):
    """The installer with English texts, whatever the language of the machine running the tests."""
    return wine(SETUP, *options, locale="en_US.UTF-8")


def wait_until(predicate, what, timeout=60.0):
    deadline = time.monotonic() + timeout
    while not predicate():
        if time.monotonic() > deadline:
            raise AssertionError("still not so after %.0fs: %s" % (timeout, what))
        time.sleep(0.2)


class Installer(unittest.TestCase):
    def install(self, *options):
        done = setup("/S", *options)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertTrue(os.path.isfile(PROGRAM))
        self.assertTrue(os.path.isfile(os.path.join(INSTALL_DIR, "uninstall.exe")))

    def uninstall(self, *options):
        # The uninstaller copies itself out of the folder it removes and returns at once.
        done = wine(os.path.join(INSTALL_DIR, "uninstall.exe"), "/S", *options, locale="en_US.UTF-8")
        self.assertEqual(done.returncode, 0, done.stderr)
        wait_until(lambda: not os.path.exists(INSTALL_DIR), "the program folder is removed")

    @contextlib.contextmanager
    def installed_program_running(self):
        """The installed console program, headless, from the moment it listens. The block's end
        is a Ctrl+C, which must end the program in order, and so have it write its settings."""
        proc = subprocess.Popen([*LAUNCHER, CONSOLE_PROGRAM, "--headless"], cwd=drive_c(),
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        LineReader(proc.stdout)
        try:
            wait_for_port(HTTP_PORT, proc, 60)
            yield proc
            proc.send_signal(2)  # SIGINT: the console's Ctrl+C under wine
            self.assertEqual(proc.wait(timeout=60), 0)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()

    def test_silent_install_run_and_uninstall(self):
        wine_prefix.delete_key("HKCU\\Form1")
        self.install()
        self.assertEqual(len(start_menu_entries()), 1)
        # The logon start and the Start menu entry work in the user's data folder.
        self.assertEqual(logon_entry(), ("REG_SZ", '"C:\\Program Files\\%s\\roomcard-bridge.exe" --work-in-data-folder'
                                         % PRODUCT))

        # The installed program runs and answers; its orderly end writes its settings.
        self.assertTrue(os.path.isfile(PROGRAM))
        with self.installed_program_running():
            reply = raw_request(b"GET /index.html HTTP/1.1\r\n\r\n")
            head, _, body = reply.partition(b"\r\n\r\n")
            self.assertTrue(head.startswith(b"HTTP/1.1 200 OK\r\n"), head)
            self.assertTrue(body.startswith("this is my test string....加中文\r現在時間:".encode("cp950")), body)

        self.uninstall()
        self.assertEqual(start_menu_entries(), [])
        self.assertIsNone(logon_entry())
        self.assertIn("FormVersion", [name for name, _, _ in wine_prefix.query_values("HKCU\\Form1")])

        # Asked to, the uninstaller removes the settings too.
        self.install()
        self.uninstall("/REMOVESETTINGS")
        done = wine("reg", "query", "HKCU\\Form1")
        self.assertNotEqual(done.returncode, 0, done.stdout)

    def test_an_upgrade_keeps_the_settings(self):
        wine_prefix.delete_key("HKCU\\Form1")
        self.install()
        stored = wine(CONSOLE_PROGRAM, "--show-access", "--com", "5")
        self.assertEqual(stored.returncode, 0, stored.stderr)
        self.assertIn(("aPort_ComNumber", "REG_DWORD", "0x5"), wine_prefix.query_values("HKCU\\Form1"))
        self.install()
        self.assertIn(("aPort_ComNumber", "REG_DWORD", "0x5"), wine_prefix.query_values("HKCU\\Form1"))
        self.uninstall("/REMOVESETTINGS")

    def test_a_silent_install_stores_port_listen_address_and_allowed_clients(self):
        wine_prefix.delete_key("HKCU\\Form1")
        self.install("/COM=3", "/LISTEN=127.0.0.1", "/ALLOW=127.0.0.1,192.168.10.0/24")
        stored = {name: (kind, data) for name, kind, data in wine_prefix.query_values("HKCU\\Form1")}
        self.assertEqual(stored["aPort_ComNumber"], ("REG_DWORD", "0x3"))
        self.assertEqual(stored["IdHTTPServer1_ListenAddress"], ("REG_SZ", "127.0.0.1"))
        self.assertEqual(stored["IdHTTPServer1_AllowedClients"], ("REG_SZ", "127.0.0.1 192.168.10.0/24"))
        self.uninstall("/REMOVESETTINGS")

    def test_wrong_options_install_nothing_and_say_why(self):
        if os.path.exists(INSTALL_DIR):
            self.uninstall()
        comma_form = "/ALLOW=127.0.0.1,192.168.10.0/24"
        quoted = "options are given as %s, not quoted as a whole." % comma_form
        cases = [
            (["/COM=300"], '--com needs a port number from 1 to 255, or 0 for none, not "300".'),
            (["/ALLOW=192.168.10.5/24"],
             '--allow: "192.168.10.5/24" has bits set after its prefix; did you mean 192.168.10.0/24?'),
            (["/LISTEN=localhost"],
             '--listen: "localhost" is not an IPv4 address (such as 127.0.0.1, or 0.0.0.0 for every address).'),
            # wine quotes an argument that holds a blank, as PowerShell does: "/ALLOW=a b".
            (["/ALLOW=a b"], '"/ALLOW=a b": ' + quoted),
            (["/COM=3", "/LISTEN=127.0.0.1", "/ALLOW=127.0.0.1 192.168.10.0/24"],
             '"/ALLOW=127.0.0.1 192.168.10.0/24": ' + quoted),
            # Typed without quotes, the second address is a word of its own.
            (["/ALLOW=127.0.0.1", "192.168.10.0/24"],
             '"192.168.10.0/24" is no option of the installer; several clients go into one /ALLOW=, '
             "separated by commas: %s." % comma_form),
        ]
        for options, reason in cases:
            with self.subTest(options=options):
                wine_prefix.delete_key("HKCU\\Form1")
                done = setup("/S", *options)
                message = "roomcard-bridge-setup: %s Nothing was installed." % reason
                self.assertEqual(done.returncode, 2, done.stderr)
                self.assertIn(message, done.stderr.decode())
                self.assertIn(message + "\r\n", setup_log())
                self.assertFalse(os.path.exists(INSTALL_DIR))
                self.assertEqual(start_menu_entries(), [])
                self.assertIsNone(logon_entry())
                self.assertEqual(wine_prefix.query_values("HKCU\\Form1", check=False), [])
                self.assertEqual(wine_prefix.query_values(UNINSTALL_KEY, check=False), [])

        # The log is this run's alone: a good run leaves no earlier run's error there.
        self.install("/COM=3")
        self.assertNotIn("Nothing was installed", setup_log())
        self.uninstall("/REMOVESETTINGS")

    def test_an_upgrade_stops_the_service_and_starts_it_again(self):
        wine_prefix.delete_key(MACHINE_KEY)
        self.install()
        for command in (["--machine", "--listen", "127.0.0.1"], ["--install-service"]):
            done = wine(CONSOLE_PROGRAM, *command)
            self.assertEqual(done.returncode, 0, done.stderr)
        started = wine("net", "start", "RoomCardBridge")
        self.assertEqual(started.returncode, 0, started.stdout + started.stderr)
        wait_until(port_open, "the service serves port 4444", 120)

        self.install()
        log = setup_log()
        self.assertIn("The service RoomCardBridge was stopped for the upgrade.\r\n", log)
        # The service serves the PC: no window is started beside it.
        self.assertNotIn("started again", log)
        wait_until(port_open, "the service serves port 4444 again", 120)
        query = wine("sc", "query", "RoomCardBridge")
        self.assertIn(b"RUNNING", query.stdout)
        self.uninstall("/REMOVESETTINGS")
        wait_until(lambda: not port_open(), "the service has ended")

    def test_an_uninstall_removes_the_service_first_and_names_the_data_it_keeps(self):
        user_data = wine_prefix.user_data_folder()
        machine_data = drive_c("ProgramData", PRODUCT)
        kept_user = "Kept: %s (the card journal and the traffic log APRO.LOG of this user's bridge); " \
            "/REMOVEDATA removes it.\r\n" % windows_path(user_data)
        kept_machine = "Kept: C:\\ProgramData\\%s (the service's card journal, its traffic log APRO.LOG and " \
            "service.log); /REMOVEDATA removes it.\r\n" % PRODUCT
        for options in ([], ["/REMOVESETTINGS", "/REMOVEDATA"]):
            with self.subTest(options=options):
                wine_prefix.delete_key(MACHINE_KEY)
                wine_prefix.remove_user_data_folder()
                shutil.rmtree(machine_data, ignore_errors=True)
                self.install()
                # A user's bridge has worked in its data folder; the service makes its own.
                os.makedirs(user_data)
                with open(os.path.join(user_data, "APRO.LOG"), "wb") as log:
                    log.write(b"a day at the desk\r\n")
                for command in (["--machine", "--listen", "127.0.0.1"], ["--install-service"]):
                    done = wine(CONSOLE_PROGRAM, *command)
                    self.assertEqual(done.returncode, 0, done.stderr)
                started = wine("net", "start", "RoomCardBridge")
                self.assertEqual(started.returncode, 0, started.stdout + started.stderr)
                wait_until(port_open, "the service serves port 4444", 120)

                self.uninstall(*options)
                wait_until(lambda: not port_open(), "the service has ended")
                self.assertNotEqual(wine("reg", "query", SERVICE_KEY).returncode, 0)
                if options:
                    wait_until(lambda: not os.path.exists(machine_data), "the service's data folder is removed")
                    self.assertFalse(os.path.exists(user_data))
                    self.assertEqual(wine_prefix.query_values(MACHINE_KEY, check=False), [])
                    self.assertEqual(wine_prefix.query_values("HKCU\\Form1", check=False), [])
                    self.assertNotIn("Kept:", setup_log())
                else:
                    wait_until(lambda: kept_machine in setup_log(), "the uninstaller names the folders it keeps")
                    self.assertIn(kept_user, setup_log())
                    self.assertTrue(os.path.isfile(os.path.join(user_data, "APRO.LOG")))
                    self.assertTrue(os.path.isfile(os.path.join(machine_data, "service.log")))
                    self.assertIn(("IdHTTPServer1_ListenAddress", "REG_SZ", "127.0.0.1"),
                                  wine_prefix.query_values(MACHINE_KEY))

    def test_the_language_is_the_displays_traditional_chinese_or_english_unless_lang_says(self):
        chinese, english = "RoomCard Bridge 安裝程式 ", "RoomCard Bridge setup "
        cases = [
            # (the locale wine takes the display language from, options, how the log begins)
            ("zh_TW.UTF-8", [], chinese),
            ("zh_HK.UTF-8", [], chinese),
            ("zh_CN.UTF-8", [], english),
            ("en_US.UTF-8", [], english),
            ("de_DE.UTF-8", [], english),
            ("zh_TW.UTF-8", ["/LANG=en"], english),
            ("en_US.UTF-8", ["/LANG=zh-TW"], chinese),
        ]
        for locale, options, beginning in cases:
            with self.subTest(locale=locale, options=options):
                # A wrong port: the run ends before it copies anything, its log written.
                done = wine(SETUP, "/S", "/COM=300", *options, locale=locale)
                self.assertEqual(done.returncode, 2, done.stderr)
                self.assertTrue(setup_log().startswith(beginning), setup_log())
                self.assertFalse(os.path.exists(INSTALL_DIR))

        # The uninstaller chooses alike; what it keeps it names in Chinese.
        self.install()
        wine_prefix.remove_user_data_folder()
        os.makedirs(wine_prefix.user_data_folder())
        done = wine(os.path.join(INSTALL_DIR, "uninstall.exe"), "/S", "/REMOVESETTINGS", locale="zh_TW.UTF-8")
        self.assertEqual(done.returncode, 0, done.stderr)
        kept = "保留：%s（此使用者的 bridge 的卡片日誌與通訊記錄 APRO.LOG）；/REMOVEDATA 可將其移除。\r\n" % \
            windows_path(wine_prefix.user_data_folder())
        wait_until(lambda: kept in setup_log(), "the uninstaller names the folder it keeps, in Chinese")
        self.assertTrue(setup_log().startswith("RoomCard Bridge 解除安裝程式 "), setup_log())
        wait_until(lambda: not os.path.exists(INSTALL_DIR), "the program folder is removed")
        wine_prefix.remove_user_data_folder()

    def test_a_per_machine_install_starts_for_every_user(self):
        self.install("/ALLUSERS")
        machine_run = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Run"
        self.assertIn((PRODUCT, "REG_SZ", '"C:\\Program Files\\%s\\roomcard-bridge.exe" --work-in-data-folder'
                       % PRODUCT), wine_prefix.query_values(machine_run))
        self.assertIsNone(logon_entry())
        self.assertTrue(os.path.isfile(drive_c("ProgramData", "Microsoft", "Windows", "Start Menu", "Programs",
                                               PRODUCT, PRODUCT + ".lnk")))
        self.uninstall()
        self.assertNotIn(PRODUCT, [name for name, _, _ in wine_prefix.query_values(machine_run)])

    def test_a_per_machine_install_gives_each_user_its_settings_at_their_first_start(self):
        wine_prefix.delete_key("HKCU\\Form1")
        wine_prefix.delete_key(ALL_USERS_KEY)
        self.install("/ALLUSERS", "/COM=3", "/LISTEN=127.0.0.1", "/ALLOW=127.0.0.1,192.168.10.0/24")
        # Stored for every user, not as the installing account's own values.
        given = {name: (kind, data) for name, kind, data in wine_prefix.query_values(ALL_USERS_KEY)}
        self.assertEqual(given["aPort_ComNumber"], ("REG_DWORD", "0x3"))
        self.assertEqual(given["IdHTTPServer1_AllowedClients"], ("REG_SZ", "127.0.0.1 192.168.10.0/24"))
        self.assertEqual(wine_prefix.query_values("HKCU\\Form1", check=False), [])

        cases = [
            # (whose first start, what the user has already, what the user has after it)
            ("a new user", [],
             {"aPort_ComNumber": ("REG_DWORD", "0x3"), "IdHTTPServer1_ListenAddress": ("REG_SZ", "127.0.0.1"),
              "IdHTTPServer1_AllowedClients": ("REG_SZ", "127.0.0.1 192.168.10.0/24")}),
            ("a user with a port and an emptied allow-list",
             [("aPort_ComNumber", "REG_DWORD", "5"), ("IdHTTPServer1_AllowedClients", "REG_SZ", "")],
             {"aPort_ComNumber": ("REG_DWORD", "0x5"), "IdHTTPServer1_ListenAddress": ("REG_SZ", "127.0.0.1"),
              "IdHTTPServer1_AllowedClients": ("REG_SZ", "")}),
        ]
        for whose, own, expected in cases:
            with self.subTest(whose):
                wine_prefix.delete_key("HKCU\\Form1")
                for name, kind, data in own:
                    wine_prefix.add_value("HKCU\\Form1", name, kind, data)
                with self.installed_program_running():
                    pass  # the first start itself takes the settings given for every user
                stored = {name: (kind, data) for name, kind, data in wine_prefix.query_values("HKCU\\Form1")}
                self.assertEqual({name: stored.get(name) for name in expected}, expected)

        self.uninstall("/REMOVESETTINGS")
        self.assertEqual(wine_prefix.query_values(ALL_USERS_KEY, check=False), [])


if __name__ == "__main__":
    unittest.main()
