"""The orderly end while card requests are running and queued: the running card operation is
finished and answered, the queued ones are answered 503 without touching the encoder, and the
program ends with exit code 0 in headless and in window mode."""

import os
import re
import signal
import socket
import subprocess
import tempfile
import threading
import time
import unittest

from bridge_harness import BRIDGE, HTTP_PORT, Bridge, LineReader, Simulator, wait_for_port

WRITE = b"GET /ROOMCARD?ci=0000000001&co=0000000002&roomno=%04d&beep=1 HTTP/1.1\r\n\r\n"


def served_connections(port=HTTP_PORT):
    """Server-side connections on `port` whose received bytes the bridge has all read."""
    count = 0
    with open("/proc/net/tcp") as f:
        next(f)
        for line in f:
            fields = line.split()
            local, state, queues = fields[1], fields[3], fields[4]
            if state == "01" and int(local.split(":")[1], 16) == port and int(queues.split(":")[1], 16) == 0:
                count += 1
    return count


def wait_until(predicate, timeout, what):
    deadline = time.monotonic() + timeout
    while not predicate():
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(0.02)


class PendingAnswer:
    """A request sent on a connection of its own; its answer is read on a thread of its own."""

    def __init__(self, data, source="127.0.0.1"):
        self.sock = socket.create_connection(("127.0.0.1", HTTP_PORT), timeout=60, source_address=(source, 0))
        # On loopback the bytes are in the bridge's receive queue once sendall returns.
        self.sock.sendall(data)
        self.answer = None
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()

    def _read(self):
        chunks = []
        try:
            while True:
                chunk = self.sock.recv(65536)
                if not chunk:
                    break
                chunks.append(chunk)
        except OSError as e:
            chunks.append(b"<%s>" % str(e).encode())
        finally:
            self.sock.close()
        self.answer = b"".join(chunks)

    def result(self, timeout=30):
        self.thread.join(timeout)
        return self.answer


def status_and_body(answer):
    head, _, body = (answer or b"").partition(b"\r\n\r\n")
    return head.split(b"\r\n")[0], body


class OrderlyEnd(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory(prefix="roomcard-end-")
        self.config_home = os.path.join(self.tmp.name, "config")
        self.ports_dir = os.path.join(self.config_home, "roomcard-bridge", "ports")
        os.makedirs(self.ports_dir)

    def tearDown(self):
        self.tmp.cleanup()

    def start_bridge(self, mode):
        """The bridge process and a reader of its standard error."""
        if mode == "headless":
            bridge = Bridge(self.config_home, self.tmp.name)
            return bridge.proc, bridge.err
        env = dict(os.environ, XDG_CONFIG_HOME=self.config_home, QT_QPA_PLATFORM="offscreen")
        proc = subprocess.Popen([BRIDGE], cwd=self.tmp.name, env=env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        err = LineReader(proc.stderr)
        wait_for_port(HTTP_PORT, proc)
        return proc, err

    def test_running_card_operation_is_answered_and_queued_ones_get_503(self):
        cases = [("headless", signal.SIGTERM, 7), ("headless", signal.SIGINT, 0), ("window", signal.SIGTERM, 7)]
        for mode, sig, queued in cases:
            with self.subTest(mode=mode, signal=sig, queued=queued):
                sim = Simulator(self.ports_dir, 2)
                proc, err = self.start_bridge(mode)
                try:
                    running = PendingAnswer(WRITE % 0)
                    sim.out.wait_for(lambda l: b"write frame" in l)
                    # From two addresses, since one holds at most four of the waiting places.
                    waiting = [PendingAnswer(WRITE % (i + 1), "127.0.0.%d" % (1 + i % 2)) for i in range(queued)]
                    # Every request has been read: each is inside its handler, waiting its turn.
                    wait_until(lambda: served_connections() >= 1 + queued, 10, "the requests to be read")
                    traffic_log = os.path.join(self.tmp.name, "APRO.LOG")
                    settings = os.path.join(self.config_home, "roomcard-bridge", "Form1.ini")
                    for leftover in (traffic_log, settings):
                        if os.path.exists(leftover):
                            os.remove(leftover)
                    proc.send_signal(sig)
                    code = proc.wait(timeout=60)
                    err.wait_closed()
                    stderr = b"\n".join(err.lines)

                    self.assertEqual(code, 0, stderr)
                    self.assertNotIn(b"Terminate Thread Timeout", stderr)
                    self.assertEqual(status_and_body(running.result()), (b"HTTP/1.1 200 OK", b"OK"))
                    for i, answer in enumerate(w.result() for w in waiting):
                        status, body = status_and_body(answer)
                        self.assertEqual(status, b"HTTP/1.1 503 Service Unavailable", (i, answer))
                        self.assertTrue(body, "the answer says why")
                    sim.stop()
                    sim.out.wait_closed()
                    frames = [m.group(1) for m in (re.search(rb"  (write frame|frame 01[012])", l)
                                                   for l in sim.out.lines) if m]
                    self.assertEqual(frames, [b"write frame", b"frame 011", b"frame 012"],
                                     "the running sequence ends whole and no other starts")
                    # The port's close writes the run's traffic log, the write's frame in it; the
                    # settings are stored after it, the port as the bridge used it.
                    with open(traffic_log, "rb") as f:
                        self.assertIn(b"02 29 34 32", f.read(), "the port closed after the write")
                    with open(settings, "rb") as f:
                        self.assertRegex(f.read(), rb'"aPort_ComNumber"=dword:0*2\r?\n')
                finally:
                    if proc.poll() is None:
                        proc.kill()
                        proc.wait()
                    sim.stop()


if __name__ == "__main__":
    unittest.main()
