"""/metrics against the real bridge: every answer counted by its route, status and outcome, every
refusal by its reason, card operations by their kind, every series there from the start at zero,
the encoder's gauges, and a scrape that Prometheus' own checker takes.

The bridge stores an allow-list (127.0.0.1 and 127.0.0.3), credentials and a listed web origin;
127.0.0.2 is outside the allow-list and 127.0.0.3 guesses passwords."""

import base64
import os
import shutil
import socket
import subprocess
import threading
import time
import unittest

from bridge_harness import BridgeCase, HTTP_PORT, read_to_end
from test_api import parse_exposition

PASSWORD = b"Kiwi-42 pass"
ORIGIN = b"https://pms.example.com"
GOOD = b"Authorization: Basic " + base64.b64encode(b"frontdesk:" + PASSWORD)
ROUTES = {"roomcard", "index", "clean_screen", "api_status", "api_cards", "api_cards_read", "api_journal",
          "openapi", "metrics", "other"}
COUNTERS = ("roomcard_http_requests_total", "roomcard_refusals_total", "roomcard_card_operations_total")
WRITE_BODY = b'{"room": "0909", "checkin": "2612160312", "checkout": "2612171200"}'
ROUTE_WRITE = "/ROOMCARD?ci=2612160312&co=2612171200&roomno=0909&beep=1"
# Answers that are no refusal; every other outcome of the cases below is one.
NOT_REFUSALS = {"answered", "replied", "no_reply", "preflight"}


def guess(n):
    return b"Authorization: Basic " + base64.b64encode(b"frontdesk:guess-%d" % n)


def request(method, path, *lines, host=b"127.0.0.1:4444", body=None):
    """A request's bytes: `lines` are header lines; `body`, when given, follows with its length."""
    head = b"%s %s HTTP/1.1\r\nHost: %s\r\n" % (method.encode(), path.encode(), host)
    head += b"".join(line + b"\r\n" for line in lines)
    if body is None:
        return head + b"\r\n"
    return head + b"Content-Type: application/json\r\nContent-Length: %d\r\n\r\n" % len(body) + body


def exchange(data, source="127.0.0.1", timeout=30.0):
    """Sends `data` from `source`; returns (status, body) once the bridge has closed."""
    with socket.create_connection(("127.0.0.1", HTTP_PORT), timeout=timeout, source_address=(source, 0)) as s:
        s.sendall(data)
        answer = read_to_end(s)
    if not answer:
        raise AssertionError("no answer to %r" % data)
    top, _, body = answer.partition(b"\r\n\r\n")
    return int(top.split(b" ", 2)[1]), body


def scrape():
    status, body = exchange(request("GET", "/metrics", GOOD))
    assert status == 200, body
    return body.decode()


def counts(families, family, *names):
    """The family's samples by the values of the labels `names`, summed over the others."""
    out = {}
    for _, labels, value in families[family]["samples"]:
        key = tuple(labels[name] for name in names)
        out[key] = out.get(key, 0) + value
    return out


def moved(before, after, family, *names):
    """What rose between two scrapes, by the labels `names`."""
    first, last = counts(before, family, *names), counts(after, family, *names)
    return {key: value - first.get(key, 0) for key, value in last.items() if value != first.get(key, 0)}


def series(families, family):
    return {tuple(sorted(labels.items())) for _, labels, _ in families[family]["samples"]}


