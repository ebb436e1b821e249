"""The OpenAPI checker against hand-written answers of the agreed shapes: the ones of those shapes
must pass, and each kind of departure must be caught, or the checker could not catch the server."""

import json
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))

from openapi_conformance import OpenApiDocument  # noqa: E402

JSON = "application/json; charset=utf-8"
RID = "4f1c2b3a9d8e7f605142332415a6b7c8"


def api(status_headers=(), content_type=JSON):
    return [("Content-Type", content_type), ("X-Request-Id", RID), ("Cache-Control", "no-store"),
            ("Connection", "close"), ("Server", "Indy/9.0.18"), *status_headers]


def body(value):
    return json.dumps(value).encode()


REPLIED = {"outcome": "replied", "operation": "write", "reply": "OK", "reply_hex": "4f4b", "reply_after_ms": 1012,
           "request_id": RID}
RECORD = {"id": 41, "kind": "operation", "time": "2026-12-16T03:12:00.000Z", "source": {"kind": "api", "address": "192.0.2.7", "user": "desk"},
          "operation": "write", "room": "0909", "checkin": "2612160300", "checkout": "2612171200",
          "outcome": "replied", "reply": "OK", "reply_hex": "4f4b", "duration_ms": 2014, "request_id": RID,
          "idempotency_key": "stay-4711-key-1"}
STATUS = {"program_version": "1.1.0+g467ff87", "api_version": 1, "listen": {"address": "0.0.0.0", "port": 4444},
          "encoder": {"com_port": 2, "device": "/dev/ttyS1", "present": True}, "card_operation_running": False,
          "card_operations_waiting": 0,
          "last_operation": {"operation": "read", "source": "operator", "outcome": "no_reply",
                             "finished_at": "2026-12-16T10:12:20.123Z"},
          "journal": {"writable": True, "last_error": None, "oldest": "2026-01-02T08:00:00.000Z", "bytes": 81920,
                      "records": 1200, "unrecorded_operations": 0, "removed_by_size_cap": 0},
          "uptime_seconds": 3600}
SUMMARY = {"id": 42, "kind": "summary", "outcome": "port_unavailable", "client": "192.0.2.7", "count": 2900,
           "first": "2026-12-16T03:13:00.000Z", "last": "2026-12-16T03:13:59.990Z"}


def error(code, **extra):
    return {"outcome": code, "message": "One sentence.", "request_id": RID, **extra}


