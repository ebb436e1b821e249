"""The example client against a tiny fake bridge that gives the API's answers in a scripted order
and records what it was sent. Tests against the real bridge and simulator live with the API's
end-to-end tests."""

import base64
import http.server
import json
import threading
import unittest

import roomcard_client as rc

RID = "4f1c2b3a9d8e7f605142332415a6b7c8"
REPLIED = {"outcome": "replied", "operation": "write", "reply": "OK", "reply_hex": "4f4b", "reply_after_ms": 1012,
           "request_id": RID}
DROP = "drop"  # close the connection without an answer


def answer(status, body, **headers):
    raw = body if isinstance(body, bytes) else json.dumps(body).encode()
    content_type = "text/plain" if isinstance(body, bytes) else "application/json; charset=utf-8"
    return status, dict({"Content-Type": content_type, "X-Request-Id": RID}, **headers), raw


def error(status, code, **extra):
    headers = {k: v for k, v in extra.items() if k.replace("_", "-") in ("Retry-After",)}
    body = {"outcome": code, "message": "The sentence for %s." % code, "request_id": RID,
            **{k: v for k, v in extra.items() if k not in headers}}
    return answer(status, body, **{k.replace("_", "-"): v for k, v in headers.items()})


class FakeBridge:
    def __init__(self, script):
        self.script = list(script)
        self.seen = []
        fake = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def handle_one(self):
                length = int(self.headers.get("Content-Length") or 0)
                fake.seen.append((self.command, self.path, dict(self.headers), self.rfile.read(length)))
                step = fake.script.pop(0)
                if step == DROP:
                    self.close_connection = True
                    self.connection.shutdown(2)
                    return
                status, headers, raw = step
                self.send_response(status)
                for name, value in headers.items():
                    self.send_header(name, value)
                self.send_header("Content-Length", str(len(raw)))
                self.end_headers()
                self.wfile.write(raw)

            do_GET = do_POST = handle_one

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.url = "http://127.0.0.1:%d" % self.server.server_address[1]
        threading.Thread(target=self.server.serve_forever, kwargs={"poll_interval": 0.05}, daemon=True).start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()


class ClientCase(unittest.TestCase):
    def bridge(self, *script):
        fake = FakeBridge(script)
        self.addCleanup(fake.close)
        return fake, rc.RoomCardClient(fake.url, user="frontdesk", password="Kiwi-42 pass", timeout=10)


class Calls(ClientCase):
    def test_write_sends_the_values_as_json_with_key_and_credentials(self):
        fake, client = self.bridge(answer(200, REPLIED))
        card = client.write("0101", "2405011200", "2405021200", idempotency_key="stay-4711")
        self.assertEqual(card, rc.CardReply("write", "OK", "4f4b", 1012, RID))
        self.assertEqual(card.reply_bytes, b"OK")
        method, path, headers, body = fake.seen[0]
        self.assertEqual((method, path), ("POST", "/api/v1/cards"))
        self.assertEqual(json.loads(body), {"room": "0101", "checkin": "2405011200", "checkout": "2405021200"})
        self.assertEqual(headers["Content-Type"], "application/json")
        self.assertEqual(headers["Idempotency-Key"], "stay-4711")
        self.assertEqual(headers["Authorization"], "Basic " + base64.b64encode(b"frontdesk:Kiwi-42 pass").decode())

    def test_read_status_and_journal(self):
        status = {"api_version": 1, "uptime_seconds": 5}
        record = {"room": "0909", "outcome": "replied"}
        fake, client = self.bridge(answer(200, dict(REPLIED, operation="read", reply="\ufffd", reply_hex="ff")),
                                   answer(200, status), answer(200, {"records": [record]}))
        self.assertEqual(client.read().reply_bytes, b"\xff")
        self.assertEqual(client.status(), status)
        self.assertEqual(client.journal(room="0909", limit=5), [record])
        self.assertEqual([(m, p, b) for m, p, _, b in fake.seen],
                         [("POST", "/api/v1/cards/read", b"{}"), ("GET", "/api/v1/status", b""),
                          ("GET", "/api/v1/journal?room=0909&limit=5", b"")])
        self.assertNotIn("Idempotency-Key", fake.seen[0][2])

    def test_every_outcome_is_an_exception_of_its_own(self):
        cases = [
            (error(400, "invalid_request", errors=[{"field": "room", "message": "exactly 4 digits"}]),
             rc.InvalidRequest, None),
            (error(504, "no_reply", operation="write"), rc.NoReply, None),
            (error(503, "port_unavailable", Retry_After="5", port="COM2"), rc.PortUnavailable, 5),
            (error(503, "queue_full", Retry_After="1"), rc.QueueFull, 1),
            (error(503, "ending", Retry_After="10"), rc.Ending, 10),
            (error(503, "journal_unavailable", Retry_After="30"), rc.JournalUnavailable, 30),
            (error(500, "port_lost", port="COM2"), rc.PortLost, None),
            (error(500, "internal_error"), rc.InternalError, None),
            (error(409, "interrupted"), rc.Interrupted, None),
            (error(422, "idempotency_key_reused"), rc.IdempotencyKeyReused, None),
            (error(404, "not_found"), rc.NotFound, None),
            (error(405, "method_not_allowed"), rc.MethodNotAllowed, None),
            (answer(401, b"A user name and password are needed.", **{"WWW-Authenticate": 'Basic realm="x"'}),
             rc.NotAuthorized, None),
            (answer(403, b"Pages of this web site are not allowed to use the card service."), rc.Forbidden, None),
            (answer(429, b"Too many failed logins; try again in a minute.", **{"Retry-After": "60"}),
             rc.TooManyFailures, 60),
            (answer(503, b"Too many logins are waiting to be checked; try again in a few seconds.",
                    **{"Retry-After": "5"}), rc.LoginsWaiting, 5),
            (answer(408, b"The request did not arrive in time."), rc.RequestTimeout, None),
            (answer(400, b"Conflicting Content-Length headers."), rc.InvalidRequest, None),
            (answer(411, b"A POST body needs a Content-Length."), rc.ProtocolError, None),
            (answer(200, b"OK"), rc.ProtocolError, None),
            (answer(504, {"outcome": "smoke"}), rc.ProtocolError, None),
            (answer(200, {"outcome": "replied"}), rc.ProtocolError, None),
            ((502, {"Content-Type": "application/json"}, b"<html>"), rc.ProtocolError, None),
            (DROP, rc.BridgeUnreachable, None),
        ]
        for step, kind, retry_after in cases:
            with self.subTest(kind.__name__, step=str(step)[:80]):
                _, client = self.bridge(step)
                with self.assertRaises(kind) as caught:
                    client.write("0101", "2405011200", "2405021200")
                self.assertIs(type(caught.exception), kind)
                self.assertEqual(caught.exception.retry_after, retry_after)
                self.assertTrue(str(caught.exception))
                if step != DROP and step[2].startswith(b"{\"outcome\": \"") and kind is not rc.ProtocolError:
                    self.assertEqual(caught.exception.request_id, RID)
                    self.assertEqual(str(caught.exception), json.loads(step[2])["message"])
        _, client = self.bridge(error(400, "invalid_request", errors=[{"field": "room", "message": "exactly 4 digits"}]))
        with self.assertRaises(rc.InvalidRequest) as caught:
            client.write("101", "2405011200", "2405021200")
        self.assertEqual(caught.exception.errors, [{"field": "room", "message": "exactly 4 digits"}])

    def test_a_bridge_that_is_not_there_is_unreachable(self):
        fake, _ = self.bridge()
        url = fake.url
        fake.close()
        with self.assertRaises(rc.BridgeUnreachable):
            rc.RoomCardClient(url, timeout=5).status()


    def test_the_default_timeout_outlasts_a_full_queue(self):
        # At worst 16 operations wait ahead of a write, 2 s each, then the write's own 2 s: a
        # client that gives up sooner retries a write that was still to come.
        self.assertGreaterEqual(rc.RoomCardClient().timeout, 16 * 2 + 2)