class MetricsOfEveryAnswer(BridgeCase, unittest.TestCase):
    stored_settings = (["--allow", "127.0.0.1 127.0.0.3"], ["--allow-origin", ORIGIN.decode()],
                       ["--credentials", "frontdesk"])
    settings_input = PASSWORD + b"\n"
    # A head that never ends is answered 408 after half a second rather than ten.
    bridge_env = {"ROOMCARD_TEST_DEADLINE_SCALE": "0.05"}

    maxDiff = None

    def test_every_answer_is_counted_by_route_status_and_outcome_from_zero(self):
        start_text = scrape()
        start = parse_exposition(start_text)
        # (what, source, bytes, route, status, outcome)
        cases = [
            ("outside the allow-list", "127.0.0.2", request("GET", "/api/v1/status", GOOD),
             "other", 403, "client_not_allowed"),
            ("no credentials", "127.0.0.1", request("GET", "/index.html"), "index", 401, "no_credentials"),
        ]
        cases += [("wrong password %d" % n, "127.0.0.3", request("GET", "/CleanScreen.html", guess(n)),
                   "clean_screen", 401, "wrong_credentials") for n in range(5)]
        cases += [
            ("blocked after five guesses", "127.0.0.3", request("GET", "/api/v1/journal", GOOD),
             "api_journal", 429, "too_many_failures"),
            ("browser sent to another host name", "127.0.0.1",
             request("GET", ROUTE_WRITE, GOOD, b"Sec-Fetch-Site: same-origin", host=b"rebind.evil.example:4444"),
             "roomcard", 403, "foreign_host"),
            ("page of an unlisted origin", "127.0.0.1",
             request("POST", "/api/v1/cards", GOOD, b"Origin: https://evil.example", body=WRITE_BODY),
             "api_cards", 403, "origin_not_allowed"),
            ("link on another site", "127.0.0.1", request("GET", ROUTE_WRITE, GOOD, b"Sec-Fetch-Site: cross-site"),
             "roomcard", 403, "other_site"),
            ("preflight of the listed page", "127.0.0.1",
             request("OPTIONS", "/api/v1/cards/read", b"Origin: " + ORIGIN, b"Access-Control-Request-Method: POST"),
             "api_cards_read", 204, "preflight"),
            ("folded header line", "127.0.0.1", request("GET", "/api/v1/openapi.json", GOOD, b"X-Note: a", b" b"),
             "openapi", 400, "malformed_header"),
            ("lengths that differ", "127.0.0.1",
             request("POST", "/api/v1/cards", GOOD, b"Content-Length: 2", b"Content-Length: 3") + b"{}",
             "api_cards", 400, "conflicting_content_length"),
            ("body of no length", "127.0.0.1",
             request("POST", "/ROOMCARD", GOOD, b"Transfer-Encoding: chunked") + b"0\r\n\r\n",
             "roomcard", 411, "length_required"),
            ("head that never ends", "127.0.0.1", request("GET", "/metrics", GOOD)[:-2], "metrics", 408,
             "request_timeout"),
            ("card value too long", "127.0.0.1",
             request("GET", "/ROOMCARD?ci=2612160312&co=2612171200&roomno=09091&beep=1", GOOD),
             "roomcard", 400, "invalid_request"),
            ("card values not valid", "127.0.0.1", request("POST", "/api/v1/cards", GOOD, body=b'{"room": "1"}'),
             "api_cards", 400, "invalid_request"),
            ("a form's body", "127.0.0.1",
             request("POST", "/api/v1/cards", GOOD, b"Content-Type: text/plain", b"Content-Length: 2") + b"{}",
             "api_cards", 415, "unsupported_media_type"),
            ("card write read with GET", "127.0.0.1", request("GET", "/api/v1/cards", GOOD),
             "api_cards", 405, "method_not_allowed"),
            ("no such path in the API", "127.0.0.1", request("GET", "/api/v1/no-such-4711", GOOD),
             "other", 404, "not_found"),
            ("a page nobody serves", "127.0.0.1", request("GET", "/secret-page-4711.html", GOOD),
             "other", 200, "answered"),
            ("test page", "127.0.0.1", request("GET", "/index.html", GOOD), "index", 200, "answered"),
            ("table page", "127.0.0.1", request("GET", "/CleanScreen.html", GOOD), "clean_screen", 200, "answered"),
            ("status", "127.0.0.1", request("GET", "/api/v1/status", GOOD), "api_status", 200, "answered"),
            ("journal", "127.0.0.1", request("GET", "/api/v1/journal", GOOD), "api_journal", 200, "answered"),
            ("description", "127.0.0.1", request("GET", "/api/v1/openapi.json", GOOD), "openapi", 200, "answered"),
            ("route's write", "127.0.0.1", request("GET", ROUTE_WRITE, GOOD), "roomcard", 200, "answered"),
            ("API's write", "127.0.0.1", request("POST", "/api/v1/cards", GOOD, body=WRITE_BODY),
             "api_cards", 200, "replied"),
            ("API's read", "127.0.0.1", request("POST", "/api/v1/cards/read", GOOD, body=b"{}"),
             "api_cards_read", 200, "replied"),
        ]
        seen = {}
        for what, source, data, route, status, outcome in cases:
            with self.subTest(what):
                got, body = exchange(data, source=source)
                self.assertEqual(got, status, body)
            seen[(route, str(status), outcome)] = seen.get((route, str(status), outcome), 0) + 1
        # The first scrape is counted too, once its answer was made.
        seen[("metrics", "200", "answered")] = 1

        # Reads sent together from one address: one runs, four wait, the rest find its share full.
        answers = []
        lock = threading.Lock()

        def read():
            answer = exchange(request("POST", "/api/v1/cards/read", GOOD, body=b"{}"))
            with lock:
                answers.append(answer)

        readers = [threading.Thread(target=read) for _ in range(7)]
        for reader in readers:
            reader.start()
        for reader in readers:
            reader.join(60)
        self.assertEqual(len(answers), 7)
        statuses = sorted(status for status, _ in answers)
        self.assertIn(503, statuses, answers)
        self.assertEqual(set(statuses), {200, 503}, answers)
        seen[("api_cards_read", "200", "replied")] += statuses.count(200)
        seen[("api_cards_read", "503", "queue_share_full")] = statuses.count(503)

        end_text = scrape()
        end = parse_exposition(end_text)
        self.assertEqual(moved(start, end, "roomcard_http_requests_total", "route", "status", "outcome"), seen)
        refused = {}
        for (_, _, outcome), count in seen.items():
            if outcome not in NOT_REFUSALS:
                refused[(outcome,)] = refused.get((outcome,), 0) + count
        self.assertEqual(moved(start, end, "roomcard_refusals_total", "reason"), refused)
        by_status = {}
        for (_, status, _), count in seen.items():
            by_status[(status,)] = by_status.get((status,), 0) + count
        self.assertEqual(moved(start, end, "roomcard_http_requests_total", "status"), by_status)
        self.assertEqual(moved(start, end, "roomcard_card_operations_total", "source", "kind", "outcome"),
                         {("http", "write", "replied"): 1, ("api", "write", "replied"): 1,
                          ("api", "read", "replied"): 1 + statuses.count(200)})

        # Every series that moved was there from the start, at zero; none came of a path as sent.
        for family in COUNTERS:
            with self.subTest(family=family):
                self.assertEqual(series(end, family), series(start, family))
                self.assertEqual({v for _, _, v in start[family]["samples"]}, {0})
        self.assertEqual({l["route"] for _, l, _ in end["roomcard_http_requests_total"]["samples"]}, ROUTES)
        self.assertNotIn("4711", end_text)

        # Prometheus' own checker takes the real scrape: names, types, units, help.
        tool = shutil.which("promtool")
        self.assertIsNotNone(tool, "promtool is needed (Debian's prometheus package: scripts/install-deps.sh test)")
        for text in (start_text, end_text):
            done = subprocess.run([tool, "check", "metrics"], input=text, capture_output=True, text=True, timeout=60)
            self.assertEqual((done.returncode, done.stdout + done.stderr), (0, ""))


