"""Start and end of the headless bridge: ordered end on signals, the bind error at start."""

import os
import re
import signal
import socket
import subprocess
import tempfile
import unittest

import wine_prefix
from bridge_harness import BRIDGE, ON_WINE, Bridge, HTTP_PORT, raw_request, wait_for_port

# Under wine SIGTERM ends a process at once, as a kill does on Windows; the console's Ctrl+C,
# which wine makes of SIGINT, is the request for the orderly end there.
END_SIGNALS = (signal.SIGINT,) if ON_WINE else (signal.SIGTERM, signal.SIGINT)


def stored_names(config_home):
    """The value names of the stored settings: from the settings file on Linux, in the order they
    were written; from the registry key HKEY_CURRENT_USER\\Form1 under wine, in reg.exe's order
    (by name, as the registry keeps them)."""
    if ON_WINE:
        return [name for name, _, _ in wine_prefix.query_values("HKCU\\Form1")]
    with open(os.path.join(config_home, "roomcard-bridge", "Form1.ini"), "rb") as f:
        return [m.group(1).decode() for m in re.finditer(rb'^"([^"]+)"=', f.read(), re.M)]


class Lifecycle(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory(prefix="roomcard-life-")
        self.config_home = os.path.join(self.tmp.name, "config")
        os.makedirs(self.config_home)
        if ON_WINE:
            wine_prefix.delete_key("HKCU\\Form1")

    def tearDown(self):
        self.tmp.cleanup()

    def test_sigterm_and_sigint_end_it_in_order(self):
        for sig in END_SIGNALS:
            with self.subTest(signal=sig):
                bridge = Bridge(self.config_home, self.tmp.name)
                try:
                    self.assertTrue(raw_request(b"GET /x HTTP/1.1\r\n\r\n").startswith(b"HTTP/1.1 200 OK"))
                    self.assertEqual(bridge.terminate(sig), 0)
                    with self.assertRaises(OSError):
                        socket.create_connection(("127.0.0.1", HTTP_PORT), timeout=1).close()
                finally:
                    bridge.kill()

    def test_headless_end_keeps_the_component_properties(self):
        bridge = Bridge(self.config_home, self.tmp.name)
        try:
            self.assertEqual(bridge.terminate(), 0)
        finally:
            bridge.kill()
        # There is no window to place in headless mode: the version and the six properties.
        expected = ["FormVersion", "edCardType_Text", "edAreaCode1_Text", "edCustNo_Text", "rgPort_ItemIndex",
                    "aPort_ComNumber", "edAreaCode_Text"]
        if ON_WINE:
            expected.sort(key=str.lower)
        self.assertEqual(stored_names(self.config_home), expected)

    @unittest.skipIf(ON_WINE, "the Qt view's window mode; the Win32 view has tests of its own")
    def test_window_mode_ends_in_order_on_sigterm(self):
        env = dict(os.environ, XDG_CONFIG_HOME=self.config_home, QT_QPA_PLATFORM="offscreen")
        proc = subprocess.Popen([BRIDGE], cwd=self.tmp.name, env=env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            wait_for_port(HTTP_PORT, proc)
            proc.send_signal(signal.SIGTERM)
            self.assertEqual(proc.wait(timeout=15), 0)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
        names = stored_names(self.config_home)
        self.assertEqual(len(names), 14, names)
        self.assertEqual(names[0], "FormVersion")
        self.assertEqual(names[-6:], ["edCardType_Text", "edAreaCode1_Text", "edCustNo_Text",
                                      "rgPort_ItemIndex", "aPort_ComNumber", "edAreaCode_Text"])

    def test_a_taken_port_ends_it_at_start_with_the_bind_error(self):
        holder = socket.socket()
        holder.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        holder.bind(("0.0.0.0", HTTP_PORT))
        holder.listen(1)
        try:
            bridge = Bridge(self.config_home, self.tmp.name, expect_listening=False)
            code = bridge.proc.wait(timeout=15)
            self.assertNotEqual(code, 0)
            bridge.err.wait_for(lambda l: b"Could not bind socket. Address and port are already in use." in l)
        finally:
            holder.close()

    def test_stdout_echo_keeps_insertion_order(self):
        bridge = Bridge(self.config_home, self.tmp.name)
        try:
            for i in range(20):
                raw_request(b"GET /n%d HTTP/1.1\r\n\r\n" % i)
            bridge.out.wait_for(lambda l: l == b"## Command: GET,  Document: /n19,  RemoteIP: 127.0.0.1")
            documents = [l for l in bridge.out.lines if l.startswith(b"## Command: ")]
            self.assertEqual(documents, [b"## Command: GET,  Document: /n%d,  RemoteIP: 127.0.0.1" % i
                                         for i in range(20)])
            self.assertEqual(bridge.terminate(), 0)
        finally:
            bridge.kill()


    @unittest.skipIf(ON_WINE, "a descriptor limit of the Linux process says nothing of a Windows program under wine")
    def test_too_few_descriptors_end_the_start_with_a_message(self):
        # With only a handful of descriptors the start fails somewhere (the listener's io context,
        # its socket); with a few more it listens. Either way the program never dies of a signal.
        outcomes = {}
        for limit in (3, 4, 5, 6, 7, 8, 12):
            with self.subTest(limit=limit):
                env = dict(os.environ, XDG_CONFIG_HOME=self.config_home)
                proc = subprocess.Popen(["prlimit", "--nofile=%d:%d" % (limit, limit), BRIDGE, "--headless"],
                                        cwd=self.tmp.name, env=env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
                try:
                    code = None
                    try:
                        wait_for_port(HTTP_PORT, proc)
                        outcomes[limit] = "listening"
                        proc.send_signal(signal.SIGTERM)
                        code = proc.wait(timeout=15)
                        self.assertEqual(code, 0)
                    except AssertionError:
                        code = proc.wait(timeout=15)
                        outcomes[limit] = "ended"
                        err = proc.stderr.read()
                        self.assertGreater(code, 0, err)
                        self.assertIn(b"roomcard-bridge: ", err)
                        self.assertNotIn(b"terminate", err)
                finally:
                    if proc.poll() is None:
                        proc.kill()
                        proc.wait()
                    proc.stderr.close()
        self.assertEqual(outcomes.get(4), "ended")
        self.assertEqual(outcomes.get(12), "listening")


if __name__ == "__main__":
    unittest.main()
