"""The JSON API and the mends to the card route, against the real bridge and the simulator:
every outcome a front desk can meet, each with its own status.

The journal is below the XDG_STATE_HOME each test gives the bridge; under wine it is in the data
folder of the prefix's user (%LOCALAPPDATA%\\RoomCard Bridge), emptied before each test."""

import base64
import http.client
import json
import os
import re
import socket
import subprocess
import time
import threading
import unittest

import wine_prefix
from bridge_harness import BridgeCase, HTTP_PORT, ON_WINE, journal_path, raw_request, run_command
from openapi_conformance import OpenApiDocument
from tree_version import check_tree_version

DESCRIPTION = OpenApiDocument()

CARD = "000173501010012405011200240502120001010000"
WRITE = {"room": "0909", "checkin": "2612160312", "checkout": "2612171200"}
ROUTE_WRITE = b"GET /ROOMCARD?ci=2612160312&co=2612171200&roomno=0909&beep=1 HTTP/1.1\r\n"
PASSWORD = "Kiwi-42 pass"


def basic(user_and_password):
    return {"Authorization": "Basic " + base64.b64encode(user_and_password.encode()).decode()}


# Behind the validating proxy (run_behind_validating_proxy.py), the requests from the desk's own
# address go through it; the others must come from their own address, which the proxy would hide.
PROXY_PORT = int(os.environ.get("ROOMCARD_API_PROXY_PORT", "0"))
# The requests that went through it.
PROXIED = []


def tearDownModule():
    if PROXY_PORT and not PROXIED:
        raise AssertionError("no request went through the validating proxy")


def answer_violations(head):
    """The departures from the document that the validating proxy named for an answer."""
    named = json.loads(head.pop("sl-violations", "[]"))
    return [v for v in named if (v.get("location") or [""])[0] == "response"]


def proxy_carries(data):
    """Whether the proxy passes `data` on as sent: it reads a JSON body and writes it anew, so a
    body that is no JSON, or repeats a key, is sent to the bridge itself."""
    if not data:
        return True

    def refuse_repeats(pairs):
        if len({name for name, _ in pairs}) != len(pairs):
            raise ValueError("a repeated key")
        return dict(pairs)

    try:
        json.loads(data, object_pairs_hook=refuse_repeats)
        return True
    except ValueError:
        return False


def call(method, path, body=None, headers=None, timeout=30, source="127.0.0.1"):
    """Sends one request from the local address `source`; returns (status, headers as a dict with
    lower-case names, body bytes)."""
    data = json.dumps(body).encode() if isinstance(body, dict) else body
    proxied = PROXY_PORT and source == "127.0.0.1" and proxy_carries(data)
    conn = http.client.HTTPConnection("127.0.0.1", PROXY_PORT if proxied else HTTP_PORT, timeout=timeout,
                                      source_address=(source, 0))
    try:
        all_headers = {"Content-Type": "application/json"}
        all_headers.update(headers or {})
        # None leaves a header out.
        all_headers = {name: value for name, value in all_headers.items() if value is not None}
        conn.request(method, path, body=data, headers=all_headers)
        resp = conn.getresponse()
        answer = resp.status, {k.lower(): v for k, v in resp.getheaders()}, resp.read()
    finally:
        conn.close()
    if proxied:
        PROXIED.append((method, path))
        violations = answer_violations(answer[1])
        assert not violations, "%s %s: the validating proxy found %s" % (method, path, violations)
    # Every answer of the API is held against its description: status, headers and body shape.
    if path.startswith("/api/v1/") or path.split("?", 1)[0] in DESCRIPTION.document["paths"]:
        DESCRIPTION.assert_conforms(method, path.split("?", 1)[0], *answer)
    return answer


def call_json(method, path, body=None, headers=None, source="127.0.0.1"):
    status, head, data = call(method, path, body, headers, source=source)
    assert head["content-type"] == "application/json; charset=utf-8", head
    return status, head, json.loads(data)