CONFORMING = [
    ("write replied", "POST", "/api/v1/cards", 200, api(), body(REPLIED)),
    ("read replied, Big5 bytes that are no text", "POST", "/api/v1/cards/read", 200, api(),
     body(dict(REPLIED, operation="read", reply="\ufffd42", reply_hex="ff3432"))),
    ("field errors", "POST", "/api/v1/cards", 400, api(),
     body(error("invalid_request", errors=[{"field": "room", "message": "exactly 4 digits"}]))),
    ("write with another method", "GET", "/api/v1/cards", 405, api([("Allow", "POST")]),
     body(error("method_not_allowed"))),
    ("status with another method", "DELETE", "/api/v1/status", 405, api([("Allow", "GET, HEAD")]),
     body(error("method_not_allowed"))),
    ("interrupted", "POST", "/api/v1/cards", 409, api(), body(error("interrupted", operation="write"))),
    ("form body", "POST", "/api/v1/cards", 415, api(), body(error("unsupported_media_type"))),
    ("read with a text body", "POST", "/api/v1/cards/read", 415, api(), body(error("unsupported_media_type"))),
    ("key reused", "POST", "/api/v1/cards", 422, api(), body(error("idempotency_key_reused"))),
    ("port lost", "POST", "/api/v1/cards/read", 500, api(),
     body(error("port_lost", port="COM2", operation="read"))),
    ("port unavailable", "POST", "/api/v1/cards", 503, api([("Retry-After", "5")]),
     body(error("port_unavailable", port="COM2", operation="write"))),
    ("journal unavailable", "POST", "/api/v1/cards", 503, api([("Retry-After", "30")]),
     body(error("journal_unavailable"))),
    ("no reply", "POST", "/api/v1/cards", 504, api(), body(error("no_reply", operation="write"))),
    ("status", "GET", "/api/v1/status", 200, api(), body(STATUS)),
    ("status of a fresh bridge", "HEAD", "/api/v1/status", 200, api(),
     body(dict(STATUS, last_operation=None, encoder={"com_port": None, "device": None, "present": False}))),
    ("journal", "GET", "/api/v1/journal?room=0909&limit=5", 200, api(),
     body({"records": [RECORD, dict(RECORD, id=40, outcome="started", reply=None, reply_hex=None, duration_ms=None,
                                    source={"kind": "operator", "address": None, "user": None}), SUMMARY],
           "before": 40})),
    ("journal busy", "GET", "/api/v1/journal", 503, api([("Retry-After", "1")]), body(error("journal_busy"))),
    ("journal query refused", "GET", "/api/v1/journal?limit=0", 400, api(), body(error("invalid_request"))),
    ("unknown path", "GET", "/api/v1/rooms", 404, api(), body(error("not_found"))),
    ("document", "GET", "/api/v1/openapi.json", 200, api(), b'{"openapi": "3.1.0"}'),
    ("metrics", "GET", "/metrics", 200, [("Content-Type", "text/plain; version=0.0.4; charset=utf-8")],
     b"roomcard_card_operations_waiting 0\n"),
    ("credentials asked for, readable by a listed page", "POST", "/api/v1/cards", 401,
     [("Content-Type", "text/plain"), ("WWW-Authenticate", 'Basic realm="RoomCard Bridge"'),
      ("Access-Control-Allow-Origin", "https://pms.example.com"), ("Vary", "Origin"),
      ("Access-Control-Allow-Credentials", "true"),
      ("Access-Control-Expose-Headers", "X-Request-Id, Retry-After")],
     b"A user name and password are needed."),
    ("page of another site", "POST", "/api/v1/cards", 403, [("Content-Type", "text/plain")],
     b"Pages of this web site are not allowed to use the card service."),
    ("logins waiting, before a card operation", "POST", "/api/v1/cards", 503,
     [("Content-Type", "text/plain"), ("Retry-After", "2")],
     b"Too many logins are waiting to be checked; try again in a few seconds."),
    ("logins waiting, before the status", "GET", "/api/v1/status", 503,
     [("Content-Type", "text/plain"), ("Retry-After", "2")],
     b"Too many logins are waiting to be checked; try again in a few seconds."),
    ("request too slow", "POST", "/api/v1/cards/read", 408, [("Content-Type", "text/plain")],
     b"The request did not arrive in time."),
    ("lengths that differ", "POST", "/api/v1/cards", 400, [("Content-Type", "text/plain")],
     b"Conflicting Content-Length headers."),
    ("lengths that differ on a preflight", "OPTIONS", "/api/v1/journal", 400, [("Content-Type", "text/plain")],
     b"Conflicting Content-Length headers."),
    ("a chunked write", "POST", "/api/v1/cards", 411, [("Content-Type", "text/plain")],
     b"A POST body needs a Content-Length."),
    ("preflight", "OPTIONS", "/api/v1/cards", 204,
     [("Access-Control-Allow-Origin", "https://pms.example.com"), ("Vary", "Origin"),
      ("Access-Control-Allow-Credentials", "true"), ("Access-Control-Allow-Methods", "GET, HEAD, POST"),
      ("Access-Control-Allow-Headers", "Authorization, Content-Type, Idempotency-Key, X-Request-Id"),
      ("Access-Control-Max-Age", "600")], b""),
]

