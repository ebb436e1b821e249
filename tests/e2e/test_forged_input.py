"""A hostile client's bytes against the real bridge and simulator: card values that would forge
or cut an encoder frame, and request lines that would forge log lines or drive the terminal."""

import unittest

from bridge_harness import BridgeCase, raw_request

CARD = b"000173501010012405011200240502120001010000"
GOOD_READ = b"GET /ROOMCARD?ci=1&co=2&roomno=0101 HTTP/1.1\r\n\r\n"


def refusal(text):
    return (b"HTTP/1.1 400 Bad Request\r\nConnection: close\r\nContent-Type: text/plain\r\n"
            b"Content-Length: %d\r\nServer: Indy/9.0.18\r\n\r\n" % len(text) + text)


class ForgedCardValues(BridgeCase, unittest.TestCase):
    def received(self):
        """What the simulator took off the line: its RX lines, without their times."""
        return [line.split(b"RX ", 1)[1] for line in self.sim.out.lines if b" RX " in line]

    def test_a_value_that_would_forge_or_cut_a_frame_is_refused_and_sends_nothing(self):
        cases = [
            (b"/ROOMCARD?ci=%03%02%20010%03&co=2405021200&roomno=0101&beep=1",
             b"ci: printable ASCII characters only"),
            (b"/ROOMCARD?ci=1&co=2&roomno=12345&beep=1", b"roomno: at most 4 characters"),
            (b"/ROOMCARD?ci=1&co=%FF%FE&roomno=0101", b"co: printable ASCII characters only"),
            # Decoding would drop these escapes, leaving a room the desk never asked for.
            (b"/ROOMCARD?ci=1&co=2&roomno=01%001&beep=1",
             b"roomno: percent escapes of two hexadecimal digits other than %00 only"),
            (b"/ROOMCARD?ci=0000000001%zz&co=2&roomno=0101&beep=1",
             b"ci: percent escapes of two hexadecimal digits other than %00 only"),
        ]
        for target, text in cases:
            with self.subTest(target=target):
                request = b"GET " + target + b" HTTP/1.1\r\n\r\n"
                self.assertEqual(raw_request(request), refusal(text))
                # Traced as any request is.
                self.bridge.out.wait_for(lambda l: l == b"## RawHTTPCommand: " + request.split(b"\r\n")[0])
        # A good read after them: once its card is back, anything the refused requests had sent
        # would have reached the simulator before it.
        self.assertEqual(raw_request(GOOD_READ).partition(b"\r\n\r\n")[2], CARD)
        self.sim.out.wait_for(lambda l: b"frame 012" in l)
        received = self.received()
        self.assertEqual(len(received), 2, received)
        self.assertIn(b"frame 010", received[0])
        self.assertIn(b"frame 012", received[1])
        self.assertFalse(any(l.startswith(b"** %%%") for l in self.bridge.out.lines), "no card record written")


class HeadsReadTwoWays(BridgeCase, unittest.TestCase):
    start_sim = False

    def test_a_header_line_a_proxy_could_read_otherwise_is_refused_before_any_route(self):
        cases = [
            ("folded key", b"POST /api/v1/cards HTTP/1.1\r\nIdempotency-Key: abc\r\n def\r\n"
                           b"Content-Type: application/json\r\nContent-Length: 2\r\n\r\n{}"),
            ("folded with a tab", b"GET /index.html HTTP/1.1\r\nUser-Agent: desk\r\n\tmore\r\n\r\n"),
            ("blank before the colon", b"GET /api/v1/status HTTP/1.1\r\nAuthorization : Basic YTpi\r\n\r\n"),
            ("two hosts", b"GET /ROOMCARD?ci=1&co=2&roomno=0101 HTTP/1.1\r\nHost: 127.0.0.1:4444\r\n"
                          b"host: rebind.evil.example\r\n\r\n"),
            ("two origins", b"OPTIONS /api/v1/cards HTTP/1.1\r\nOrigin: https://a.example\r\n"
                            b"ORIGIN: https://b.example\r\nAccess-Control-Request-Method: POST\r\n\r\n"),
            ("two keys", b"POST /api/v1/cards HTTP/1.1\r\nIdempotency-Key: abc\r\nidempotency-key: def\r\n"
                         b"Content-Type: application/json\r\nContent-Length: 2\r\n\r\n{}"),
        ]
        for name, data in cases:
            with self.subTest(name):
                self.assertEqual(raw_request(data), refusal(b"Malformed request header."))
        # None of them reached a route: the only request traced is the one after them.
        raw_request(b"GET /index.html HTTP/1.1\r\n\r\n")
        self.bridge.out.wait_for(lambda l: l == b"## RawHTTPCommand: GET /index.html HTTP/1.1")
        self.assertEqual([l for l in self.bridge.out.lines if l.startswith(b"## RawHTTPCommand: ")],
                         [b"## RawHTTPCommand: GET /index.html HTTP/1.1"])


class ForgedLogLines(BridgeCase, unittest.TestCase):
    start_sim = False

    def test_client_bytes_cannot_split_a_log_line_or_drive_the_terminal(self):
        cases = [
            (b"/%1b]0;pwned%07%0d%0a**%20%25%25%25FORGED%20LINE",
             b"## Command: GET,  Document: /\\x1B]0;pwned\\x07\\x0D\\x0A** %%%FORGED LINE,  RemoteIP: 127.0.0.1",
             b"** %%%FORGED"),
            (b"/index.html?a=%0d%0a##%20RawHTTPCommand:%20GET%20/forged%20HTTP/1.1",
             b"## Params: p0: a=\\x0D\\x0A## RawHTTPCommand: GET /forged HTTP/1.1,",
             b"## RawHTTPCommand: GET /forged"),
        ]
        for target, shown, forged in cases:
            with self.subTest(target=target):
                raw_request(b"GET " + target + b" HTTP/1.1\r\n\r\n")
                self.bridge.out.wait_for(lambda l: l == shown)
        lines = self.bridge.out.lines
        for _, _, forged in cases:
            self.assertFalse([l for l in lines if l.startswith(forged)], forged)
        for line in lines + self.bridge.err.lines:
            self.assertFalse(set(line) & {0x1B, 0x07, 0x0D}, line)

    def test_a_password_in_an_absolute_target_is_never_shown(self):
        raw_request(b"GET http://front:s3cret@127.0.0.1:4444/index.html HTTP/1.1\r\n\r\n")
        self.bridge.out.wait_for(
            lambda l: l == b"## RawHTTPCommand: GET http://front:***@127.0.0.1:4444/index.html HTTP/1.1")
        self.bridge.out.wait_for(lambda l: l.startswith(b"## Params: "))
        self.assertFalse([l for l in self.bridge.out.lines + self.bridge.err.lines if b"s3cret" in l])


if __name__ == "__main__":
    unittest.main()
