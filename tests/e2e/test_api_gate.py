"""The refusals that come before the API, met on the API's own paths: each answer held against
the OpenAPI document, as the API's own answers are.

The bridge stores an allow-list, credentials and a listed web origin. Clients come from several
loopback addresses: 127.0.0.1 is the desk, 127.0.0.2 is outside the allow-list, 127.0.0.3 guesses
passwords, and 127.0.100.x are the many hosts of a flood of logins.
"""

import base64
import socket
import time
import unittest

from bridge_harness import BridgeCase, HTTP_PORT, read_to_end
from openapi_conformance import OpenApiDocument

DESCRIPTION = OpenApiDocument()
PASSWORD = b"Kiwi-42 pass"
ORIGIN = b"https://pms.example.com"
GOOD = b"Authorization: Basic " + base64.b64encode(b"frontdesk:" + PASSWORD)
# Every documented operation; the preflights and the ones that need credentials apart.
OPERATIONS = sorted((method.upper(), path) for path, item in DESCRIPTION.document["paths"].items()
                    for method, op in item.items() if isinstance(op, dict) and "responses" in op)
# An OPTIONS without Origin is no preflight: it needs credentials like the rest.
GUARDED = OPERATIONS
POSTS = [(m, p) for m, p in OPERATIONS if m == "POST"]
# A browser's preflight from the listed page.
PREFLIGHT = (b"Origin: " + ORIGIN, b"Access-Control-Request-Method: POST", b"Sec-Fetch-Mode: cors",
             b"Sec-Fetch-Site: cross-site")
# The bridge's deadlines shortened twentyfold: 10 s for a head or a stalled body become 0.5 s.
DEADLINE_SCALE = "0.05"


def guess(n):
    return b"Authorization: Basic " + base64.b64encode(b"frontdesk:guess-%d" % n)


def head(method, path, *lines, host=b"127.0.0.1:4444"):
    return b"%s %s HTTP/1.1\r\nHost: %s\r\n" % (method.encode(), path.encode(), host) + \
        b"".join(line + b"\r\n" for line in lines)


def parse(answer):
    top, _, body = answer.partition(b"\r\n\r\n")
    lines = top.split(b"\r\n")
    status = int(lines[0].split(b" ", 2)[1])
    headers = [tuple(part.strip() for part in line.split(b":", 1)) for line in lines[1:]]
    return status, headers, body


def exchange(method, path, data, source="127.0.0.1", timeout=30.0):
    """Sends raw bytes for `method` and `path`; returns (status, headers, body) once the bridge has
    closed, after holding the answer against the document."""
    with socket.create_connection(("127.0.0.1", HTTP_PORT), timeout=timeout, source_address=(source, 0)) as s:
        s.sendall(data)
        answer = read_to_end(s)
    if not answer:
        raise AssertionError("%s %s: no answer to %r" % (method, path, data))
    status, headers, body = parse(answer)
    DESCRIPTION.assert_conforms(method, path, status, headers, body)
    return status, dict((k.lower(), v) for k, v in headers), body


