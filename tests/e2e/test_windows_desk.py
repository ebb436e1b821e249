"""A Windows desk under wine: port and HTTP-port errors that explain themselves on standard error,
the data folder the program works in when asked, the machine's settings, and the Windows service
RoomCardBridge started and stopped by the service control manager."""

import contextlib
import os
import socket
import subprocess
import tempfile
import time
import unittest

import wine_prefix
from bridge_harness import (BRIDGE, HTTP_PORT, LAUNCHER, ON_WINE, START_TIMEOUT, Bridge, LineReader, Simulator,
                            raw_request, wait_for_port)

CARD_QUERY = b"GET /ROOMCARD?ci=0000000001&co=0000000002&roomno=0101 HTTP/1.1\r\n\r\n"
MACHINE_KEY = "HKLM\\Software\\RoomCard Bridge"
SERVICE_KEY = "HKLM\\System\\CurrentControlSet\\Services\\RoomCardBridge"
EVENT_SOURCE_KEY = "HKLM\\System\\CurrentControlSet\\Services\\EventLog\\Application\\RoomCardBridge"


drive_c = wine_prefix.drive_c
user_data_folder = wine_prefix.user_data_folder


def wine(*args, timeout=120, stdin=None):
    return subprocess.run([*LAUNCHER, *args], capture_output=True, timeout=timeout, input=stdin)


def wait_until(predicate, what, timeout=90.0):
    deadline = time.monotonic() + timeout
    while not predicate():
        if time.monotonic() > deadline:
            raise AssertionError("still not so after %.0fs: %s" % (timeout, what))
        time.sleep(0.2)


def service_state():
    return wine("sc", "query", "RoomCardBridge").stdout


def port_open():
    try:
        with socket.create_connection(("127.0.0.1", HTTP_PORT), timeout=0.2):
            return True
    except OSError:
        return False