NOT_CONFORMING = [
    ("upper-case hex", "POST", "/api/v1/cards", 200, api(), body(dict(REPLIED, reply_hex="4F4B")), "reply_hex"),
    ("no request id header", "POST", "/api/v1/cards", 200, api()[:1] + api()[2:], body(REPLIED), "X-Request-Id"),
    ("request id too long", "POST", "/api/v1/cards", 200,
     [("X-Request-Id", "x" * 65)] + api()[2:] + api()[:1], body(REPLIED), "X-Request-Id"),
    ("cacheable", "GET", "/api/v1/status", 200, [h if h[0] != "Cache-Control" else ("Cache-Control", "max-age=60")
                                                  for h in api()], body(STATUS), "Cache-Control"),
    ("replied without its time", "POST", "/api/v1/cards", 200, api(),
     body({k: v for k, v in REPLIED.items() if k != "reply_after_ms"}), "reply_after_ms"),
    ("negative time", "POST", "/api/v1/cards", 200, api(), body(dict(REPLIED, reply_after_ms=-1)), "reply_after_ms"),
    ("unavailable without Retry-After", "POST", "/api/v1/cards", 503, api(), body(error("queue_full")),
     "Retry-After"),
    ("code of another status", "POST", "/api/v1/cards", 503, api([("Retry-After", "5")]), body(error("no_reply")),
     "outcome"),
    ("journal refusal on a read", "POST", "/api/v1/cards/read", 503, api([("Retry-After", "5")]),
     body(error("journal_unavailable")), "outcome"),
    ("field outside the one error shape", "POST", "/api/v1/cards", 400, api(),
     body(error("invalid_request", detail="x")), "detail"),
    ("error without its message", "POST", "/api/v1/cards", 504, api(),
     body({"outcome": "no_reply", "request_id": RID}), "message"),
    ("undocumented status", "POST", "/api/v1/cards", 418, api(), body(error("internal_error")), "418"),
    ("media type refusal under another status", "POST", "/api/v1/cards", 400, api(),
     body(error("unsupported_media_type")), "outcome"),
    ("key reuse is not an outcome of a read", "POST", "/api/v1/cards/read", 422, api(),
     body(error("idempotency_key_reused")), "422"),
    ("HTML answer", "POST", "/api/v1/cards", 200, api(content_type="text/html"), body(REPLIED), "content type"),
    ("JSON without its charset", "POST", "/api/v1/cards", 200, api(content_type="application/json"), body(REPLIED),
     "charset"),
    ("body not JSON", "POST", "/api/v1/cards", 504, api(), b"no reply", "not JSON"),
    ("body not UTF-8", "POST", "/api/v1/cards", 200, api(), b'{"reply": "\xa6\xc7"}', "UTF-8"),
    ("405 without Allow", "PUT", "/api/v1/cards", 405, api(), body(error("method_not_allowed")), "Allow"),
    ("405 for a documented method", "POST", "/api/v1/cards", 405, api([("Allow", "POST")]),
     body(error("method_not_allowed")), "405"),
    ("unknown path answered 200", "GET", "/api/v1/rooms", 200, api(), body({}), "not a documented path"),
    ("status of another API version", "GET", "/api/v1/status", 200, api(), body(dict(STATUS, api_version=2)),
     "api_version"),
    ("status with a field of its own", "GET", "/api/v1/status", 200, api(), body(dict(STATUS, uptime="1h")),
     "uptime"),
    ("record without its idempotency key", "GET", "/api/v1/journal", 200, api(),
     body({"records": [{k: v for k, v in RECORD.items() if k != "idempotency_key"}], "before": None}),
     "idempotency_key"),
    ("record time without milliseconds", "GET", "/api/v1/journal", 200, api(),
     body({"records": [dict(RECORD, time="2026-12-16T03:12:00Z")], "before": None}), "time"),
    ("unknown source kind", "GET", "/api/v1/journal", 200, api(),
     body({"records": [dict(RECORD, source={"kind": "robot", "address": None, "user": None})], "before": None}),
     "kind"),
    ("summary without its count", "GET", "/api/v1/journal", 200, api(),
     body({"records": [{k: v for k, v in SUMMARY.items() if k != "count"}], "before": None}), "count"),
    ("preflight with a body's content", "OPTIONS", "/api/v1/cards", 204,
     [("Access-Control-Allow-Origin", "https://pms.example.com"), ("Access-Control-Allow-Methods", "GET, HEAD, POST"),
      ("Access-Control-Allow-Headers", "Authorization, Content-Type, Idempotency-Key, X-Request-Id"),
      ("Access-Control-Max-Age", "600")], b"x", "body"),
    ("preflight that lets no credentials through", "OPTIONS", "/api/v1/cards", 204,
     [("Access-Control-Allow-Origin", "https://pms.example.com"), ("Access-Control-Allow-Credentials", "false"),
      ("Access-Control-Allow-Methods", "GET, HEAD, POST"),
      ("Access-Control-Allow-Headers", "Authorization, Content-Type, Idempotency-Key, X-Request-Id"),
      ("Access-Control-Max-Age", "600")], b"", "Access-Control-Allow-Credentials"),
    ("refusal text of its own", "GET", "/api/v1/status", 403, [("Content-Type", "text/plain")], b"Go away.",
     "body"),
    ("logins waiting without Retry-After", "POST", "/api/v1/cards", 503, [("Content-Type", "text/plain")],
     b"Too many logins are waiting to be checked; try again in a few seconds.", "Retry-After"),
    ("JSON refusal without its request id", "POST", "/api/v1/cards", 503,
     [h for h in api([("Retry-After", "5")]) if h[0] != "X-Request-Id"], body(error("queue_full")), "X-Request-Id"),
    ("JSON refusal that may be cached", "GET", "/api/v1/journal", 400,
     [h for h in api() if h[0] != "Cache-Control"], body(error("invalid_request")), "Cache-Control"),
    ("a text of another refusal", "POST", "/api/v1/cards", 400, [("Content-Type", "text/plain")],
     b"The request did not arrive in time.", "body"),
    ("length required of a read-only path", "GET", "/api/v1/status", 411, [("Content-Type", "text/plain")],
     b"A POST body needs a Content-Length.", "411"),
]


