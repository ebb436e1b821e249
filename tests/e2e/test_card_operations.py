"""Card operations through HTTP against the simulator: frames on the line, replies in the
responses, the activity log, and concurrent requests that must never mix."""

import re
import subprocess
import threading
import unittest

from bridge_harness import ON_WINE, BridgeCase, HTTP_PORT, raw_request

CARD = b"000173501010012405011200240502120001010000"


def sim_frames(sim):
    """The frames the simulator received, as (seconds, description) in order."""
    frames = []
    for line in sim.out.lines:
        m = re.match(rb"\s*([\d.]+)\s+RX .*?  (write frame|frame 01[012])", line)
        if m:
            frames.append((float(m.group(1)), m.group(2).decode()))
    return frames


def body_of(reply):
    head, _, body = reply.partition(b"\r\n\r\n")
    return head.split(b"\r\n")[0], body


class CardOperations(BridgeCase, unittest.TestCase):
    def test_write_sends_the_record_and_answers_the_reply(self):
        curl = subprocess.run(
            ["curl", "-s", "-i", "http://127.0.0.1:%d/ROOMCARD?ci=0000000001&co=0000000002&roomno=0101&beep=1"
             % HTTP_PORT], capture_output=True, timeout=30, check=True)
        self.assertEqual(curl.stdout, b"HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: text/html\r\n"
                                      b"Content-Length: 2\r\nServer: Indy/9.0.18\r\n\r\nOK")
        record = b"000173501010010000000001000000000201010000"
        self.bridge.out.wait_for(lambda l: l == b"** OK")
        log = self.bridge.out.lines
        self.assertLess(log.index(b"** %%%" + record), log.index(b"** OK"))
        self.sim.out.wait_for(lambda l: b"frame 012" in l)
        frames = sim_frames(self.sim)
        self.assertEqual([f[1] for f in frames], ["write frame", "frame 011", "frame 012"])
        self.assertTrue(any(b"RX 02 29 34 32 " + b" ".join(b"%02X" % c for c in record) + b" 03" in l
                            for l in self.sim.out.lines))
        # The pauses are counted from each hand-over: a second each, within scheduling slack.
        for (t0, _), (t1, _) in zip(frames, frames[1:]):
            self.assertGreaterEqual(t1 - t0, 0.95)
            self.assertLess(t1 - t0, 1.3)

    def test_a_silent_encoder_gets_an_empty_answer_not_the_previous_card(self):
        self.assertEqual(body_of(raw_request(b"GET /ROOMCARD?ci=1&co=2&roomno=0101 HTTP/1.1\r\n\r\n")),
                         (b"HTTP/1.1 200 OK", CARD))
        # The same bridge, now with an encoder that answers neither reads nor writes: the card
        # read before is not this request's card.
        self.sim.stop()
        from bridge_harness import Simulator
        self.sim = Simulator(self.ports_dir, 2, ["--no-reply", "010", "--no-reply", "write"])
        for request in (b"GET /ROOMCARD?ci=1&co=2&roomno=0909&beep=1 HTTP/1.1\r\n\r\n",
                        b"GET /ROOMCARD?ci=1&co=2&roomno=0101&beep=0 HTTP/1.1\r\n\r\n"):
            with self.subTest(request=request):
                self.assertEqual(raw_request(request),
                                 b"HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: text/html\r\n"
                                 b"Server: Indy/9.0.18\r\n\r\n")

    def test_post_form_body_runs_the_card_operation(self):
        body = b"ci=0000000009&co=0000000008&roomno=0202&beep=$A"
        reply = raw_request(b"POST /ROOMCARD HTTP/1.1\r\nContent-Type: Application/X-WWW-Form-Urlencoded\r\n"
                            b"Content-Length: %d\r\n\r\n" % len(body) + body)
        self.assertEqual(body_of(reply), (b"HTTP/1.1 200 OK", b"OK"))
        self.bridge.out.wait_for(lambda l: l == b"** %%%000173502020010000000009000000000801010000")

    def test_concurrent_requests_never_interleave(self):
        requests = [b"GET /ROOMCARD?ci=1&co=2&roomno=%04d&beep=%d HTTP/1.1\r\n\r\n" % (i, i % 2)
                    for i in range(5)]
        answers = [None] * len(requests)

        def send(i):
            answers[i] = raw_request(requests[i], timeout=60)

        threads = [threading.Thread(target=send, args=(i,)) for i in range(len(requests))]
        for i, t in enumerate(threads):
            t.start()
            # The next request goes out once this one has reached its handler, so that the
            # requests ask for their turns in the order sent, however busy the machine is.
            line = b"## RawHTTPCommand: " + requests[i].split(b"\r\n")[0]
            self.bridge.out.wait_for(lambda l, line=line: l == line, timeout=30)
        for t in threads:
            t.join(60)
        for i, answer in enumerate(answers):
            with self.subTest(request=i):
                # A write is answered "OK", a read the card: a mixed-up unit shows the other one.
                self.assertEqual(body_of(answer), (b"HTTP/1.1 200 OK", b"OK" if i % 2 else CARD))
        self.sim.out.wait_for(lambda l: l.count(b"frame 012") and len(sim_frames(self.sim)) >= 12, timeout=5)
        kinds = [f[1] for f in sim_frames(self.sim)]
        sequences = []
        while kinds:
            if kinds[:3] == ["write frame", "frame 011", "frame 012"]:
                sequences.append("write")
                kinds = kinds[3:]
            elif kinds[:2] == ["frame 010", "frame 012"]:
                sequences.append("read")
                kinds = kinds[2:]
            else:
                self.fail("frames interleaved: %r" % kinds)
        self.assertEqual(sorted(sequences), ["read"] * 3 + ["write"] * 2)
        # First come, first served, in the order the requests reached their handlers.
        self.assertEqual(sequences, ["read", "write", "read", "write", "read"])

    def test_first_port_cycle_goes_to_the_traffic_log(self):
        raw_request(b"GET /ROOMCARD?ci=1&co=2&roomno=3 HTTP/1.1\r\n\r\n")
        import os
        log_path = os.path.join(self.workdir, "APRO.LOG")
        first = open(log_path, "rb").read()
        self.assertIn(b"02 20 30 31 30 03", first)
        if not ON_WINE:
            # It holds whole card records: no other user of the desk PC reads it.
            self.assertEqual(os.stat(log_path).st_mode & 0o777, 0o600)
        raw_request(b"GET /ROOMCARD?ci=1&co=2&roomno=3&beep=1 HTTP/1.1\r\n\r\n")
        self.assertEqual(open(log_path, "rb").read(), first)


if __name__ == "__main__":
    unittest.main()