class EncoderGauges(BridgeCase, unittest.TestCase):
    """The simulator answers writes and leaves reads without a reply."""

    sim_args = ("--no-reply", "010")

    def gauges(self):
        families = parse_exposition(scrape())
        return {name: families[name]["samples"][0][2]
                for name in ("roomcard_encoder_device_node_present", "roomcard_encoder_device_present",
                             "roomcard_encoder_last_reply_timestamp_seconds")}, families

    def test_the_last_reply_is_timed_and_write_and_read_are_told_apart(self):
        gauges, families = self.gauges()
        self.assertEqual(gauges, {"roomcard_encoder_device_node_present": 1, "roomcard_encoder_device_present": 1,
                                  "roomcard_encoder_last_reply_timestamp_seconds": 0})
        self.assertIn("# HELP roomcard_encoder_device_present Deprecated", scrape())

        # A read without a reply leaves the encoder's time as it was.
        self.assertEqual(exchange(request("POST", "/api/v1/cards/read", body=b"{}"))[0], 504)
        self.assertEqual(self.gauges()[0]["roomcard_encoder_last_reply_timestamp_seconds"], 0)

        before = int(time.time())
        self.assertEqual(exchange(request("POST", "/api/v1/cards", body=WRITE_BODY))[0], 200)
        after = time.time()
        gauges, families = self.gauges()
        self.assertGreaterEqual(gauges["roomcard_encoder_last_reply_timestamp_seconds"], before)
        self.assertLessEqual(gauges["roomcard_encoder_last_reply_timestamp_seconds"], after)

        operations = {key: value for key, value in
                      counts(families, "roomcard_card_operations_total", "source", "kind", "outcome").items() if value}
        self.assertEqual(operations, {("api", "read", "no_reply"): 1, ("api", "write", "replied"): 1})
        durations = {l["kind"]: v for n, l, v in families["roomcard_card_operation_duration_seconds"]["samples"]
                     if n.endswith("_count")}
        self.assertEqual(durations, {"write": 1, "read": 1})

    def test_a_device_node_that_goes_shows_at_once(self):
        self.sim.stop()
        self.sim = None
        gauges, _ = self.gauges()
        self.assertEqual((gauges["roomcard_encoder_device_node_present"], gauges["roomcard_encoder_device_present"]),
                         (0, 0))


if __name__ == "__main__":
    unittest.main()
