"""The example client of examples/python against the real bridge and the simulator: what a desk
program built on it meets, each outcome as the exception the client promises."""

import json
import os
import socket
import sys
import threading
import unittest

from bridge_harness import BridgeCase, HTTP_PORT, read_to_end

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples", "python"))
import roomcard_client as rc  # noqa: E402

CARD = "000173501010012405011200240502120001010000"
BASE_URL = "http://127.0.0.1:%d" % HTTP_PORT


def write_frames(sim):
    return sum(1 for line in sim.out.lines if b"RX 02 29 34 32" in line)


class ClientCase(BridgeCase):
    def client(self, base_url=BASE_URL):
        return rc.RoomCardClient(base_url, timeout=30)


class ClientAgainstTheEncoder(ClientCase, unittest.TestCase):
    def test_write_read_and_status(self):
        client = self.client()
        card = client.write("0909", "2612160312", "2612171200")
        self.assertEqual((card.operation, card.reply, card.reply_bytes), ("write", "OK", b"OK"))
        self.assertRegex(card.request_id, r"^[0-9a-f]{32}$")
        self.assertTrue(0 <= card.reply_after_ms < 2000, card)

        card = client.read()
        self.assertEqual((card.operation, card.reply, card.reply_bytes), ("read", CARD, CARD.encode()))

        status = client.status()
        self.assertEqual(status["api_version"], 1)
        self.assertEqual((status["encoder"]["com_port"], status["encoder"]["present"]), (2, True))
        last = status["last_operation"]
        self.assertEqual((last["operation"], last["source"], last["outcome"]), ("read", "api", "replied"))
        # The journal query tells both operations, the write with the values the client sent.
        records = client.journal()
        self.assertEqual([(r["operation"], r["room"], r["checkin"], r["checkout"], r["outcome"]) for r in records],
                         [("write", "0909", "2612160312", "2612171200", "replied"),
                          ("read", None, None, None, "replied")])

    def test_a_bad_room_is_invalid_request_and_reaches_no_encoder(self):
        with self.assertRaises(rc.InvalidRequest) as caught:
            self.client().write("909", "2612160312", "2612171200")
        self.assertEqual((caught.exception.status, caught.exception.outcome), (400, "invalid_request"))
        self.assertEqual(caught.exception.errors, [{"field": "room", "message": "exactly 4 digits"}])
        self.assertRegex(caught.exception.request_id, r"^[0-9a-f]{32}$")
        self.assertFalse(any(b"RX" in line for line in self.sim.out.lines))

    def test_a_retry_whose_first_answer_was_lost_gets_the_first_outcome_without_a_second_card(self):
        proxy = AnswerLosingProxy(("127.0.0.1", HTTP_PORT))
        self.addCleanup(proxy.close)
        waits = []
        card = self.client(proxy.url).write_with_retries("0909", "2612160312", "2612171200", sleep=waits.append)
        # The first attempt's answer never reached the client: it retried once, with the same key.
        self.assertEqual(len(waits), 1)
        self.assertEqual(len(proxy.requests), 2)
        keys = [request_header(r, b"idempotency-key") for r in proxy.requests]
        self.assertEqual(keys[0], keys[1])
        self.assertTrue(keys[0])
        # The bridge had answered the first attempt; the retry got that same outcome.
        first = proxy.lost_answer.get(timeout=60)
        self.assertEqual(first["outcome"], "replied")
        self.assertEqual(card, rc.CardReply(first["operation"], first["reply"], first["reply_hex"],
                                            first["reply_after_ms"], first["request_id"]))
        self.sim.out.wait_for(lambda l: b"frame 012" in l)
        self.assertEqual(write_frames(self.sim), 1, "the retry wrote a second card")


class ClientWithASilentEncoder(ClientCase, unittest.TestCase):
    sim_args = ("--silent",)

    def test_no_reply_raises_no_reply_and_is_not_retried(self):
        for name, action in (("write", lambda c: c.write_with_retries("0909", "2612160312", "2612171200",
                                                                          sleep=self.fail)),
                             ("read", lambda c: c.read())):
            with self.subTest(name):
                with self.assertRaises(rc.NoReply) as caught:
                    action(self.client())
                self.assertEqual((caught.exception.status, caught.exception.outcome), (504, "no_reply"))
                self.assertEqual(caught.exception.body["operation"], name)
        self.assertEqual(write_frames(self.sim), 1)


class ClientWithoutTheEncoder(ClientCase, unittest.TestCase):
    start_sim = False

    def test_a_missing_port_is_port_unavailable_with_its_wait(self):
        for name, action in (("write", lambda c: c.write("0909", "2612160312", "2612171200")),
                             ("read", lambda c: c.read())):
            with self.subTest(name):
                with self.assertRaises(rc.PortUnavailable) as caught:
                    action(self.client())
                self.assertEqual((caught.exception.status, caught.exception.outcome), (503, "port_unavailable"))
                self.assertEqual(caught.exception.body["port"], "COM2")
                self.assertIsInstance(caught.exception.retry_after, int)
                self.assertIsInstance(caught.exception, rc.Unavailable)
        # Retried after each wait, with the same key, until the attempts are spent.
        waits = []
        with self.assertRaises(rc.PortUnavailable):
            self.client().write_with_retries("0909", "2612160312", "2612171200", attempts=3, sleep=waits.append)
        self.assertEqual(len(waits), 2)


def request_header(request, name):
    head = request.partition(b"\r\n\r\n")[0]
    for line in head.split(b"\r\n")[1:]:
        field, _, value = line.partition(b":")
        if field.strip().lower() == name:
            return value.strip()
    return None


def read_request(conn):
    """One whole request (head and its Content-Length of body) from a client."""
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = conn.recv(65536)
        if not chunk:
            return data
        data += chunk
    length = int(request_header(data, b"content-length") or 0)
    while len(data.partition(b"\r\n\r\n")[2]) < length:
        chunk = conn.recv(65536)
        if not chunk:
            break
        data += chunk
    return data


class AnswerLosingProxy:
    """Between the client and the bridge: hands the first request on and cuts the client off
    before the answer comes (the answer is kept in `lost_answer`), as a network that fails
    mid-write does; passes every later request and its answer."""

    def __init__(self, upstream):
        import queue
        self.upstream = upstream
        self.requests = []
        self.lost_answer = queue.Queue()
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.url = "http://127.0.0.1:%d" % self.listener.getsockname()[1]
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    def _serve(self):
        accepted = 0
        while True:
            try:
                client, _ = self.listener.accept()
            except OSError:
                return
            accepted += 1
            threading.Thread(target=self._pass, args=(client, accepted == 1), daemon=True).start()

    def _pass(self, client, lose_answer):
        with client:
            client.settimeout(60)
            request = read_request(client)
            self.requests.append(request)
            with socket.create_connection(self.upstream, timeout=60) as bridge:
                bridge.sendall(request)
                if lose_answer:
                    client.shutdown(socket.SHUT_RDWR)
                    client.close()
                answer = read_to_end(bridge)
            if lose_answer:
                self.lost_answer.put(json.loads(answer.partition(b"\r\n\r\n")[2]))
            else:
                client.sendall(answer)

    def close(self):
        self.listener.close()


if __name__ == "__main__":
    unittest.main()
