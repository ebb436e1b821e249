"""The card journal against a flood of cheap failures: the history and the idempotency keys
survive it, and a restart, because attempts that never reach the encoder are only counted."""

import json
import os
import threading
import unittest

from bridge_harness import BridgeCase, Bridge, Simulator, raw_request
from test_api import WRITE, call_json, write_frames

FLOOD = 100000
# No more than one client address's share of the card queue (4), so that every request
# reaches its failure rather than a full share's 503.
CLIENTS = 4


def flood(requests):
    """Sends every request of `requests` (a function of the request's number) from CLIENTS
    threads; returns the set of status lines the bridge answered with."""
    statuses = set()
    lock = threading.Lock()
    numbers = iter(range(FLOOD))

    def client():
        seen = set()
        while True:
            with lock:
                n = next(numbers, None)
            if n is None:
                break
            answer = raw_request(requests(n))
            seen.add(answer.split(b"\r\n", 1)[0])
        with lock:
            statuses.update(seen)

    threads = [threading.Thread(target=client) for _ in range(CLIENTS)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    return statuses


def keyed_write(n):
    body = json.dumps(dict(WRITE, room="%04d" % (n % 10000))).encode()
    return (b"POST /api/v1/cards HTTP/1.1\r\nContent-Type: application/json\r\nIdempotency-Key: flood-%d\r\n"
            b"Content-Length: %d\r\n\r\n%s" % (n, len(body), body))


def route_write(n):
    return b"GET /ROOMCARD?ci=2612160312&co=2612171200&roomno=%04d&beep=1 HTTP/1.1\r\n\r\n" % (n % 10000)


class JournalFlood(BridgeCase, unittest.TestCase):
    def test_a_flood_of_failures_erases_no_history_and_no_key(self):
        key = {"Idempotency-Key": "stay-4711-card-1"}
        status, _, first = call_json("POST", "/api/v1/cards", WRITE, key)
        self.assertEqual((status, first["outcome"]), (200, "replied"))
        self.sim.out.wait_for(lambda l: b"frame 012" in l)
        self.assertTrue(raw_request(route_write(101)).endswith(b"\r\n\r\nOK"))
        self.sim.out.wait_for(lambda l: len([x for x in self.sim.out.lines if b"frame 012" in x]) >= 2)

        # The encoder is unplugged: every card request fails at once.
        self.sim.stop()
        self.sim = None
        self.assertEqual(flood(route_write), {b"HTTP/1.1 500 Internal Server Error"})
        self.assertEqual(flood(keyed_write), {b"HTTP/1.1 503 Service Unavailable"})

        self.bridge.terminate()
        self.sim = Simulator(self.ports_dir, 2)
        self.bridge = Bridge(self.config_home, self.workdir)

        # The key answered before the flood still answers, without the encoder.
        status, _, again = call_json("POST", "/api/v1/cards", WRITE, key)
        self.assertEqual((status, again), (200, first))
        self.assertEqual(write_frames(self.sim), 0, "a retry wrote a second card")

        status, _, body = call_json("GET", "/api/v1/journal?limit=1000")
        self.assertEqual(status, 200)
        records = body["records"]
        operations = [r for r in records if r["kind"] == "operation"]
        self.assertEqual([(r["room"], r["idempotency_key"]) for r in operations],
                         [("0909", "stay-4711-card-1"), ("0101", None)])
        summaries = [r for r in records if r["kind"] == "summary"]
        self.assertEqual({(r["client"], r["outcome"]) for r in summaries}, {("127.0.0.1", "port_unavailable")})
        self.assertEqual(sum(r["count"] for r in summaries), 2 * FLOOD)
        # A few records a minute, not one a request.
        self.assertLess(len(records), 100)


if __name__ == "__main__":
    unittest.main()
