"""Start and end of the headless bridge: ordered end on signals, the bind error at start."""

import os
import signal
import socket
import tempfile
import unittest

from bridge_harness import Bridge, HTTP_PORT, raw_request


class Lifecycle(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory(prefix="roomcard-life-")
        self.config_home = os.path.join(self.tmp.name, "config")
        os.makedirs(self.config_home)

    def tearDown(self):
        self.tmp.cleanup()

    def test_sigterm_and_sigint_end_it_in_order(self):
        for sig in (signal.SIGTERM, signal.SIGINT):
            with self.subTest(signal=sig):
                bridge = Bridge(self.config_home, self.tmp.name)
                try:
                    self.assertTrue(raw_request(b"GET /x HTTP/1.1\r\n\r\n").startswith(b"HTTP/1.1 200 OK"))
                    self.assertEqual(bridge.terminate(sig), 0)
                    with self.assertRaises(OSError):
                        socket.create_connection(("127.0.0.1", HTTP_PORT), timeout=1).close()
                finally:
                    bridge.kill()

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


if __name__ == "__main__":
    unittest.main()
