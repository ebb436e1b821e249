#!/usr/bin/env python3
"""What one client looping card reads costs the front desk's writes, with the card queue's shares.

    bench/http/card_queue_shares.py [BINARY] [SIM] [CONNECTIONS] [WRITES]
        (default build/roomcard-bridge, build/encoder-sim, 32, 5)

The headless bridge runs with the encoder simulator on COM2. The desk (127.0.0.1):

1. writes a card through /ROOMCARD alone: the time of one card operation;
2. writes WRITES cards one after another while another host (127.0.50.1) loops card reads on
   CONNECTIONS connections (32 is the per-address cap), each sending its next read as soon as
   its last is answered.

For each write under the flood: its status and how long it waited beyond a write alone. Then the
flood's answers by status, the refusals /metrics counted and the "## Refused" lines of the log.

Goal: every desk write is served (200) and waits at most the operation running when it came plus
one of the flood's, about 1 s for a read; the flood's refusals are all counted, and logged once a
minute per address. Not part of ctest.

Listens on port 4444: run it in a network namespace of its own,
    unshare -n bash -c 'ip link set lo up; bench/http/card_queue_shares.py'
"""
import os
import sys
import threading
import time

from bridge_process import running_bridge
from raw_exchange import exchange, status

BINARY = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/roomcard-bridge")
SIM = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else "build/encoder-sim")
CONNECTIONS = int(sys.argv[3]) if len(sys.argv) > 3 else 32
WRITES = int(sys.argv[4]) if len(sys.argv) > 4 else 5
FLOODER = "127.0.50.1"
CARD_WRITE = b"GET /ROOMCARD?ci=0000000001&co=0000000002&roomno=%04d&beep=1 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"
CARD_READ = b"GET /ROOMCARD?ci=0000000001&co=0000000002&roomno=0000&beep=0 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"


class Flood:
    """CONNECTIONS loops of card reads from one address, each a new connection per read."""

    def __init__(self):
        self.stop = threading.Event()
        self.statuses = {}
        self.lock = threading.Lock()
        self.threads = [threading.Thread(target=self.run) for _ in range(CONNECTIONS)]

    def run(self):
        while not self.stop.is_set():
            code = status(exchange(CARD_READ, FLOODER))
            with self.lock:
                self.statuses[code] = self.statuses.get(code, 0) + 1
            if code == 0:
                time.sleep(0.01)

    def __enter__(self):
        for thread in self.threads:
            thread.start()
        return self

    def __exit__(self, *exc):
        self.stop.set()
        for thread in self.threads:
            thread.join(300)


def timed_write(room):
    start = time.monotonic()
    code = status(exchange(CARD_WRITE % room))
    return code, time.monotonic() - start


def refusal_counts():
    body = exchange(b"GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n").split(b"\r\n\r\n", 1)[-1]
    # Every reason is shown from the start, at zero; only those that moved are told.
    return [line.decode() for line in body.splitlines()
            if line.startswith(b"roomcard_refusals_total{") and not line.endswith(b"} 0")]


def main():
    with running_bridge(BINARY, lambda: status(exchange(b"GET /index.html HTTP/1.1\r\n\r\n")) == 200,
                        "the bridge's first answer", ready_timeout=20, simulator=SIM) as bridge:
        print("program: %s; %d connections from %s looping reads; load average %s"
              % (BINARY, CONNECTIONS, FLOODER, open("/proc/loadavg").read().split(" ", 3)[:3]))
        code, alone = timed_write(1)
        print("desk write alone:   %6.2f s (status %d)" % (alone, code))
        waits = []
        with Flood() as flood:
            # The flood's connections are all in and the queue holds its share before the desk comes.
            time.sleep(2)
            for i in range(WRITES):
                code, took = timed_write(100 + i)
                waits.append((code, took - alone))
                print("desk write %d under the flood: %6.2f s (status %d): waited %+.2f s over alone"
                      % (i + 1, took, code, took - alone))
        served = sum(1 for code, _ in waits if code == 200)
        print("desk writes served: %d of %d; longest wait over alone %.2f s; mean %.2f s"
              % (served, len(waits), max(w for _, w in waits), sum(w for _, w in waits) / len(waits)))
        print("flood answers by status: %s" % dict(sorted(flood.statuses.items())))
        print("metrics: %s" % (", ".join(refusal_counts()) or "no refusals counted"))
        with open(bridge.output, "rb") as f:
            refused = [line.decode(errors="replace") for line in f.read().splitlines()
                       if line.startswith(b"## Refused")]
        print("log lines of refusals: %d %s" % (len(refused), refused[:3]))


if __name__ == "__main__":
    main()