class ApiCardOutcomes(BridgeCase, unittest.TestCase):
    def test_write_and_read_answer_the_encoders_reply(self):
        status, head, body = call_json("POST", "/api/v1/cards", WRITE, {"X-Request-Id": "desk-1"})
        self.assertEqual(status, 200)
        self.assertEqual(head["x-request-id"], "desk-1")
        self.assertEqual(head["cache-control"], "no-store")
        self.assertEqual(body["outcome"], "replied")
        self.assertEqual(body["operation"], "write")
        self.assertEqual((body["reply"], body["reply_hex"], body["request_id"]), ("OK", "4f4b", "desk-1"))
        # The simulator answers 30 ms after the write frame; a reply can only be counted from this
        # operation's first command, and it came before the operation's two seconds ended.
        self.assertGreaterEqual(body["reply_after_ms"], 20)
        self.assertLess(body["reply_after_ms"], 2000)
        # The window shows the values written, as after the route.
        self.bridge.out.wait_for(lambda l: l == b"** %%%000173509090012612160312261217120001010000")

        status, _, body = call_json("POST", "/api/v1/cards/read", b"")
        self.assertEqual(status, 200)
        self.assertEqual((body["outcome"], body["operation"], body["reply"]), ("replied", "read", CARD))
        self.assertEqual(bytes.fromhex(body["reply_hex"]).decode(), CARD)
        made_up = body["request_id"]
        self.assertRegex(made_up, r"^[0-9a-f]{32}$")

    def test_a_read_leaves_the_clerks_fields_alone(self):
        call_json("POST", "/api/v1/cards", WRITE)
        call_json("POST", "/api/v1/cards/read", {})
        # The next write through the route's record shows the fields the API write set: the read
        # in between changed none of them.
        self.assertEqual(call_json("POST", "/api/v1/cards", WRITE)[0], 200)
        records = [l for l in self.bridge.out.lines if l.startswith(b"** %%%")]
        self.assertEqual(records[-1], records[0])

    def test_invalid_requests_never_reach_the_encoder(self):
        cases = [
            ("POST", "/api/v1/cards", {"room": "909", "checkin": "2612160312"}, 400, "invalid_request"),
            ("POST", "/api/v1/cards", b"room=0909", 400, "invalid_request"),
            ("POST", "/api/v1/cards", dict(WRITE, beep=1), 400, "invalid_request"),
            ("POST", "/api/v1/cards/read", {"room": "0909"}, 400, "invalid_request"),
            ("GET", "/api/v1/cards", None, 405, "method_not_allowed"),
            ("GET", "/api/v1/cards/read", None, 405, "method_not_allowed"),
            ("POST", "/api/v1/nothing", WRITE, 404, "not_found"),
        ]
        for method, path, body, status, outcome in cases:
            with self.subTest(method=method, path=path, body=body):
                got, head, answer = call_json(method, path, body)
                self.assertEqual((got, answer["outcome"]), (status, outcome))
                self.assertEqual(answer["request_id"], head["x-request-id"])
                self.assertTrue(answer["message"])
        _, head, answer = call_json("POST", "/api/v1/cards", {"room": "909", "checkin": 1})
        self.assertEqual(answer["errors"], [{"field": "room", "message": "exactly 4 digits"},
                                            {"field": "checkin", "message": "must be a string"},
                                            {"field": "checkout", "message": "required"}])
        # Ten digits that are no time of the hotel's clock: the month 13, the day 45, the minute 99.
        _, _, answer = call_json("POST", "/api/v1/cards", dict(WRITE, checkin="2713459999", checkout="2702291200"))
        self.assertEqual(answer["errors"], [{"field": "checkin", "message": "month 01 to 12"},
                                            {"field": "checkout", "message": "29 February only in a leap year"}])
        self.assertEqual(call("GET", "/api/v1/cards")[1]["allow"], "POST")
        self.assertFalse(any(b"RX" in l for l in self.sim.out.lines), "a refused request reached the encoder")

    def test_a_body_of_another_type_or_with_a_repeated_key_never_reaches_the_encoder(self):
        # The bytes a foreign page's text/plain form makes: valid JSON once the last "room" wins.
        forged = (b'{"room":"\\u0003","room":"0909","checkin":"2612160312","checkout":"2612171200","x":"="}')
        cases = [
            ("/api/v1/cards", forged, {"Content-Type": "text/plain"}, 415, "unsupported_media_type"),
            ("/api/v1/cards", json.dumps(WRITE).encode(), {"Content-Type": "application/x-www-form-urlencoded"},
             415, "unsupported_media_type"),
            ("/api/v1/cards", json.dumps(WRITE).encode(), {"Content-Type": None}, 415, "unsupported_media_type"),
            ("/api/v1/cards/read", b"{}", {"Content-Type": "text/plain"}, 415, "unsupported_media_type"),
            ("/api/v1/cards/read", b"", {"Content-Type": "text/plain"}, 415, "unsupported_media_type"),
            ("/api/v1/cards", forged, {}, 400, "invalid_request"),
            ("/api/v1/cards/read", b'{"room":"0909","room":"0909"}', {}, 400, "invalid_request"),
        ]
        for path, body, headers, status, outcome in cases:
            with self.subTest(path=path, body=body, headers=headers):
                got, head, answer = call_json("POST", path, body, headers)
                self.assertEqual((got, answer["outcome"]), (status, outcome))
                self.assertEqual(answer["request_id"], head["x-request-id"])
                if status == 400:
                    self.assertEqual(answer["errors"], [{"field": "room", "message": "given more than once"}])
        self.assertFalse(any(b"RX" in l for l in self.sim.out.lines), "a refused request reached the encoder")
        # JSON in any letter case with its parameters, and a read with no body and no type, still run.
        got, _, answer = call_json("POST", "/api/v1/cards", WRITE, {"Content-Type": "Application/JSON; charset=utf-8"})
        self.assertEqual((got, answer["outcome"]), (200, "replied"))
        got, _, answer = call_json("POST", "/api/v1/cards/read", None, {"Content-Type": None})
        self.assertEqual((got, answer["reply"]), (200, CARD))

    def test_status_is_cheap_and_tells_the_last_operation(self):
        status, _, body = call_json("GET", "/api/v1/status")
        self.assertEqual(status, 200)
        self.assertEqual(body["api_version"], 1)
        check_tree_version(body["program_version"])
        self.assertEqual(body["listen"], {"address": "0.0.0.0", "port": HTTP_PORT})
        self.assertEqual(body["encoder"]["com_port"], 2)
        self.assertEqual((body["card_operation_running"], body["card_operations_waiting"]), (False, 0))
        self.assertIsNone(body["last_operation"])
        self.assertIsInstance(body["uptime_seconds"], int)
        # The status looked at the port's link only: an open would have left the run's first port
        # cycle in APRO.LOG.
        self.assertFalse(os.path.exists(os.path.join(self.workdir, "APRO.LOG")))

        call_json("POST", "/api/v1/cards/read", {})
        _, _, body = call_json("GET", "/api/v1/status")
        last = body["last_operation"]
        self.assertEqual((last["operation"], last["source"], last["outcome"]), ("read", "api", "replied"))
        self.assertRegex(last["finished_at"], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$")

        self.sim.stop()
        self.sim = None
        _, _, body = call_json("GET", "/api/v1/status")
        self.assertFalse(body["encoder"]["present"])

    def test_status_and_metrics_see_the_encoders_device_come_and_go(self):
        if ON_WINE:
            self.skipTest("wine: a COM port linked into the prefix after its start is not among its DOS device "
                          "names, where the look for the device finds a port on Windows")

        def present():
            status = call_json("GET", "/api/v1/status")[2]["encoder"]["present"]
            families = parse_exposition(call("GET", "/metrics")[2].decode())
            return status, families["roomcard_encoder_device_present"]["samples"][0][2]

        self.assertEqual(present(), (True, 1))
        self.sim.stop()
        self.sim = None
        self.assertEqual(present(), (False, 0))

    def test_no_port_is_port_unavailable_with_retry_after(self):
        self.sim.stop()
        self.sim = None
        for path, request in (("/api/v1/cards", WRITE), ("/api/v1/cards/read", {})):
            with self.subTest(path=path):
                status, head, body = call_json("POST", path, request)
                self.assertEqual((status, body["outcome"], body["port"]), (503, "port_unavailable", "COM2"))
                self.assertTrue(head["retry-after"].isdigit())
                self.assertTrue(body["message"])

    def test_the_document_and_the_metrics_answer_in_their_shapes(self):
        status, head, body = call("GET", "/api/v1/openapi.json")
        self.assertEqual(status, 200)
        self.assertEqual(json.loads(body)["info"]["title"], "RoomCard Bridge API")
        self.assertEqual(call("GET", "/metrics")[0], 200)
        for query in ("limit=0", "since=yesterday", "room=90"):
            with self.subTest(query=query):
                status, _, body = call_json("GET", "/api/v1/journal?" + query)
                self.assertEqual((status, body["outcome"]), (400, "invalid_request"))


class ApiSilentEncoder(BridgeCase, unittest.TestCase):
    sim_args = ("--silent",)

    def test_no_reply_is_504_never_an_earlier_card(self):
        for path, body in (("/api/v1/cards", WRITE), ("/api/v1/cards/read", {})):
            with self.subTest(path=path):
                status, head, answer = call_json("POST", path, body)
                self.assertEqual((status, answer["outcome"]), (504, "no_reply"))
                self.assertNotIn("reply", answer)
                self.assertNotIn("retry-after", head)


class ApiDelayedReply(BridgeCase, unittest.TestCase):
    sim_args = ("--delay", "700")

    def test_reply_after_counts_from_the_first_command(self):
        status, _, body = call_json("POST", "/api/v1/cards", WRITE)
        self.assertEqual(status, 200)
        # The simulator waits 700 ms after the write frame; the reply must have come within the
        # operation, which ends two seconds after that frame.
        self.assertGreaterEqual(body["reply_after_ms"], 690)
        self.assertLess(body["reply_after_ms"], 2000)


class EncoderLostMidOperation(BridgeCase, unittest.TestCase):
    sim_args = ("--vanish-on", "write")

    def test_route_answers_500_naming_the_port_and_the_loss(self):
        head, _, body = raw_request(b"GET /ROOMCARD?ci=0000000001&co=0000000002&roomno=0101&beep=1 "
                                    b"HTTP/1.1\r\n\r\n").partition(b"\r\n\r\n")
        self.assertEqual(head.split(b"\r\n")[0], b"HTTP/1.1 500 Internal Server Error")
        self.assertRegex(body, rb"^COM2 \(.*COM2\) was lost during the card operation: .+\. Replug the encoder "
                               rb"or check the port link, then try again\.$")
        # The service's watcher reads the same text, never a bare "End of file".
        self.bridge.err.wait_for(lambda l: l == b"roomcard-bridge: " + body)
        self.assertFalse(any(re.fullmatch(rb"roomcard-bridge: (End of file|Input/output error)", l)
                             for l in self.bridge.err.lines))

    def test_api_answers_port_lost(self):
        status, head, body = call_json("POST", "/api/v1/cards", WRITE)
        self.assertEqual((status, body["outcome"], body["operation"], body["port"]), (500, "port_lost", "write",
                                                                                     "COM2"))
        self.assertIn("was lost during the card operation", body["message"])
        self.assertNotIn("retry-after", head)
        # The next operation opens the port anew and finds the device gone.
        status, _, body = call_json("POST", "/api/v1/cards/read", {})
        self.assertEqual((status, body["outcome"]), (503, "port_unavailable"))


class EncoderLostMidRead(BridgeCase, unittest.TestCase):
    sim_args = ("--vanish-on", "010")

    def test_api_answers_port_lost_for_a_read(self):
        status, head, body = call_json("POST", "/api/v1/cards/read", {})
        self.assertEqual((status, body["outcome"], body["operation"], body["port"]), (500, "port_lost", "read", "COM2"))
        self.assertNotIn("retry-after", head)


def answer_of(s):
    """The whole answer on a held connection, as (status, headers, body)."""
    chunks = []
    while True:
        chunk = s.recv(65536)
        if not chunk:
            break
        chunks.append(chunk)
    top, _, body = b"".join(chunks).partition(b"\r\n\r\n")
    lines = top.split(b"\r\n")
    headers = [tuple(part.strip() for part in line.split(b":", 1)) for line in lines[1:]]
    return int(lines[0].split(b" ", 2)[1]), headers, body


class ApiCardQueue(BridgeCase, unittest.TestCase):
    def hold(self, path, body, source="127.0.0.1"):
        data = json.dumps(body).encode()
        s = socket.create_connection(("127.0.0.1", HTTP_PORT), timeout=60, source_address=(source, 0))
        self.addCleanup(s.close)
        s.sendall(b"POST %s HTTP/1.1\r\nContent-Type: application/json\r\nContent-Length: %d\r\n\r\n"
                  % (path.encode(), len(data)) + data)
        return s

    def wait_admitted(self, count):
        deadline = time.monotonic() + 30
        while sum(l.startswith(b"## RawHTTPCommand: POST /api/v1/cards") for l in self.bridge.out.lines) < count:
            self.assertLess(time.monotonic(), deadline, "the requests were not all taken in")
            time.sleep(0.02)

    def test_a_full_queue_and_the_programs_end_refuse_before_the_encoder(self):
        running = self.hold("/api/v1/cards", WRITE)
        self.sim.out.wait_for(lambda l: b"write frame" in l)
        # Sixteen may wait behind the running one, reads and writes alike, four from each address.
        waiting = []
        for i in range(16):
            path, body = ("/api/v1/cards", dict(WRITE, room="%04d" % (i + 1))) if i % 2 else ("/api/v1/cards/read", {})
            waiting.append((path, self.hold(path, body, "127.0.0.%d" % (1 + i // 4))))
        self.wait_admitted(17)
        # A fifth address finds the queue full; one of the four its own share full: the same answer.
        for source in ("127.0.0.5", "127.0.0.1"):
            for path, body in (("/api/v1/cards", WRITE), ("/api/v1/cards/read", {})):
                with self.subTest("queue full", path=path, source=source):
                    status, head, answer = call_json("POST", path, body, source=source)
                    self.assertEqual((status, answer["outcome"]), (503, "queue_full"))
                    # The wait the route asks for too, and the operation guide tells.
                    self.assertEqual(head["retry-after"], "5")
        # The end answers the waiting ones at once; the running write ends whole and is answered.
        self.bridge.terminate()
        for path, s in waiting:
            with self.subTest("ending", path=path):
                status, headers, body = answer_of(s)
                DESCRIPTION.assert_conforms("POST", path, status, headers, body)
                self.assertEqual((status, json.loads(body)["outcome"]), (503, "ending"))
        status, headers, body = answer_of(running)
        DESCRIPTION.assert_conforms("POST", "/api/v1/cards", status, headers, body)
        self.assertEqual((status, json.loads(body)["outcome"]), (200, "replied"))
        self.assertEqual(write_frames(self.sim), 1)


# Every documented operation of the API, as (method, path).
OPERATIONS = sorted((method.upper(), path) for path, item in DESCRIPTION.document["paths"].items()
                    for method, op in item.items() if isinstance(op, dict) and "responses" in op and
                    path.startswith("/api/v1/"))


def raw_call(method, path, data):
    """Sends the raw bytes of a request for `method` and `path`; returns (status, headers as a dict with
    lower-case names, body) after holding the answer against the document."""
    with socket.create_connection(("127.0.0.1", HTTP_PORT), timeout=30) as s:
        s.sendall(data)
        status, headers, body = answer_of(s)
    DESCRIPTION.assert_conforms(method, path, status, headers, body)
    return status, {k.decode().lower(): v.decode() for k, v in headers}, body


def answer_or_nothing(data):
    """What the bridge sends for `data` before it closes; a reset, of a request dropped unread,
    ends the reading too."""
    with socket.create_connection(("127.0.0.1", HTTP_PORT), timeout=30) as s:
        chunks = []
        try:
            s.sendall(data)
            while chunk := s.recv(65536):
                chunks.append(chunk)
        except (ConnectionResetError, BrokenPipeError):
            pass
    return b"".join(chunks)


class ApiAnswersEveryRequest(BridgeCase, unittest.TestCase):
    """The API answers what the plain documents drop or wait on; those keep their older reading."""

    def test_other_methods_are_refused_with_the_paths_methods(self):
        for method in ("PUT", "DELETE", "PATCH", "TRACE", "OPTIONS"):
            for path, allowed in (("/api/v1/cards", "POST"), ("/api/v1/cards/read", "POST"),
                                  ("/api/v1/status", "GET, HEAD"), ("/api/v1/journal", "GET, HEAD"),
                                  ("/api/v1/openapi.json", "GET, HEAD")):
                with self.subTest(method=method, path=path):
                    status, head, body = call(method, path, b"{}" if method == "PUT" else None)
                    self.assertEqual(head["allow"], allowed)
                    self.assertTrue(head["x-request-id"])
                    if method == "OPTIONS":
                        # No Origin: no browser's preflight, but a client asking what the path takes.
                        self.assertEqual((status, body), (204, b""))
                        self.assertNotIn("access-control-allow-origin", head)
                    else:
                        self.assertEqual((status, json.loads(body)["outcome"]), (405, "method_not_allowed"))
        self.assertEqual(call("DELETE", "/api/v1/nothing")[0], 404)
        self.assertFalse(any(b"RX" in l for l in self.sim.out.lines), "a refused request reached the encoder")
        # Each is traced as any request the bridge serves.
        self.bridge.out.wait_for(lambda l: l == b"## Command: TRACE,  Document: /api/v1/status,  RemoteIP: 127.0.0.1")

    def test_a_post_without_a_length_has_no_body_and_is_answered(self):
        # The docs' own example: curl sends neither Content-Length nor a body.
        curl = subprocess.run(["curl", "-s", "-i", "--max-time", "20", "-X", "POST",
                               "http://127.0.0.1:%d/api/v1/cards/read" % HTTP_PORT],
                              capture_output=True, timeout=30)
        self.assertTrue(curl.stdout.startswith(b"HTTP/1.1 200 OK\r\n"), curl.stdout)
        self.assertIn(b'"outcome":"replied"', curl.stdout)
        # Bytes after a head without a length are no body: the write is refused for its missing
        # values, not read to the client's end.
        status, _, body = raw_call("POST", "/api/v1/cards",
                                   b"POST /api/v1/cards HTTP/1.1\r\nContent-Type: application/json\r\n\r\n"
                                   + json.dumps(WRITE).encode())
        self.assertEqual((status, json.loads(body)["outcome"]), (400, "invalid_request"))
        # The route reads such a body until the client's end, as it always did: handled then, but
        # its answer has nowhere to go.
        self.assertEqual(raw_request(b"POST /ROOMCARD HTTP/1.1\r\nContent-Type: application/x-www-form-urlencoded"
                                     b"\r\n\r\nci=2612160312&co=2612171200&roomno=0909", half_close=True), b"")
        self.bridge.out.wait_for(lambda l: l == b"## UnparsedParams: ci=2612160312&co=2612171200&roomno=0909")

    def test_limits_are_answered_before_the_body(self):
        for method, path in OPERATIONS:
            head = b"%s %s HTTP/1.1\r\nHost: 127.0.0.1:4444\r\n" % (method.encode(), path.encode())
            cases = [
                (head + b"Content-Length: 1048577\r\n\r\n", 413, b"The request body is larger than 1048576 bytes."),
                (head + b"X-Note: " + b"n" * 16400 + b"\r\n\r\n", 431,
                 b"A request header line is longer than 16384 bytes."),
                (head + b"Authorization: Bearer abc\r\n\r\n", 400, b"Unsupported authorization scheme."),
                (head + b"Content-Length: 2x\r\n\r\n{}", 400, b"The Content-Length is not a whole number."),
            ]
            for data, status, text in cases:
                with self.subTest(method=method, path=path, status=status, text=text):
                    got, headers, body = raw_call(method, path, data)
                    self.assertEqual((got, body), (status, text))
                    self.assertEqual(headers["content-type"], "text/plain")
        # The plain documents drop the same requests without an answer, as they always did.
        for data in (b"PUT /ROOMCARD HTTP/1.1\r\n\r\n", b"OPTIONS /index.html HTTP/1.1\r\n\r\n",
                     b"GET /ROOMCARD HTTP/1.1\r\nX-Note: " + b"n" * 16400 + b"\r\n\r\n",
                     b"POST /ROOMCARD HTTP/1.1\r\nContent-Length: 1048577\r\n\r\n",
                     b"GET /ROOMCARD HTTP/1.1\r\nAuthorization: Bearer abc\r\n\r\n"):
            with self.subTest(data=data[:40]):
                self.assertEqual(answer_or_nothing(data), b"")
        self.assertFalse(any(b"RX" in l for l in self.sim.out.lines), "a refused request reached the encoder")


class RouteFormBodyWithCharset(BridgeCase, unittest.TestCase):
    def test_form_body_with_parameters_after_the_media_type_writes_the_card(self):
        body = b"ci=0000000009&co=0000000008&roomno=0202&beep=1"
        for content_type in (b"application/x-www-form-urlencoded; charset=utf-8",
                             b"APPLICATION/X-WWW-FORM-URLENCODED;charset=UTF-8"):
            with self.subTest(content_type=content_type):
                reply = raw_request(b"POST /ROOMCARD HTTP/1.1\r\nContent-Type: " + content_type +
                                    b"\r\nContent-Length: %d\r\n\r\n" % len(body) + body)
                self.assertEqual(reply, b"HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: text/html\r\n"
                                        b"Content-Length: 2\r\nServer: Indy/9.0.18\r\n\r\nOK")


def write_frames(sim):
    return sum(1 for l in sim.out.lines if b"RX 02 29 34 32" in l)


class IdempotentWrites(BridgeCase, unittest.TestCase):
    def test_a_repeat_gets_the_first_outcome_without_the_encoder(self):
        key = {"Idempotency-Key": "stay-0909:1"}
        status, _, first = call_json("POST", "/api/v1/cards", WRITE, dict(key, **{"X-Request-Id": "first"}))
        self.assertEqual((status, first["outcome"]), (200, "replied"))
        self.sim.out.wait_for(lambda l: b"frame 012" in l)
        status, head, again = call_json("POST", "/api/v1/cards", json.dumps(WRITE, indent=2).encode(),
                                        dict(key, **{"X-Request-Id": "second"}))
        self.assertEqual(status, 200)
        self.assertEqual(again, first)
        self.assertEqual(head["x-request-id"], "second")
        status, _, other = call_json("POST", "/api/v1/cards", dict(WRITE, room="0910"), key)
        self.assertEqual((status, other["outcome"]), (422, "idempotency_key_reused"))
        self.assertEqual(write_frames(self.sim), 1, "the encoder wrote a second card")

    def test_a_key_is_its_senders_alone(self):
        """Another client of the LAN that sends the desk's key first, with the desk's values or
        others, neither takes the desk's answer nor gets the desk's write refused; each one's
        repeat is answered from its own first write. 127.0.0.2 is the other client."""
        cases = (("the same values", WRITE), ("other values", dict(WRITE, room="0101")))
        for name, theirs in cases:
            with self.subTest(name):
                key = {"Idempotency-Key": "stay-4711-card-" + name.replace(" ", "-")}
                status, _, first_theirs = call_json("POST", "/api/v1/cards", theirs, key, source="127.0.0.2")
                self.assertEqual((status, first_theirs["outcome"]), (200, "replied"))
                status, _, desk = call_json("POST", "/api/v1/cards", WRITE, key)
                self.assertEqual((status, desk["outcome"]), (200, "replied"))
                self.assertNotEqual(desk["request_id"], first_theirs["request_id"], "answered from the other's write")
                self.assertEqual(call_json("POST", "/api/v1/cards", WRITE, key)[2], desk)
                self.assertEqual(call_json("POST", "/api/v1/cards", theirs, key, source="127.0.0.2")[2], first_theirs)
        # Each sender's write ran once, and the repeats touched nothing.
        _, _, body = call_json("GET", "/api/v1/journal")
        self.assertEqual([(r["source"]["address"], r["room"], r["outcome"]) for r in body["records"]],
                         [("127.0.0.2", "0909", "replied"), ("127.0.0.1", "0909", "replied"),
                          ("127.0.0.2", "0101", "replied"), ("127.0.0.1", "0909", "replied")])

    def test_a_malformed_key_is_refused(self):
        for bad in ("", "has blank", "x" * 65, "k\u00e9y"):
            with self.subTest(key=bad):
                status, _, body = call_json("POST", "/api/v1/cards", WRITE, {"Idempotency-Key": bad})
                self.assertEqual((status, body["outcome"]), (400, "invalid_request"))
        self.assertEqual(write_frames(self.sim), 0)

    def test_a_write_cut_by_the_programs_end_is_interrupted_after_a_restart(self):
        import threading
        from bridge_harness import Bridge
        key = {"Idempotency-Key": "cut-short"}
        answers = []
        sender = threading.Thread(target=lambda: answers.append(self._try_call(key)))
        sender.start()
        self.sim.out.wait_for(lambda l: b"write frame" in l)
        self.bridge.kill()
        sender.join(30)
        self.bridge = Bridge(self.config_home, self.workdir)
        status, _, body = call_json("POST", "/api/v1/cards", WRITE, key)
        self.assertEqual((status, body["outcome"]), (409, "interrupted"))
        self.assertEqual(write_frames(self.sim), 1)
        # The journal's key is still the desk's alone: from another address it is another key.
        status, _, body = call_json("POST", "/api/v1/cards", WRITE, key, source="127.0.0.2")
        self.assertEqual((status, body["outcome"]), (200, "replied"))
        # A new key writes.
        self.assertEqual(call_json("POST", "/api/v1/cards", WRITE, {"Idempotency-Key": "cut-short-2"})[0], 200)

    @staticmethod
    def _try_call(headers):
        try:
            return call("POST", "/api/v1/cards", json.dumps(WRITE).encode(), headers)
        except OSError as e:
            return e


class JournalUnwritable(BridgeCase, unittest.TestCase):
    def setUp(self):
        super().setUp()
        # The state folder is a file: the journal cannot be made. Under wine the data folder
        # itself is one.
        self.bridge.kill()
        state = os.path.join(self.tmp.name, "state-file")
        if ON_WINE:
            state = wine_prefix.user_data_folder()
            wine_prefix.remove_user_data_folder()
            os.makedirs(os.path.dirname(state), exist_ok=True)
        with open(state, "w") as f:
            f.write("x")
        os.environ["XDG_STATE_HOME"] = state
        try:
            from bridge_harness import Bridge
            self.bridge = Bridge(self.config_home, self.workdir)
        finally:
            del os.environ["XDG_STATE_HOME"]

    def tearDown(self):
        super().tearDown()
        if ON_WINE:
            wine_prefix.remove_user_data_folder()

    def test_keyed_writes_are_refused_before_the_encoder_others_go_on(self):
        status, head, body = call_json("POST", "/api/v1/cards", WRITE, {"Idempotency-Key": "k1"})
        self.assertEqual((status, body["outcome"]), (503, "journal_unavailable"))
        self.assertTrue(head["retry-after"].isdigit())
        self.assertEqual(write_frames(self.sim), 0)
        self.assertEqual(call_json("POST", "/api/v1/cards", WRITE)[0], 200)
        reply = raw_request(b"GET /ROOMCARD?ci=0000000001&co=0000000002&roomno=0101&beep=1 HTTP/1.1\r\n\r\n")
        self.assertTrue(reply.endswith(b"\r\n\r\nOK"), reply)
        self.bridge.err.wait_for(lambda l: b"card journal" in l)
        self.assertEqual(sum(1 for l in self.bridge.err.lines if b"card journal" in l), 1, self.bridge.err.lines)
        # Unrecorded, not unseen: the status and the metrics tell it.
        status, _, body = call_json("GET", "/api/v1/status")
        journal = body["journal"]
        self.assertEqual((status, journal["writable"]), (200, False))
        self.assertTrue(journal["last_error"], journal)
        self.assertEqual(journal["unrecorded_operations"], 2, journal)
        _, _, metrics = call("GET", "/metrics")
        self.assertIn(b"\nroomcard_journal_writable 0\n", metrics)
        self.assertIn(b"\nroomcard_journal_unrecorded_operations_total 2\n", metrics)


class JournalDiskFull(BridgeCase, unittest.TestCase):
    """The journal's disk fills up under a running bridge: a small tmpfs in a mount namespace of
    the bridge's own."""

    def setUp(self):
        if ON_WINE:
            self.skipTest("a tmpfs of its own is a Linux mount namespace")
        super().setUp()
        self.bridge.kill()
        state = os.path.join(self.tmp.name, "state")
        os.makedirs(state, exist_ok=True)
        # Root mounts in a mount namespace of its own; another user maps itself to root first.
        unshare = ["unshare", "-m"] if os.geteuid() == 0 else ["unshare", "-rm"]
        mount_then_run = [*unshare, "sh", "-c", 'mount -t tmpfs -o size=96k tmpfs "$0" && exec "$@"', state]
        from bridge_harness import Bridge
        self.bridge = Bridge(self.config_home, self.workdir, run_as=mount_then_run)

    def test_a_full_disk_is_told_and_counted_and_the_route_goes_on(self):
        deadline = time.monotonic() + 120
        journal = {"writable": True}
        reads = 0
        while journal["writable"] and time.monotonic() < deadline:
            status, _, body = call_json("POST", "/api/v1/cards/read", {})
            self.assertEqual(status, 200, body)
            reads += 1
            journal = call_json("GET", "/api/v1/status")[2]["journal"]
        self.assertFalse(journal["writable"], "the disk never filled: %r" % journal)
        self.assertGreater(reads, 1, "the journal never took a record")
        self.assertIn("full", journal["last_error"].lower(), journal)
        # The route's callers know no journal: it goes on, unrecorded and counted; a keyed write,
        # whose promise rests on its record, is refused before the encoder.
        unrecorded = journal["unrecorded_operations"]
        reply = raw_request(b"GET /ROOMCARD?ci=0000000001&co=0000000002&roomno=0101&beep=1 HTTP/1.1\r\n\r\n")
        self.assertTrue(reply.endswith(b"\r\n\r\nOK"), reply)
        self.assertEqual(call_json("GET", "/api/v1/status")[2]["journal"]["unrecorded_operations"], unrecorded + 1)
        status, _, body = call_json("POST", "/api/v1/cards", WRITE, {"Idempotency-Key": "full-1"})
        self.assertEqual((status, body["outcome"]), (503, "journal_unavailable"))
        self.assertEqual(sum(1 for l in self.bridge.err.lines if b"card journal" in l), 1, self.bridge.err.lines)


class JournalOfKeysIssued(BridgeCase, unittest.TestCase):
    def test_every_operation_is_journalled_and_queried(self):
        raw_request(b"GET /ROOMCARD?ci=2612160312&co=2612171200&roomno=0909&beep=1 HTTP/1.1\r\n\r\n")
        call_json("POST", "/api/v1/cards/read", {}, {"X-Request-Id": "read-1"})
        call_json("POST", "/api/v1/cards", dict(WRITE, room="0101"), {"Idempotency-Key": "k-0101"})
        status, _, body = call_json("GET", "/api/v1/journal")
        self.assertEqual(status, 200)
        records = body["records"]
        # One record per operation, the keyed write's too: started before its first frame, then
        # completed in place.
        self.assertEqual([(r["kind"], r["source"]["kind"], r["operation"], r["outcome"]) for r in records],
                         [("operation", "http", "write", "replied"), ("operation", "api", "read", "replied"),
                          ("operation", "api", "write", "replied")])
        self.assertEqual([r["id"] for r in records], sorted(r["id"] for r in records))
        route = records[0]
        self.assertEqual((route["room"], route["checkin"], route["checkout"], route["reply"], route["reply_hex"]),
                         ("0909", "2612160312", "2612171200", "OK", "4f4b"))
        self.assertEqual(route["source"]["address"], "127.0.0.1")
        self.assertEqual(records[1]["request_id"], "read-1")
        self.assertEqual(records[2]["idempotency_key"], "k-0101")
        self.assertRegex(records[0]["time"], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$")

        _, _, body = call_json("GET", "/api/v1/journal?room=0909")
        self.assertEqual([r["room"] for r in body["records"]], ["0909"])
        _, _, body = call_json("GET", "/api/v1/journal?limit=1")
        self.assertEqual([r["idempotency_key"] for r in body["records"]], ["k-0101"])
        # A full page names the page before it; the last page, none.
        self.assertEqual(body["before"], records[2]["id"])
        _, _, body = call_json("GET", "/api/v1/journal?limit=2&before=%d" % records[2]["id"])
        self.assertEqual([r["id"] for r in body["records"]], [records[0]["id"], records[1]["id"]])
        _, _, body = call_json("GET", "/api/v1/journal?limit=2&before=%d" % records[0]["id"])
        self.assertEqual((body["records"], body["before"]), ([], None))
        _, _, body = call_json("GET", "/api/v1/journal?until=2000-01-01T00:00:00Z")
        self.assertEqual(body["records"], [])
        _, _, body = call_json("GET", "/api/v1/journal?since=2999-01-01T00:00:00Z")
        self.assertEqual(body["records"], [])
        for query in ("since=yesterday", "until=2026-13-01T00:00:00Z", "limit=0", "limit=1001", "room=909",
                      "before=0", "before=x"):
            with self.subTest(query=query):
                status, _, body = call_json("GET", "/api/v1/journal?" + query)
                self.assertEqual((status, body["outcome"]), (400, "invalid_request"))

        self.assertTrue(os.path.isfile(journal_path(os.path.join(self.tmp.name, "state"))))
        table = run_command(["--journal", "2"], env=dict(os.environ, XDG_STATE_HOME=os.path.join(self.tmp.name, "state")))
        self.assertEqual(table.returncode, 0, table.stderr)
        lines = table.stdout.decode().splitlines()
        self.assertEqual(len(lines), 3, lines)
        self.assertTrue(lines[0].startswith("TIME (UTC)"))
        self.assertIn("k-0101", lines[2])

    def test_queries_beyond_two_at_once_are_turned_away(self):
        # Queries share the disk with the card operations' records: a crowd of them gets 503
        # journal_busy at once instead of a queue, and the ones let in are answered.
        for i in range(40):
            call_json("POST", "/api/v1/cards/read", {})
        busy = []
        answered = []
        stop = threading.Event()

        def query():
            while not stop.is_set():
                status, head, body = call_json("GET", "/api/v1/journal?limit=1000")
                if status == 503:
                    busy.append((body["outcome"], head.get("retry-after")))
                    stop.set()
                else:
                    answered.append(status)

        threads = [threading.Thread(target=query) for _ in range(24)]
        for t in threads:
            t.start()
        stop.wait(60)
        stop.set()
        for t in threads:
            t.join()
        self.assertTrue(busy, "no query was turned away")
        self.assertEqual(busy[0], ("journal_busy", "1"))
        self.assertTrue(answered and set(answered) == {200}, answered[:5])

    def test_the_journal_is_the_users_alone(self):
        if ON_WINE:
            self.skipTest("wine: a file's owner-only access is a Windows ACL, which wine neither keeps nor shows")
        call_json("POST", "/api/v1/cards/read", {})
        database = journal_path(os.path.join(self.tmp.name, "state"))
        # The database and, while the bridge has it open, its WAL and shared-memory files.
        for name in (database, database + "-wal", database + "-shm"):
            self.assertEqual(os.stat(name).st_mode & 0o777, 0o600, name)
        self.assertEqual(os.stat(os.path.dirname(database)).st_mode & 0o777, 0o700)


def write_both_ways(headers):
    """A card written through the route and one through the API, with `headers`; returns the
    journal's sources as (kind, address, user)."""
    lines = b"".join(b"%s: %s\r\n" % (k.encode(), v.encode()) for k, v in headers.items())
    reply = raw_request(ROUTE_WRITE + lines + b"\r\n")
    assert reply.endswith(b"\r\n\r\nOK"), reply
    status, _, body = call_json("POST", "/api/v1/cards", WRITE, headers)
    assert (status, body["outcome"]) == (200, "replied"), body
    status, _, body = call_json("GET", "/api/v1/journal", headers=headers)
    assert status == 200, body
    return [(r["source"]["kind"], r["source"]["address"], r["source"]["user"]) for r in body["records"]]


class JournalOfAClaimedUser(BridgeCase, unittest.TestCase):
    """No credentials set: no login is checked, so the name in an Authorization header is only a
    claim, and no record carries it."""

    def test_a_claimed_user_is_never_recorded(self):
        self.assertEqual(write_both_ways(basic("night-manager:x")),
                         [("http", "127.0.0.1", None), ("api", "127.0.0.1", None)])


class JournalOfALogin(BridgeCase, unittest.TestCase):
    stored_settings = (["--credentials", "frontdesk"],)
    settings_input = PASSWORD.encode() + b"\n"

    def test_a_right_login_records_the_configured_user(self):
        self.assertEqual(write_both_ways(basic("frontdesk:" + PASSWORD)),
                         [("http", "127.0.0.1", "frontdesk"), ("api", "127.0.0.1", "frontdesk")])


# The text format's grammar (version 0.0.4): comment lines "# HELP name text" and
# "# TYPE name type", sample lines "name{label="value",...} value".
METRIC_NAME = r"[a-zA-Z_:][a-zA-Z0-9_:]*"
LABEL = r'[a-zA-Z_][a-zA-Z0-9_]*="(?:[^"\\\n]|\\[\\"n])*"'
SAMPLE = re.compile(r"^(%s)(?:\{(%s(?:,%s)*)?,?\})? ([^ ]+)(?: -?\d+)?$" % (METRIC_NAME, LABEL, LABEL))
TYPES = {"counter", "gauge", "histogram", "summary", "untyped"}


def parse_exposition(text):
    """Parses the text format; returns {family: {"type": t, "samples": [(name, labels, value)]}}.
    Raises AssertionError on anything the grammar does not allow."""
    families = {}
    current = None
    assert text.endswith("\n"), "the last line must end"
    for line in text.split("\n")[:-1]:
        if line.startswith("#"):
            parts = line.split(" ", 3)
            if len(parts) >= 3 and parts[1] == "TYPE":
                assert re.fullmatch(METRIC_NAME, parts[2]) and parts[3] in TYPES, line
                assert parts[2] not in families, "TYPE given twice: " + line
                families[parts[2]] = {"type": parts[3], "samples": []}
                current = parts[2]
            continue
        m = SAMPLE.match(line)
        assert m, "not a sample line: %r" % line
        name, labels_text, value = m.group(1), m.group(2) or "", m.group(3)
        float(value)  # +Inf, NaN and numbers only
        family = name
        for suffix in ("_bucket", "_sum", "_count"):
            if families.get(current, {}).get("type") == "histogram" and name == current + suffix:
                family = current
        assert family == current, "sample %s outside its family's block" % name
        labels = dict(re.findall(r'([a-zA-Z_][a-zA-Z0-9_]*)="((?:[^"\\]|\\.)*)"', labels_text))
        families[family]["samples"].append((name, labels, float(value)))
    for name, family in families.items():
        if family["type"] == "histogram":
            buckets = [(float(l["le"]), v) for n, l, v in family["samples"] if n.endswith("_bucket")]
            bounds = [b for b, _ in buckets]
            counts = [v for _, v in buckets]
            assert bounds == sorted(bounds) and counts == sorted(counts), "buckets must rise: %s" % name
            assert buckets[-1][0] == float("inf")
            count = [v for n, _, v in family["samples"] if n == name + "_count"]
            assert count == [buckets[-1][1]], "+Inf bucket must equal _count: %s" % name
    return families


class Metrics(BridgeCase, unittest.TestCase):
    sim_args = ("--no-reply", "010")

    def test_metrics_parse_and_count_what_happened(self):
        call_json("POST", "/api/v1/cards", WRITE)
        call_json("POST", "/api/v1/cards/read", {})
        raw_request(b"GET /ROOMCARD?ci=2612160312&co=2612171200&roomno=0909&beep=1 HTTP/1.1\r\n\r\n")
        call_json("POST", "/api/v1/cards", {"room": "1"})
        status, head, body = call("GET", "/metrics")
        self.assertEqual(status, 200)
        self.assertEqual(head["content-type"], "text/plain; version=0.0.4; charset=utf-8")
        families = parse_exposition(body.decode())
        ops = {(l["source"], l["outcome"]): v for _, l, v in families["roomcard_card_operations_total"]["samples"]}
        self.assertEqual(ops, {("api", "replied"): 1, ("api", "no_reply"): 1, ("http", "replied"): 1})
        self.assertEqual(families["roomcard_card_operation_duration_seconds"]["type"], "histogram")
        count = [v for n, _, v in families["roomcard_card_operation_duration_seconds"]["samples"]
                 if n.endswith("_count")]
        self.assertEqual(count, [3])
        self.assertEqual(families["roomcard_card_operations_waiting"]["samples"][0][2], 0)
        statuses = {l["status"]: v for _, l, v in families["roomcard_http_requests_total"]["samples"]}
        self.assertEqual(statuses, {"200": 2, "504": 1, "400": 1})
        refusals = {l["reason"]: v for _, l, v in families["roomcard_refusals_total"]["samples"]}
        self.assertEqual(refusals, {"invalid_request": 1})

    def test_the_parser_catches_what_the_grammar_forbids(self):
        for bad in ("metric 1", "# TYPE m counter\nm{a=b} 1\n", "# TYPE m counter\nm one\n",
                    "# TYPE h histogram\nh_bucket{le=\"1\"} 2\nh_bucket{le=\"+Inf\"} 1\nh_count 1\n"):
            with self.subTest(text=bad):
                with self.assertRaises((AssertionError, ValueError)):
                    parse_exposition(bad)


if __name__ == "__main__":
    unittest.main()
