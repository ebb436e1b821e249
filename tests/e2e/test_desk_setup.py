"""Setting the bridge up without the window: the command line, the start line, the explanations
on standard error, an unwritable working directory, and the guards of `make run`."""

import os
import re
import signal
import subprocess
import tempfile
import unittest

from bridge_harness import (BRIDGE, SIM, Bridge, HTTP_PORT, LineReader, Simulator, raw_request,
                            wait_for_port)
from tree_version import check_tree_version

SOURCE_DIR = os.environ.get("ROOMCARD_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
BUILD_DIR = os.path.dirname(BRIDGE)
CARD = b"000173501010012405011200240502120001010000"
AS_NOBODY = ("setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--")
# Running as another user, with files only root could otherwise open, needs root.
needs_root = unittest.skipUnless(os.geteuid() == 0, "needs root to run the bridge as nobody")


def run(args, env=None, timeout=30):
    return subprocess.run(args, capture_output=True, timeout=timeout, env=env)


def start_line(bridge):
    return bridge.err.wait_for(lambda l: b"listening on" in l).decode()


class CommandLine(unittest.TestCase):
    def test_wrong_arguments_end_with_the_usage_and_code_2(self):
        for args in (["--bogus"], ["extra"], ["--com"], ["--com", "256"], ["--com", "x"], ["--com=-1"],
                     ["--com", "1.5"], ["--headless=yes"], ["-x"]):
            with self.subTest(args=args):
                result = run([BRIDGE, "--headless", *args])
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertTrue(result.stderr.startswith(b"roomcard-bridge: "), result.stderr)
                self.assertIn(b"Usage: roomcard-bridge [OPTION]...", result.stderr)
                self.assertIn(b"--com N", result.stderr)
                self.assertEqual(result.stdout, b"")

    def test_version_and_help_print_and_end(self):
        version = run([BRIDGE, "--version"])
        self.assertEqual(version.returncode, 0)
        match = re.fullmatch(rb"roomcard-bridge (\S+)\nSQLite 3\.\d+\.\d+\n", version.stdout)
        self.assertTrue(match, version.stdout)
        check_tree_version(match.group(1).decode())
        for flag in ("--help", "-h"):
            with self.subTest(flag=flag):
                result = run([BRIDGE, flag])
                self.assertEqual(result.returncode, 0)
                self.assertTrue(result.stdout.startswith(b"Usage: roomcard-bridge"))
                for option in (b"--headless", b"--com N", b"--version"):
                    self.assertIn(option, result.stdout)

    def test_the_windows_services_options_say_they_are_windows_only(self):
        for args in (["--install-service"], ["--remove-service"], ["--service"], ["--exit-running"],
                     ["--machine", "--com", "2"], ["--machine", "--listen", "127.0.0.1"]):
            with self.subTest(args=args):
                result = run([BRIDGE, *args])
                self.assertNotEqual(result.returncode, 0, result.stderr)
                self.assertIn(b"Windows-only", result.stderr)
                self.assertEqual(result.stdout, b"")

    def test_window_mode_without_a_display_says_so(self):
        base = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        with tempfile.TemporaryDirectory() as config:
            base["XDG_CONFIG_HOME"] = config
            for name, extra in (("no DISPLAY", {}), ("a display that is not there", {"DISPLAY": ":97"})):
                with self.subTest(name):
                    result = run([BRIDGE], env=dict(base, **extra))
                    self.assertEqual(result.returncode, 2, result.stderr)
                    self.assertIn(b"no display: use --headless", result.stderr)


class HeadlessSetup(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory(prefix="roomcard-desk-")
        self.config_home = os.path.join(self.tmp.name, "config")
        self.ports_dir = os.path.join(self.config_home, "roomcard-bridge", "ports")
        self.settings = os.path.join(self.config_home, "roomcard-bridge", "Form1.ini")
        os.makedirs(self.ports_dir)
        self.sim = None
        self.bridge = None

    def tearDown(self):
        if self.bridge:
            self.bridge.kill()
        if self.sim:
            self.sim.stop()
        self.tmp.cleanup()

    def start(self, args=(), workdir=None, run_as=()):
        self.bridge = Bridge(self.config_home, workdir or self.tmp.name, args=args, run_as=run_as)
        return self.bridge

    def stop(self):
        self.assertEqual(self.bridge.terminate(), 0)
        self.bridge = None

    def test_com_is_stored_and_the_start_line_names_device_and_settings(self):
        self.sim = Simulator(self.ports_dir, 3)
        pty = os.path.realpath(self.sim.link)
        self.start(["--com", "3"])
        self.assertEqual(start_line(self.bridge),
                         "roomcard-bridge: listening on 0.0.0.0:%d; COM3 is %s (via %s); settings in %s"
                         % (HTTP_PORT, pty, self.sim.link, self.settings))
        self.assertEqual(raw_request(b"GET /ROOMCARD?ci=1&co=2&roomno=3 HTTP/1.1\r\n\r\n").split(b"\r\n\r\n")[1],
                         CARD)
        self.stop()
        with open(self.settings, "rb") as f:
            self.assertRegex(f.read(), rb'"aPort_ComNumber"=dword:0*3\r?\n')

        # Kept for later runs; a port without a device, and no port at all, are named as such.
        for args, expected in (((), "COM3 is %s (via %s)" % (pty, self.sim.link)),
                               (("--com", "200"), "COM200 is /dev/ttyS199: not found"),
                               (("--com=0",), "no COM port chosen")):
            with self.subTest(args=args):
                self.start(args)
                self.assertIn("; %s; " % expected, start_line(self.bridge))
                self.stop()

    def test_work_in_data_folder_puts_the_traffic_log_in_the_state_folder(self):
        self.sim = Simulator(self.ports_dir, 2)
        state = os.path.join(self.tmp.name, "state")
        workdir = os.path.join(self.tmp.name, "elsewhere")
        os.makedirs(workdir)
        self.bridge = Bridge(self.config_home, workdir, args=["--work-in-data-folder"],
                             extra_env={"XDG_STATE_HOME": state})
        self.assertEqual(raw_request(b"GET /ROOMCARD?ci=1&co=2&roomno=3 HTTP/1.1\r\n\r\n").split(b"\r\n\r\n")[1],
                         CARD)
        self.stop()
        # The folder was made by the program; nothing went to where it was started.
        self.assertTrue(os.path.isfile(os.path.join(state, "roomcard-bridge", "APRO.LOG")))
        self.assertEqual(os.listdir(workdir), [])

    def test_port_errors_name_the_device_and_the_likely_fix(self):
        # A port without a device: the client gets the port's message; standard error the rest.
        self.start(["--com", "201"])
        reply = raw_request(b"GET /ROOMCARD?ci=1&co=2&roomno=3 HTTP/1.1\r\n\r\n")
        self.assertTrue(reply.endswith(b"\r\n\r\nie_BadId - Specified comport doesn't exist"), reply)
        line = self.bridge.err.wait_for(lambda l: l.startswith(b"roomcard-bridge: COM201:")).decode()
        self.assertIn("/dev/ttyS200: No such file or directory", line)
        self.assertIn("ports folder " + self.ports_dir, line)

    @needs_root
    def test_a_device_the_user_may_not_open_points_to_the_dialout_group(self):
        self.sim = Simulator(self.ports_dir, 2)
        os.chmod(os.path.realpath(self.sim.link), 0o600)
        self.open_to_nobody()
        self.start(run_as=AS_NOBODY)
        reply = raw_request(b"GET /ROOMCARD?ci=1&co=2&roomno=3 HTTP/1.1\r\n\r\n")
        self.assertTrue(reply.startswith(b"HTTP/1.1 500 Internal Server Error"), reply)
        self.assertTrue(reply.endswith(b"\r\n\r\nPermission denied"), reply)
        line = self.bridge.err.wait_for(lambda l: l.startswith(b"roomcard-bridge: COM2:")).decode()
        self.assertIn(self.sim.link + " -> " + os.path.realpath(self.sim.link), line)
        self.assertIn("dialout group", line)

    def open_to_nobody(self):
        for folder, _, _ in os.walk(self.tmp.name):
            os.chmod(folder, 0o777)

    @needs_root
    def test_a_working_directory_it_cannot_write_leaves_the_card_written(self):
        # As a service run by nobody from "/": the first cycle's APRO.LOG cannot be created.
        self.sim = Simulator(self.ports_dir, 2)
        os.chmod(os.path.realpath(self.sim.link), 0o666)
        self.open_to_nobody()
        self.start(workdir="/", run_as=AS_NOBODY)
        for beep in (1, 1):
            self.assertEqual(raw_request(b"GET /ROOMCARD?ci=1&co=2&roomno=0909&beep=%d HTTP/1.1\r\n\r\n" % beep),
                             b"HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: text/html\r\n"
                             b"Content-Length: 2\r\nServer: Indy/9.0.18\r\n\r\nOK")
        self.bridge.out.wait_for(lambda l: l == b"** APRO.LOG not written: Permission denied")
        self.bridge.err.wait_for(lambda l: b"traffic log /APRO.LOG not written: Permission denied" in l)
        self.assertFalse(os.path.exists("/APRO.LOG"))
        self.assertEqual(self.bridge.out.lines.count(b"** APRO.LOG not written: Permission denied"), 1)


class RunGuards(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory(prefix="roomcard-guard-")
        self.ports_dir = os.path.join(self.tmp.name, "ports")
        os.makedirs(self.ports_dir)

    def tearDown(self):
        self.tmp.cleanup()

    def test_a_second_simulator_leaves_a_running_ones_link_alone(self):
        first = Simulator(self.ports_dir, 2)
        try:
            target = os.readlink(first.link)
            second = run([SIM, "--ports-dir", self.ports_dir, "--com", "2"], timeout=10)
            self.assertEqual(second.returncode, 1)
            self.assertIn(b"%s belongs to a running encoder-sim (pid %d)" % (first.link.encode(), first.proc.pid),
                          second.stderr)
            self.assertEqual(os.readlink(first.link), target)
        finally:
            first.stop()
        self.assertFalse(os.path.lexists(first.link))
        Simulator(self.ports_dir, 2).stop()  # free again once the owner has gone

    def test_make_run_twice_and_make_test_while_a_bridge_serves_say_so_in_one_line(self):
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env["RUN_CONFIG_HOME"] = os.path.join(self.tmp.name, "run-config")
        script = os.path.join(SOURCE_DIR, "scripts", "run-with-simulator.sh")
        first = subprocess.Popen([script, BUILD_DIR], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                 start_new_session=True)
        out = LineReader(first.stdout)
        try:
            wait_for_port(HTTP_PORT, first, timeout=20)
            second = run([script, BUILD_DIR], env=env)
            self.assertEqual(second.returncode, 1)
            self.assertEqual(second.stderr.count(b"\n"), 1, second.stderr)
            self.assertIn(b"make run is already running", second.stderr)
            for goal in ("test", "run"):
                with self.subTest(goal=goal):
                    busy = subprocess.run(["make", goal], cwd=SOURCE_DIR, capture_output=True, timeout=60)
                    self.assertEqual(busy.returncode, 2)
                    self.assertEqual(busy.stdout, b"")
                    self.assertEqual(busy.stderr.count(b"\n"), 1, busy.stderr)
                    self.assertIn(b"Port 4444 is in use (a roomcard-bridge still running?); make %s needs it"
                                  % goal.encode(), busy.stderr)
            # The first run is untouched: its simulator still answers on its link.
            self.assertEqual(raw_request(b"GET /ROOMCARD?ci=1&co=2&roomno=3 HTTP/1.1\r\n\r\n").split(b"\r\n\r\n")[1],
                             CARD)
        finally:
            os.killpg(first.pid, signal.SIGTERM)
            first.wait(timeout=15)
        self.assertEqual(run([os.path.join(SOURCE_DIR, "scripts", "port-free.sh"), str(HTTP_PORT), "x"]).returncode,
                         0)


if __name__ == "__main__":
    unittest.main()