class Retries(ClientCase):
    def write(self, client, **options):
        self.slept = []
        return client.write_with_retries("0101", "2405011200", "2405021200", sleep=self.slept.append, **options)

    def keys(self, fake):
        return [headers.get("Idempotency-Key") for _, _, headers, _ in fake.seen]

    def test_what_started_nothing_or_got_no_answer_is_retried_with_the_same_key(self):
        fake, client = self.bridge(error(503, "queue_full", Retry_After="2"), DROP,
                                   error(503, "port_unavailable", port="COM2"),
                                   answer(503, b"Too many logins are waiting to be checked; try again in a few seconds.",
                                          **{"Retry-After": "3"}),
                                   answer(408, b"The request did not arrive in time."), answer(200, REPLIED))
        self.assertEqual(self.write(client, backoff=0.5, attempts=6).reply, "OK")
        keys = self.keys(fake)
        self.assertEqual(len(keys), 6)
        self.assertEqual(len(set(keys)), 1)
        self.assertRegex(keys[0], r"^[0-9a-f]{32}$")
        # Retry-After when given; otherwise a wait that doubles with each attempt (0.5 s, 1 s, 2 s, ...),
        # less a random part of up to half, so that desks that failed together do not retry together.
        self.assertEqual(self.slept[0], 2)
        self.assertTrue(0.5 <= self.slept[1] <= 1.0, self.slept)
        self.assertTrue(1.0 <= self.slept[2] <= 2.0, self.slept)
        self.assertEqual(self.slept[3], 3)
        self.assertTrue(4.0 <= self.slept[4] <= 8.0, self.slept)

    def test_outcomes_of_a_used_encoder_and_refusals_are_not_retried(self):
        for step, kind in [(error(504, "no_reply"), rc.NoReply), (error(500, "port_lost"), rc.PortLost),
                           (error(409, "interrupted"), rc.Interrupted),
                           (error(422, "idempotency_key_reused"), rc.IdempotencyKeyReused),
                           (error(400, "invalid_request"), rc.InvalidRequest),
                           (answer(401, b"A user name and password are needed."), rc.NotAuthorized)]:
            with self.subTest(kind.__name__):
                fake, client = self.bridge(step, answer(200, REPLIED))
                with self.assertRaises(kind):
                    self.write(client)
                self.assertEqual(len(fake.seen), 1)
                self.assertEqual(self.slept, [])

    def test_the_last_failure_is_raised_when_the_attempts_are_used_up(self):
        fake, client = self.bridge(*[error(503, "ending", Retry_After="1")] * 3)
        with self.assertRaises(rc.Ending):
            self.write(client, attempts=3, idempotency_key="stay-4711-1")
        self.assertEqual(self.keys(fake), ["stay-4711-1"] * 3)
        self.assertEqual(self.slept, [1, 1])

    def test_waits_are_capped(self):
        fake, client = self.bridge(error(503, "queue_full", Retry_After="120"), answer(200, REPLIED))
        self.write(client, max_backoff=8.0)
        self.assertEqual(self.slept, [8.0])


if __name__ == "__main__":
    unittest.main()
