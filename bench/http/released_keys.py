#!/usr/bin/env python3
"""Memory of the idempotency keys while the encoder is missing. The headless bridge writes one
card with a key while the encoder (the simulator on COM2) is there, a key it keeps for 24 hours;
then the encoder goes (its port's link is removed) and CLIENTS clients send ROUNDS rounds, each of
COUNT API writes without a key and then COUNT with a new key each. The missing encoder turns them
all away (port_unavailable), so every key is released. Prints the resident memory after each
half round, and what the keyed writes added beyond the plain ones (the activity log grows by the
same trace lines for both, up to its budget). Goal: the keys add nothing, since a released key
leaves nothing behind. Not run by ctest.

    bench/http/released_keys.py [BINARY] [SIM] [ROUNDS] [COUNT] [CLIENTS]
        (default build/roomcard-bridge, build/encoder-sim, 3, 100000, 8)

The journal goes to a temporary folder, in memory (/dev/shm) where there is one, so that its
flushes do not set the pace. Listens on port 4444: run it in a network namespace of its own,
    unshare -n bash -c 'ip link set lo up; bench/http/released_keys.py'
"""
import collections
import json
import os
import shutil
import socket
import sys
import tempfile
import threading
import time

from bridge_process import running_bridge

BINARY = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/roomcard-bridge")
SIM = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else "build/encoder-sim")
ROUNDS = int(sys.argv[3]) if len(sys.argv) > 3 else 3
COUNT = int(sys.argv[4]) if len(sys.argv) > 4 else 100000
CLIENTS = int(sys.argv[5]) if len(sys.argv) > 5 else 8
PORT = 4444
BODY = json.dumps({"room": "0909", "checkin": "2612160312", "checkout": "2612171200"}).encode()


def rss_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return -1


def write(key, source="127.0.0.1"):
    """One API write, with `key` unless it is None; returns its outcome."""
    key_line = b"Idempotency-Key: %s\r\n" % key.encode() if key is not None else b""
    request = (b"POST /api/v1/cards HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n%s"
               b"Content-Length: %d\r\n\r\n%s" % (key_line, len(BODY), BODY))
    with socket.create_connection(("127.0.0.1", PORT), timeout=30, source_address=(source, 0)) as s:
        s.sendall(request)
        answer = b""
        while True:
            chunk = s.recv(65536)
            if not chunk:
                break
            answer += chunk
    _, _, body = answer.partition(b"\r\n\r\n")
    try:
        return json.loads(body)["outcome"]
    except (ValueError, KeyError):
        return "no answer" if not answer else answer.split(b"\r\n", 1)[0].decode()


def listening():
    try:
        with socket.create_connection(("127.0.0.1", PORT), timeout=0.2) as s:
            s.sendall(b"GET /api/v1/status HTTP/1.1\r\n\r\n")
            while s.recv(4096):
                pass
        return True
    except OSError:
        return False


def send_round(round_number, keyed):
    """COUNT writes from CLIENTS clients (each from an address of its own), each with a new key
    when `keyed`; their outcomes."""
    outcomes = collections.Counter()
    lock = threading.Lock()

    def client(index):
        source = "127.0.1.%d" % (index + 1)
        for n in range(index, COUNT, CLIENTS):
            outcome = write("r%d-%d" % (round_number, n) if keyed else None, source)
            with lock:
                outcomes[outcome] += 1

    threads = [threading.Thread(target=client, args=(i,)) for i in range(CLIENTS)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    return outcomes


def main():
    state = tempfile.mkdtemp(prefix="roomcard-keys-", dir="/dev/shm" if os.path.isdir("/dev/shm") else None)
    os.environ["XDG_STATE_HOME"] = state
    try:
        with running_bridge(BINARY, listening, "the port", simulator=SIM, keep_output=False) as bridge:
            if write("kept-while-the-encoder-was-there") != "replied":
                sys.exit("the first write, with the encoder there, did not succeed")
            os.unlink(os.path.join(bridge.folder, "config", "roomcard-bridge", "ports", "COM2"))
            last = rss_kib(bridge.pid)
            print("before: %d KiB" % last, flush=True)
            added = {False: 0, True: 0}
            for r in range(1, ROUNDS + 1):
                for keyed in (False, True):
                    start = time.monotonic()
                    outcomes = send_round(r, keyed)
                    now = rss_kib(bridge.pid)
                    added[keyed] += now - last
                    print("round %d, %d writes %s: %d KiB, %+d KiB (%.0f s; %s)"
                          % (r, COUNT, "with a new key each" if keyed else "without a key", now, now - last,
                             time.monotonic() - start, dict(outcomes)), flush=True)
                    last = now
            print("keyed writes added beyond plain ones: %+d KiB per %d writes"
                  % ((added[True] - added[False]) / ROUNDS, COUNT), flush=True)
    finally:
        shutil.rmtree(state, ignore_errors=True)


if __name__ == "__main__":
    main()