@unittest.skipUnless(ON_WINE, "the Windows program under wine")
class WindowsDesk(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory(prefix="roomcard-desk-")
        self.ports_dir = os.path.join(self.tmp.name, "ports")
        os.makedirs(self.ports_dir)
        for n in (2, 7):
            wine_prefix.unlink_com(n)
        self.sim = None
        self.bridge = None

    def tearDown(self):
        if self.bridge:
            self.bridge.kill()
        if self.sim:
            self.sim.stop()
        self.tmp.cleanup()

    def test_a_missing_port_and_a_taken_http_port_explain_themselves(self):
        self.bridge = Bridge(self.tmp.name, self.tmp.name, args=["--com", "7"])
        reply = raw_request(CARD_QUERY, timeout=60)
        # The client gets the port's own message, byte for byte; standard error the rest.
        self.assertTrue(reply.endswith(b"\r\n\r\nie_BadId - Specified comport doesn't exist"), reply)
        self.bridge.err.wait_for(
            lambda l: l == b"roomcard-bridge: COM7: ie_BadId - Specified comport doesn't exist (COM7 does not exist "
                           b"on this PC; Device Manager lists the encoder's port)", timeout=30)

        # A second bridge meets port 4444 taken.
        second = subprocess.run([*LAUNCHER, BRIDGE, "--headless"], cwd=self.tmp.name, capture_output=True,
                                timeout=120)
        self.assertEqual(second.returncode, 1, second.stderr)
        self.assertIn(b"roomcard-bridge: Could not bind socket. Address and port are already in use.", second.stderr)
        self.assertIn(b"roomcard-bridge: HTTP port 4444 could not be served; another bridge or program may hold it "
                      b"(netstat -ano | findstr :4444 names its process id", second.stderr)
        self.assertEqual(self.bridge.terminate(timeout=60), 0)
        self.bridge = None

    def test_the_traffic_log_goes_to_the_data_folder_made_when_absent(self):
        folder = user_data_folder()
        if os.path.isdir(folder):
            for name in os.listdir(folder):
                os.unlink(os.path.join(folder, name))
            os.rmdir(folder)
        self.sim = Simulator(self.ports_dir, 2)
        workdir = os.path.join(self.tmp.name, "explorer")
        os.makedirs(workdir)
        self.bridge = Bridge(self.tmp.name, workdir, args=["--work-in-data-folder", "--com", "2"])
        reply = raw_request(CARD_QUERY, timeout=60)
        self.assertTrue(reply.startswith(b"HTTP/1.1 200 OK"), (reply, self.bridge.err.lines))
        self.assertEqual(self.bridge.terminate(timeout=60), 0)
        self.bridge = None
        self.assertTrue(os.path.isfile(os.path.join(folder, "APRO.LOG")), os.listdir(folder))
        self.assertEqual(os.listdir(workdir), [])


@unittest.skipUnless(ON_WINE, "the Windows service under wine")
class WindowsService(unittest.TestCase):
    """Wine runs every service as the one user of the prefix: that the service runs as
    LocalService, and what that account may write, does not show here."""

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory(prefix="roomcard-service-")
        self.ports_dir = os.path.join(self.tmp.name, "ports")
        os.makedirs(self.ports_dir)
        wine_prefix.unlink_com(2)
        wine_prefix.delete_key(MACHINE_KEY)
        self.sim = Simulator(self.ports_dir, 2)

    def tearDown(self):
        wine("net", "stop", "RoomCardBridge")
        wine(BRIDGE, "--remove-service")
        self.sim.stop()
        self.tmp.cleanup()

    def test_installed_started_serving_and_stopped_in_order(self):
        # The machine's settings, which the service reads; the user's are not touched.
        stored = wine(BRIDGE, "--machine", "--com", "2")
        self.assertEqual(stored.returncode, 0, stored.stderr)
        access = wine(BRIDGE, "--machine", "--listen", "127.0.0.1", "--allow", "127.0.0.1")
        self.assertEqual(access.returncode, 0, access.stderr)
        machine = {name: (kind, data) for name, kind, data in wine_prefix.query_values(MACHINE_KEY)}
        self.assertEqual(machine["aPort_ComNumber"], ("REG_DWORD", "0x2"))
        self.assertEqual(machine["IdHTTPServer1_ListenAddress"], ("REG_SZ", "127.0.0.1"))
        self.assertEqual(machine["IdHTTPServer1_AllowedClients"], ("REG_SZ", "127.0.0.1"))
        self.assertNotIn("FormVersion", machine)

        installed = wine(BRIDGE, "--install-service")
        self.assertEqual(installed.returncode, 0, installed.stderr)
        self.assertIn(b"Service RoomCardBridge installed", installed.stdout)
        # The service control manager keeps its services in the registry.
        service = {name: data for name, _, data in wine_prefix.query_values(SERVICE_KEY)}
        self.assertTrue(service["ImagePath"].endswith('roomcard-bridge-console.exe" --service'), service)
        self.assertEqual(service["ObjectName"], "NT AUTHORITY\\LocalService")

        started = wine("net", "start", "RoomCardBridge")
        self.assertEqual(started.returncode, 0, started.stdout + started.stderr)
        wait_until(port_open, "the service serves port 4444", START_TIMEOUT * 2)
        page = raw_request(b"GET /index.html HTTP/1.1\r\n\r\n", timeout=60)
        self.assertTrue(page.startswith(b"HTTP/1.1 200 OK"), page)
        card = raw_request(CARD_QUERY, timeout=60)
        self.assertTrue(card.startswith(b"HTTP/1.1 200 OK"), card)
        self.assertEqual(card.split(b"\r\n\r\n")[1], b"000173501010012405011200240502120001010000")
        # A room no other test writes, to find in the service's journal and in no user's.
        other = raw_request(b"GET /ROOMCARD?ci=2612160312&co=2612171200&roomno=0707&beep=1 HTTP/1.1\r\n\r\n",
                            timeout=60)
        self.assertTrue(other.startswith(b"HTTP/1.1 200 OK"), other)

        stopped = wine("net", "stop", "RoomCardBridge")
        self.assertEqual(stopped.returncode, 0, stopped.stdout + stopped.stderr)
        wait_until(lambda: not port_open(), "the service no longer serves")
        # Its orderly end stored its settings in the machine's key (the form's version and fields
        # are written by that end alone), and it worked in the machine's data folder.
        wait_until(lambda: ("FormVersion", "REG_DWORD", "0x0") in wine_prefix.query_values(MACHINE_KEY),
                   "the service stored its settings")
        data = drive_c("ProgramData", "RoomCard Bridge")
        wait_until(lambda: os.path.isfile(os.path.join(data, "APRO.LOG")), "APRO.LOG in " + data)
        with open(os.path.join(data, "service.log"), "rb") as log:
            self.assertIn(b"listening on 127.0.0.1:4444; COM2 is", log.read())

        # --machine --journal reads the service's journal, in either order; without it the user's.
        for args in (["--machine", "--journal", "5"], ["--journal", "5", "--machine"]):
            with self.subTest(args=args):
                table = wine(BRIDGE, *args)
                self.assertEqual(table.returncode, 0, table.stderr)
                self.assertRegex(table.stdout, rb"http 127\.0\.0\.1 +write +0707 ")
        users = wine(BRIDGE, "--journal", "1000")
        self.assertEqual(users.returncode, 0, users.stderr)
        self.assertNotIn(b" 0707 ", users.stdout)

        removed = wine(BRIDGE, "--remove-service")
        self.assertEqual(removed.returncode, 0, removed.stderr)
        self.assertNotEqual(wine("reg", "query", SERVICE_KEY).returncode, 0)

    def test_a_start_that_cannot_serve_fails_with_its_code_and_its_reason(self):
        installed = wine(BRIDGE, "--install-service")
        self.assertEqual(installed.returncode, 0, installed.stderr)
        # The source of its events, whose texts the Event Viewer finds in the program's message
        # table. Wine's event log takes the events and keeps none, so only this shows here.
        source = {name: (kind, data) for name, kind, data in wine_prefix.query_values(EVENT_SOURCE_KEY)}
        self.assertTrue(source["EventMessageFile"][1].endswith("roomcard-bridge-console.exe"), source)
        self.assertEqual(source["TypesSupported"], ("REG_DWORD", "0x7"))
        log_path = drive_c("ProgramData", "RoomCard Bridge", "service.log")

        # (what keeps it from serving, its service-specific exit code, what service.log says)
        cases = [("port 4444 held by another program", 2,
                  b"roomcard-bridge: Could not bind socket. Address and port are already in use."),
                 ("a damaged stored value", 1,
                  b'roomcard-bridge: The stored value "JournalDays" is not a number of days from 1 to 3650')]
        for what, code, reason in cases:
            with self.subTest(what), contextlib.ExitStack() as held:
                if code == 2:
                    holder = held.enter_context(socket.socket())
                    holder.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
                    holder.bind(("0.0.0.0", HTTP_PORT))
                    holder.listen()
                else:
                    wine_prefix.add_value(MACHINE_KEY, "JournalDays", "REG_DWORD", "0")
                    held.callback(wine_prefix.reg, "delete", MACHINE_KEY, "/v", "JournalDays", "/f")
                started = wine("net", "start", "RoomCardBridge")
                self.assertNotEqual(started.returncode, 0, started.stdout)
                # Wine's net names the error its StartService met, the start's outcome.
                self.assertIn(b"The RoomCard Bridge service is starting.\r\nService request timeout.", started.stdout)
                self.assertNotIn(b"started successfully", started.stdout)
                wait_until(lambda: b"STOPPED" in service_state(), "the service stopped")
                state = service_state()
                self.assertRegex(state, rb"WIN32_EXIT_CODE +: 1066 ")
                self.assertRegex(state, rb"SERVICE_EXIT_CODE +: %d " % code)
                with open(log_path, "rb") as f:
                    log = f.read()
                self.assertIn(reason, log)
                self.assertIn(b"roomcard-bridge: the service stopped with its exit code %d (sc query RoomCardBridge;"
                              % code, log)

        # With the port free again it starts, and its status no longer carries the failure.
        started = wine("net", "start", "RoomCardBridge")
        self.assertEqual(started.returncode, 0, started.stdout)
        self.assertIn(b"started successfully", started.stdout)
        wait_until(port_open, "the service serves port 4444", START_TIMEOUT * 2)
        state = service_state()
        self.assertIn(b"RUNNING", state)
        self.assertRegex(state, rb"WIN32_EXIT_CODE +: 0 ")
        self.assertEqual(wine("net", "stop", "RoomCardBridge").returncode, 0)
        wait_until(lambda: not port_open(), "the service no longer serves")

        removed = wine(BRIDGE, "--remove-service")
        self.assertEqual(removed.returncode, 0, removed.stderr)
        self.assertNotEqual(wine("reg", "query", EVENT_SOURCE_KEY).returncode, 0)

if __name__ == "__main__":
    unittest.main()