class Checker(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.doc = OpenApiDocument()

    def test_answers_of_the_agreed_shapes_conform(self):
        for name, method, path, status, headers, raw in CONFORMING:
            with self.subTest(name):
                self.assertEqual(self.doc.problems(method, path, status, headers, raw), [])
                self.doc.assert_conforms(method, path, status, headers, raw)

    def test_every_departure_is_named(self):
        for name, method, path, status, headers, raw, named in NOT_CONFORMING:
            with self.subTest(name):
                found = self.doc.problems(method, path, status, headers, raw)
                self.assertTrue(found, "no problem found")
                self.assertIn(named, "\n".join(found))
                with self.assertRaises(AssertionError):
                    self.doc.assert_conforms(method, path, status, headers, raw)

    def test_the_document_lists_every_agreed_status(self):
        expected = {
            ("POST", "/api/v1/cards"): {200, 400, 401, 403, 408, 409, 411, 413, 415, 422, 429, 431, 500, 503, 504},
            ("POST", "/api/v1/cards/read"): {200, 400, 401, 403, 408, 411, 413, 415, 429, 431, 500, 503, 504},
            ("GET", "/api/v1/status"): {200, 400, 401, 403, 408, 413, 429, 431, 500, 503},
            ("GET", "/api/v1/journal"): {200, 400, 401, 403, 408, 413, 429, 431, 500, 503},
            ("GET", "/api/v1/openapi.json"): {200, 400, 401, 403, 408, 413, 429, 431, 500, 503},
            ("GET", "/metrics"): {200, 400, 401, 403, 408, 429, 503},
            ("OPTIONS", "/api/v1/cards"): {204, 400, 401, 403, 408, 413, 429, 431, 503},
        }
        for (method, path), statuses in expected.items():
            with self.subTest(method=method, path=path):
                self.assertEqual(self.doc.documented_statuses(method, path), statuses)
        # HEAD is declared wherever GET is, with GET's answers; nowhere else.
        for path, item in self.doc.document["paths"].items():
            with self.subTest(path=path):
                self.assertEqual("head" in item, "get" in item)
                if "get" in item:
                    self.assertEqual(item["head"]["responses"], item["get"]["responses"])
        # Every header parameter shows what a client sends, so that a generated request is real.
        for name, parameter in self.doc.document["components"]["parameters"].items():
            if parameter["in"] == "header":
                with self.subTest(parameter=name):
                    self.assertIn("example", parameter)
        # A method a path does not take, and a path not listed, are answered beside the paths.
        self.assertEqual(self.doc.expected_response("PATCH", "/api/v1/journal", 405)[1], None)
        self.assertEqual(self.doc.expected_response("GET", "/api/v1/nothing", 404)[1], None)
        codes = set(self.doc.document["components"]["schemas"]["Error"]["properties"]["outcome"]["enum"])
        self.assertEqual(codes, {"invalid_request", "unsupported_media_type", "method_not_allowed", "not_found", "no_reply", "port_unavailable",
                                 "queue_full", "ending", "journal_unavailable", "journal_busy", "port_lost", "interrupted",
                                 "idempotency_key_reused", "internal_error"})

    def test_answers_are_told_apart_by_their_documented_kind(self):
        cases = [
            ("POST", "/api/v1/cards", 503, api([("Retry-After", "5")]), body(error("queue_full")),
             ("POST", "/api/v1/cards", 503, "queue_full")),
            ("POST", "/api/v1/cards", 503, [("Content-Type", "text/plain"), ("Retry-After", "2")],
             b"Too many logins are waiting to be checked; try again in a few seconds.",
             ("POST", "/api/v1/cards", 503, "Too many logins are waiting to be checked; try again in a few seconds.")),
            ("GET", "/api/v1/status?x=1", 200, api(), body(STATUS), ("GET", "/api/v1/status", 200, "application/json")),
            ("OPTIONS", "/api/v1/cards", 403, [("Content-Type", "text/plain")],
             b"This computer is not allowed to use the card service.",
             ("OPTIONS", "/api/v1/cards", 403, "This computer is not allowed to use the card service.")),
            ("GET", "/api/v1/cards", 405, api([("Allow", "POST")]), body(error("method_not_allowed")),
             ("method-not-allowed", "*", 405, "method_not_allowed")),
            ("GET", "/api/v1/rooms", 404, api(), body(error("not_found")), ("unknown-path", "*", 404, "not_found")),
        ]
        documented = self.doc.documented_kinds()
        for method, path, status, headers, raw, kind in cases:
            with self.subTest(method=method, path=path, status=status):
                self.assertEqual(self.doc.kind_of(method, path, status, headers, raw), kind)
                self.assertIn(kind, documented)
        # An error's outcomes are those its response narrows the shared shape to.
        self.assertNotIn(("POST", "/api/v1/cards/read", 503, "journal_unavailable"), documented)
        self.assertNotIn(("POST", "/api/v1/cards", 400, "queue_full"), documented)
        self.assertIn(("POST", "/api/v1/cards/read", 503, "ending"), documented)

    def test_conforming_answers_are_noted_for_the_check_after_the_suites(self):
        import tempfile
        from openapi_conformance import SEEN_DIR_VARIABLE, seen_kinds
        with tempfile.TemporaryDirectory() as folder:
            os.environ[SEEN_DIR_VARIABLE] = folder
            try:
                self.doc.assert_conforms("POST", "/api/v1/cards", 200, api(), body(REPLIED))
                self.doc.assert_conforms("HEAD", "/api/v1/status", 200, api(), body(STATUS))
                with self.assertRaises(AssertionError):
                    self.doc.assert_conforms("POST", "/api/v1/cards", 418, api(), body(error("internal_error")))
            finally:
                del os.environ[SEEN_DIR_VARIABLE]
            # A HEAD answer is not its own kind (its body is not sent); an answer that does not conform is
            # no proof of the document.
            self.assertEqual(seen_kinds(folder), {("POST", "/api/v1/cards", 200, "application/json")})


if __name__ == "__main__":
    unittest.main()