class GateBeforeTheApi(BridgeCase, unittest.TestCase):
    stored_settings = (["--allow", "127.0.0.1 127.0.0.3 127.0.100.0/24"], ["--allow-origin", ORIGIN.decode()],
                       ["--credentials", "frontdesk"])
    settings_input = PASSWORD + b"\n"
    bridge_env = {"ROOMCARD_TEST_DEADLINE_SCALE": DEADLINE_SCALE}

    def assert_no_card_operation_ran(self):
        self.assertFalse([line for line in self.sim.out.lines if b"RX " in line], self.sim.out.lines)

    def test_each_operation_refuses_before_the_api_as_documented(self):
        for method, path in OPERATIONS:
            body_lines = (b"Content-Length: 2", b"", b"{}") if method == "POST" else (b"",)
            cases = [
                ("client outside the allow-list", "127.0.0.2", head(method, path, GOOD, *body_lines),
                 403, b"This computer is not allowed to use the card service."),
                ("lengths that differ", "127.0.0.1",
                 head(method, path, GOOD, b"Content-Length: 2", b"Content-Length: 3", b"", b"{}"),
                 400, b"Conflicting Content-Length headers."),
                ("folded header line", "127.0.0.1", head(method, path, GOOD, b"X-Note: a", b" b", *body_lines),
                 400, b"Malformed request header."),
                ("head that never ends", "127.0.0.1", head(method, path, GOOD),
                 408, b"The request did not arrive in time."),
                ("body that stalls", "127.0.0.1", head(method, path, GOOD, b"Content-Length: 10", b"", b"{}"),
                 408, b"The request did not arrive in time."),
                ("no credentials", "127.0.0.1", head(method, path, *body_lines),
                 401, b"A user name and password are needed."),
                ("page of another site", "127.0.0.1",
                 head(method, path, GOOD, b"Origin: https://evil.example", b"Sec-Fetch-Site: cross-site",
                      *body_lines),
                 403, b"Pages of this web site are not allowed to use the card service."),
                ("browser sent to another host name", "127.0.0.1",
                 head(method, path, GOOD, b"Sec-Fetch-Site: same-origin", *body_lines,
                      host=b"rebind.evil.example:4444"),
                 403, b"The card service does not answer to this host name."),
            ]
            if path.startswith("/api/v1/"):
                # The API answers what the plain documents drop.
                cases += [
                    ("a length that is no number", "127.0.0.1",
                     head(method, path, GOOD, b"Content-Length: 2x", b"", b"{}"), 400, b"The Content-Length is not a whole number."),
                    ("a header line over 16 KiB", "127.0.0.1", head(method, path, GOOD, b"X-Note: " + b"n" * 16400),
                     431, b"A request header line is longer than 16384 bytes."),
                    ("more than 100 header lines", "127.0.0.1", head(method, path, GOOD, *[b"X-Note: n"] * 101),
                     431, b"The request head is larger than 65536 bytes or has more than 100 lines."),
                    # The length alone is refused: the body is never sent, nor waited for.
                    ("a length over 1 MiB", "127.0.0.1", head(method, path, GOOD, b"Content-Length: 1048577", b""),
                     413, b"The request body is larger than 1048576 bytes."),
                ]
            if method == "OPTIONS":
                cases += [
                    ("preflight of an unlisted page", "127.0.0.1",
                     head(method, path, b"Origin: https://evil.example", b"Access-Control-Request-Method: POST", b""),
                     403, b"Pages of this web site are not allowed to use the card service."),
                    ("preflight sent to another host name", "127.0.0.1",
                     head(method, path, *PREFLIGHT, b"", host=b"rebind.evil.example:4444"),
                     403, b"The card service does not answer to this host name."),
                    ("preflight of the listed page", "127.0.0.1", head(method, path, *PREFLIGHT, b""), 204, b""),
                    ("options of a client that is no browser", "127.0.0.1", head(method, path, GOOD, b""), 204, b""),
                ]
            if method == "POST":
                cases.append(("body of no length", "127.0.0.1",
                              head(method, path, GOOD, b"Transfer-Encoding: chunked", b"", b"2\r\n{}\r\n0\r\n\r\n"),
                              411, b"A POST body needs a Content-Length."))
            for name, source, data, status, text in cases:
                with self.subTest(name, method=method, path=path):
                    got, headers, body = exchange(method, path, data, source=source)
                    self.assertEqual((got, body), (status, text))
                    if status == 401:
                        self.assertEqual(headers[b"www-authenticate"], b'Basic realm="RoomCard Bridge"')
                    if status == 204 and b"Origin" in data:
                        self.assertEqual(headers[b"access-control-allow-origin"], ORIGIN)
                    elif status == 204:
                        allowed = b"POST" if path.startswith("/api/v1/cards") else b"GET, HEAD"
                        self.assertEqual(headers[b"allow"], allowed)
                        self.assertNotIn(b"access-control-allow-origin", headers)
        self.assert_no_card_operation_ran()

    def test_an_address_that_guessed_five_times_is_refused_even_the_right_password(self):
        for n in range(5):
            status, _, _ = exchange("GET", "/api/v1/status", head("GET", "/api/v1/status", guess(n), b""),
                                    source="127.0.0.3")
            self.assertEqual(status, 401)
        for method, path in GUARDED:
            with self.subTest(method=method, path=path):
                body_lines = (b"Content-Length: 2", b"", b"{}") if method == "POST" else (b"",)
                status, headers, body = exchange(method, path, head(method, path, GOOD, *body_lines),
                                                 source="127.0.0.3")
                self.assertEqual((status, body), (429, b"Too many failed logins; try again in a minute."))
                self.assertEqual(headers[b"retry-after"], b"60")
        # The desk's own address goes on.
        self.assertEqual(exchange("GET", "/api/v1/status", head("GET", "/api/v1/status", GOOD, b""))[0], 200)
        self.assert_no_card_operation_ran()

    def test_logins_beyond_those_that_can_wait_are_turned_away_at_once(self):
        # Sixteen checks may wait behind the one that runs; each takes a deliberately slow hash,
        # so seventeen guesses sent together fill the line for longer than the next ones take to
        # arrive. Should the machine outrun them, the round is tried again with new hosts.
        refused = set()
        hosts = iter(range(1, 255))
        deadline = time.monotonic() + 120
        while set(GUARDED) - refused and time.monotonic() < deadline:
            held = []
            try:
                for _ in range(17):
                    s = socket.create_connection(("127.0.0.1", HTTP_PORT), timeout=60,
                                                 source_address=("127.0.100.%d" % next(hosts), 0))
                    held.append(s)
                    s.sendall(head("GET", "/api/v1/status", guess(0), b""))
                for method, path in sorted(set(GUARDED) - refused):
                    body_lines = (b"Content-Length: 2", b"", b"{}") if method == "POST" else (b"",)
                    status, headers, body = exchange(method, path, head(method, path, guess(1), *body_lines),
                                                     source="127.0.100.%d" % next(hosts))
                    if status == 503:
                        self.assertEqual(body, b"Too many logins are waiting to be checked; try again in a few "
                                               b"seconds.")
                        self.assertTrue(headers[b"retry-after"].isdigit())
                        refused.add((method, path))
                    else:
                        self.assertEqual(status, 401)
                for s in held:
                    # The guesses that filled the line are checked and refused, or, beyond those
                    # that may wait, turned away as well.
                    status, headers, body = parse(read_to_end(s))
                    DESCRIPTION.assert_conforms("GET", "/api/v1/status", status, headers, body)
                    self.assertIn(status, (401, 503))
            finally:
                for s in held:
                    s.close()
        self.assertEqual(set(GUARDED) - refused, set())
        self.assert_no_card_operation_ran()


if __name__ == "__main__":
    unittest.main()
