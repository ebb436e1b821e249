"""Clients that try to exhaust the bridge or lock out the desk: refused addresses, credentials
before bodies, deadlines, connection caps, lengths that do not say where a body ends, and the
card queue.

Loopback addresses other than 127.0.0.1 (all of 127.0.0.0/8 is local on Linux) stand in for
other hosts on the hotel LAN. ROOMCARD_TEST_DEADLINE_SCALE shortens the bridge's deadlines
(10 s become half a second) so that no case waits for a real one.
"""

import os
import select
import shutil
import socket
import tempfile
import threading
import time
import unittest

import wine_prefix
from bridge_harness import ON_WINE, Bridge, HTTP_PORT, Simulator, run_command

SCALE = "0.05"
# What a deadline of 10 s becomes, and one of 60 s.
SHORT = 0.5
LONG = 3.0
PASSWORD = "Kiwi-42 pass"
REFUSAL_BODY = b"This computer is not allowed to use the card service."


def answer(status, text, body, extra=b""):
    """An answer as the bridge writes its plain-text refusals."""
    return (b"HTTP/1.1 %s\r\nConnection: close\r\nContent-Type: text/plain\r\nContent-Length: %d\r\n"
            b"Server: Indy/9.0.18\r\n%s\r\n" % (status + b" " + text, len(body), extra) + body)


REFUSAL = answer(b"403", b"Forbidden", REFUSAL_BODY)
TIMEOUT_ANSWER = answer(b"408", b"Request Timeout", b"The request did not arrive in time.")


def connect(source="127.0.0.1", timeout=10.0):
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.bind((source, 0))
    s.settimeout(timeout)
    s.connect(("127.0.0.1", HTTP_PORT))
    return s


def read_to_end(s):
    """Every byte until the bridge closes; a reset after the answer ends the reading too."""
    chunks = []
    while True:
        try:
            chunk = s.recv(65536)
        except ConnectionResetError:
            break
        if not chunk:
            break
        chunks.append(chunk)
    return b"".join(chunks)


def request(data, source="127.0.0.1", timeout=30.0):
    with connect(source, timeout) as s:
        s.sendall(data)
        return read_to_end(s)


def closed_within(s, seconds):
    """True when the bridge closes `s` (EOF or reset) within `seconds`, having sent nothing."""
    s.settimeout(seconds)
    try:
        return s.recv(1) == b""
    except ConnectionResetError:
        return True
    except socket.timeout:
        return False


class HostileCase(unittest.TestCase):
    """A fresh config folder, the simulator on COM2 and the bridge with short deadlines."""

    bridge_args = ()
    run_as = ()

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory(prefix="roomcard-hostile-")
        self.config_home = os.path.join(self.tmp.name, "config")
        self.ports_dir = os.path.join(self.config_home, "roomcard-bridge", "ports")
        self.workdir = os.path.join(self.tmp.name, "work")
        os.makedirs(self.ports_dir)
        os.makedirs(self.workdir)
        self.env = dict(os.environ, XDG_CONFIG_HOME=self.config_home)
        if ON_WINE:
            # The prefix is shared by the run's tests: no settings and no port of another test.
            wine_prefix.delete_key("HKCU\\Form1")
            wine_prefix.unlink_com(2)
        self.sim = None
        self.bridge = None
        self.sockets = []

    def tearDown(self):
        for s in self.sockets:
            s.close()
        if self.bridge:
            self.bridge.kill()
        if self.sim:
            self.sim.stop()
        self.tmp.cleanup()

    def store(self, *args, stdin=b""):
        done = run_command(args, env=self.env, stdin=stdin)
        self.assertEqual(done.returncode, 0, done.stderr)

    def start(self, scale=SCALE, run_as=()):
        self.sim = Simulator(self.ports_dir, 2)
        saved = os.environ.get("ROOMCARD_TEST_DEADLINE_SCALE")
        os.environ["ROOMCARD_TEST_DEADLINE_SCALE"] = scale
        try:
            self.bridge = Bridge(self.config_home, self.workdir, run_as=run_as)
        finally:
            if saved is None:
                del os.environ["ROOMCARD_TEST_DEADLINE_SCALE"]
            else:
                os.environ["ROOMCARD_TEST_DEADLINE_SCALE"] = saved

    def hold(self, source, data=b""):
        s = connect(source)
        self.sockets.append(s)
        if data:
            s.sendall(data)
        return s

    def lines(self):
        return list(self.bridge.out.lines)


class RefusedBeforeReading(HostileCase):
    def test_an_outsider_gets_the_refusal_at_once_without_finishing_its_request(self):
        self.store("--allow", "127.0.0.1")
        self.start()
        cases = [
            ("nothing sent", b""),
            ("a head never finished", b"POST /ROOMCARD HTTP/1.1\r\nContent-Length: 1048576\r\n"),
            ("a body never finished", b"POST /ROOMCARD HTTP/1.1\r\nContent-Length: 1048576\r\n\r\nci=1"),
            ("header lines without end", b"GET / HTTP/1.1\r\n" + b"a:\r\n" * 4000),
        ]
        for name, data in cases:
            with self.subTest(name):
                with connect("127.0.100.5") as s:
                    if data:
                        s.sendall(data)
                    # The answer comes without the request being complete, and the bridge ends
                    # the connection itself.
                    self.assertEqual(read_to_end(s), REFUSAL)
        # The desk still gets through; its trace is logged after the refusals, so by then every
        # refusal line is in: one for the address, however many connections it made.
        self.assertEqual(request(b"GET /index.html HTTP/1.1\r\n\r\n")[:15], b"HTTP/1.1 200 OK")
        self.bridge.out.wait_for(lambda l: l == b"## RawHTTPCommand: GET /index.html HTTP/1.1")
        lines = self.lines()
        self.assertEqual(lines.count(b"## Refused 127.0.100.5: not an allowed client"), 1)
        self.assertEqual(sum(l.startswith(b"## RawHTTPCommand: ") for l in lines), 1)

    def test_a_flood_of_refused_addresses_logs_a_few_lines(self):
        self.store("--allow", "127.0.0.1")
        self.start()
        # More than the ten addresses that are logged one by one.
        for i in range(1, 13 if ON_WINE else 31):
            self.assertEqual(request(b"", source="127.0.100.%d" % i), REFUSAL)
        request(b"GET /index.html HTTP/1.1\r\n\r\n")
        self.bridge.out.wait_for(lambda l: l == b"## RawHTTPCommand: GET /index.html HTTP/1.1")
        refusals = [l for l in self.lines() if l.startswith(b"## Refused ")]
        self.assertEqual(refusals[:10], [b"## Refused 127.0.100.%d: not an allowed client" % i for i in range(1, 11)])
        self.assertEqual(refusals[10:], [b"## Refused more clients that are not allowed; their lines are left out "
                                         b"for a minute"])

    def test_credentials_are_checked_before_the_body_is_read(self):
        self.store("--credentials", "frontdesk", stdin=(PASSWORD + "\n").encode())
        self.start()
        cases = [
            ("no credentials", b""),
            ("wrong password", b"Authorization: Basic ZnJvbnRkZXNrOndyb25n\r\n"),
        ]
        for name, header in cases:
            with self.subTest(name):
                with connect() as s:
                    # A body of a mebibyte announced, a few bytes of it sent: the refusal must not
                    # wait for the rest.
                    s.sendall(b"POST /ROOMCARD HTTP/1.1\r\nContent-Length: 1048576\r\n" + header + b"\r\nci=1")
                    reply = read_to_end(s)
                self.assertTrue(reply.startswith(b"HTTP/1.1 401 Unauthorized\r\n"), reply)
                self.assertIn(b'WWW-Authenticate: Basic realm="RoomCard Bridge"\r\n', reply)


class Deadlines(HostileCase):
    def test_each_step_of_a_request_has_its_deadline(self):
        self.start()
        cases = [
            # (name, bytes sent, what the bridge answers before it closes)
            ("silent client", b"", b""),
            ("head never finished", b"GET /index.html HTTP/1.1\r\nHost: x\r\n", TIMEOUT_ANSWER),
            ("body stalls", b"POST /x HTTP/1.1\r\nContent-Length: 10\r\n\r\nabc", TIMEOUT_ANSWER),
            ("body to the end of the stream stalls", b"POST /x HTTP/1.1\r\n\r\nabc", TIMEOUT_ANSWER),
        ]
        for name, data, expected in cases:
            with self.subTest(name):
                with connect(timeout=SHORT * 10) as s:
                    if data:
                        s.sendall(data)
                    self.assertEqual(read_to_end(s), expected)

    def test_a_trickling_body_is_cut_at_its_whole_deadline(self):
        self.start()
        with connect(timeout=LONG * 4) as s:
            s.sendall(b"POST /x HTTP/1.1\r\nContent-Length: 100\r\n\r\n")
            started = time.monotonic()
            sent = 0
            # A byte well within every stall deadline, for longer than the whole body may take,
            # until the bridge answers.
            while sent < 100 and time.monotonic() - started < LONG * 3:
                if select.select([s], [], [], SHORT / 5)[0]:
                    break
                s.sendall(b"a")
                sent += 1
            self.assertLess(sent, 100)
            self.assertEqual(read_to_end(s), TIMEOUT_ANSWER)

    def test_a_request_in_time_is_answered_as_before(self):
        # Sent in pieces, each within the stall deadline: deadlines must not cut a slow but
        # steady desk.
        self.start()
        with connect() as s:
            for piece in (b"GET /CleanScreen.html HT", b"TP/1.1\r\n", b"\r\n"):
                s.sendall(piece)
                time.sleep(SHORT / 5)
            reply = read_to_end(s)
        self.assertTrue(reply.startswith(b"HTTP/1.1 200 OK\r\n"), reply)
        self.assertEqual(len(reply.partition(b"\r\n\r\n")[2]), 827)


class ConnectionCaps(HostileCase):
    def test_one_address_cannot_hold_more_than_its_share(self):
        # Real deadlines: an idle connection stays for 10 s, so a quick close is the cap's.
        self.start(scale="1")
        for _ in range(32):
            self.hold("127.0.100.7")
        extra = self.hold("127.0.100.7")
        self.assertTrue(closed_within(extra, 5.0))
        # Another address, the desk among them, is not held back.
        self.assertEqual(request(b"GET /index.html HTTP/1.1\r\n\r\n")[:15], b"HTTP/1.1 200 OK")

    @unittest.skipUnless(shutil.which("prlimit"), "needs prlimit")
    def test_idle_connections_cannot_keep_the_desk_out_of_a_small_descriptor_limit(self):
        if ON_WINE:
            self.skipTest("wine: a descriptor limit is a POSIX process's; wine's own loader needs more than it")
        self.start(scale="1", run_as=("prlimit", "--nofile=64:64"))
        # More idle clients than the bridge has descriptors, from addresses under their own cap.
        for i in range(72):
            self.hold("127.0.100.%d" % (10 + i // 24))
        for attempt in range(3):
            with self.subTest(attempt=attempt):
                self.assertEqual(request(b"GET /index.html HTTP/1.1\r\n\r\n", timeout=10)[:15],
                                 b"HTTP/1.1 200 OK")


class LengthsThatDoNotEndTheBody(HostileCase):
    def test_conflicting_or_missing_lengths_are_answered(self):
        self.start()
        cases = [
            ("two lengths", b"POST /ROOMCARD HTTP/1.1\r\nContent-Length: 3\r\nContent-Length: 5\r\n\r\nci=1&",
             answer(b"400", b"Bad Request", b"Conflicting Content-Length headers.")),
            ("chunked post", b"POST /ROOMCARD HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nci=1&\r\n0\r\n\r\n",
             answer(b"411", b"Length Required", b"A POST body needs a Content-Length.")),
        ]
        for name, data, expected in cases:
            with self.subTest(name):
                self.assertEqual(request(data), expected)
        # Neither reached the handler: no trace, no card.
        self.assertEqual(request(b"GET /index.html HTTP/1.1\r\n\r\n")[:15], b"HTTP/1.1 200 OK")
        self.bridge.out.wait_for(lambda l: l == b"## RawHTTPCommand: GET /index.html HTTP/1.1")
        self.assertEqual(sum(l.startswith(b"## RawHTTPCommand: ") for l in self.lines()), 1)


def card_request(room, beep=1):
    return b"GET /ROOMCARD?ci=0000000001&co=0000000002&roomno=%s&beep=%d HTTP/1.1\r\n\r\n" % (room, beep)


class CardQueue(HostileCase):
    def send_in_order(self, rooms, beep=1, source="127.0.0.1"):
        """One connection per room, each request complete before the next is sent."""
        held = []
        for room in rooms:
            s = self.hold(source, card_request(room, beep))
            held.append(s)
            # Its trace says it was admitted; only then does the next one go out.
            line = b"## RawHTTPCommand: " + card_request(room, beep).split(b"\r\n")[0]
            self.bridge.out.wait_for(lambda l, line=line: l == line, timeout=30)
        return held

    def written_rooms(self):
        # The room number stands at bytes 7 to 10 of the record.
        return [l[6 + 7:6 + 11] for l in self.lines() if l.startswith(b"** %%%")]

    def test_waiting_writes_run_in_the_order_they_came_and_a_full_queue_refuses(self):
        self.start()
        full = answer(b"503", b"Service Unavailable", b"Too many card operations are waiting; try again shortly.",
                      b"Retry-After: 5\r\n")
        rooms = [b"%04d" % i for i in range(1, 6)]
        held = self.send_in_order(rooms)
        # One runs and four wait: the address's share. Its next is refused at once, touching nothing.
        self.assertEqual(request(card_request(b"0999")), full)
        # Three other addresses take their four places each: the queue's sixteen are taken, and a
        # fifth address is refused too.
        others = []
        for host in (2, 3, 4):
            others += self.send_in_order([b"%02d%02d" % (host, i) for i in range(1, 5)], source="127.0.0.%d" % host)
        self.assertEqual(request(card_request(b"0998"), source="127.0.0.5"), full)
        self.bridge.out.wait_for(lambda l: l == b"## Refused 127.0.0.1: its share of the card queue is full")
        self.bridge.out.wait_for(lambda l: l == b"## Refused 127.0.0.5: the card queue is full")
        metrics = request(b"GET /metrics HTTP/1.1\r\n\r\n")
        self.assertIn(b'roomcard_refusals_total{reason="queue_share_full"} 1\n', metrics)
        self.assertIn(b'roomcard_refusals_total{reason="queue_full"} 1\n', metrics)
        for s in others:
            s.close()
        # The first three are answered in turn; the rest leave.
        for s in held[:3]:
            self.assertTrue(read_to_end(s).startswith(b"HTTP/1.1 200 OK\r\n"))
        for s in held[3:]:
            s.close()
        for room in rooms[4:]:
            self.bridge.out.wait_for(
                lambda l, room=room: l == b"** client 127.0.0.1 left; card for room %s not written" % room,
                timeout=30)
        # The fourth may have begun before its client left (it then finishes as before), or not.
        self.bridge.out.wait_for(lambda l: l == b"** client 127.0.0.1 left; card for room 0004 not written"
                                 or (l.startswith(b"** %%%") and l[13:17] == b"0004"), timeout=30)
        written = [room for room in self.written_rooms() if room in rooms]
        self.assertEqual(written[:3], rooms[:3])
        self.assertTrue(set(written[3:]) <= {rooms[3]}, written)
        self.assertNotIn(b"0999", self.written_rooms())
        self.assertNotIn(b"0998", self.written_rooms())

    def test_a_client_that_leaves_its_place_in_the_queue_costs_no_card(self):
        self.start()
        first, second, third = self.send_in_order([b"0101", b"0909", b"0303"])
        second.close()
        third.shutdown(socket.SHUT_WR)  # its end after a complete request: gone as well
        self.bridge.out.wait_for(lambda l: l == b"** client 127.0.0.1 left; card for room 0909 not written")
        self.bridge.out.wait_for(lambda l: l == b"** client 127.0.0.1 left; card for room 0303 not written")
        self.assertTrue(read_to_end(first).startswith(b"HTTP/1.1 200 OK\r\n"))
        # A read that waits and is left behind.
        reader_ahead, reader = self.send_in_order([b"0101", b"0404"], beep=0)
        reader.close()
        self.bridge.out.wait_for(lambda l: l == b"** client 127.0.0.1 left; card read not run")
        self.assertTrue(read_to_end(reader_ahead).startswith(b"HTTP/1.1 200 OK\r\n"))
        self.assertEqual(self.written_rooms(), [b"0101"])


if __name__ == "__main__":
    unittest.main()
