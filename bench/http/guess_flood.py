#!/usr/bin/env python3
"""What password guesses from other hosts cost the front desk, with credentials set.

    bench/http/guess_flood.py [BINARY] [SIM] [ADDRESSES] [CLIENTS] [REQUESTS]
        (default build/roomcard-bridge, build/encoder-sim, 60, 5, 50)

The headless bridge runs with credentials and the encoder simulator on COM2. The desk
(127.0.0.1) logs in once, then:

1. writes a card through /ROOMCARD alone: the time of one card operation;
2. writes a card while ADDRESSES other hosts (127.0.100.x) with CLIENTS connections each send
   a wrong password at once and wait for their answers;
3. the same from other hosts (127.0.101.x) whose guessers hang up as soon as their request is sent;
4. sends REQUESTS authenticated /index.html one after another: the bridge's CPU time for each.

Goals: the desk's card write under guesses takes one card operation + < 0.5 s; an authenticated
/index.html with a remembered login costs < 1 ms of CPU time. Not part of ctest.

Listens on port 4444: run it in a network namespace of its own,
    unshare -n bash -c 'ip link set lo up; bench/http/guess_flood.py'
"""
import base64
import os
import socket
import sys
import threading
import time

from bridge_process import running_bridge
from raw_exchange import exchange_status

BINARY = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/roomcard-bridge")
SIM = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else "build/encoder-sim")
ADDRESSES = int(sys.argv[3]) if len(sys.argv) > 3 else 60
CLIENTS = int(sys.argv[4]) if len(sys.argv) > 4 else 5
REQUESTS = int(sys.argv[5]) if len(sys.argv) > 5 else 50
PORT = 4444
PASSWORD = "Kiwi-42 pass"
CARD_WRITE = "/ROOMCARD?ci=0000000001&co=0000000002&roomno=0101&beep=1"


def request_bytes(path, user):
    return ("GET %s HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Basic %s\r\n\r\n"
            % (path, base64.b64encode(user.encode()).decode())).encode()


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def threads_of(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("Threads:"):
                return int(line.split()[1])
    return -1


def wait_for_idle(pid, timeout=120):
    """Waits until the bridge has used no CPU for a second: the checks still queued have ended."""
    deadline = time.monotonic() + timeout
    last = cpu_seconds(pid)
    while time.monotonic() < deadline:
        time.sleep(1)
        now = cpu_seconds(pid)
        if now - last < 0.02:
            return
        last = now


class Guessers:
    """ADDRESSES x CLIENTS connections, each sending one wrong password at the same moment: as many
    as the limiter lets an address try, so that every guess asks for a password check."""

    def __init__(self, hang_up, subnet):
        self.hang_up = hang_up
        self.go = threading.Event()
        self.statuses = {}
        self.lock = threading.Lock()
        self.threads = [threading.Thread(target=self.run, args=("127.0.%d.%d" % (subnet, a + 1), c))
                        for a in range(ADDRESSES) for c in range(CLIENTS)]

    def run(self, source, client):
        data = request_bytes("/index.html", "frontdesk:guess-%d" % client)
        self.go.wait()
        if self.hang_up:
            try:
                with socket.create_connection(("127.0.0.1", PORT), timeout=5, source_address=(source, 0)) as s:
                    s.sendall(data)
                    # Closed with a reset: the client is gone before its answer.
                    s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, b"\x01\x00\x00\x00\x00\x00\x00\x00")
                status = "hung up"
            except OSError:
                status = "failed"
        else:
            status = exchange_status(data, source)
        with self.lock:
            self.statuses[status] = self.statuses.get(status, 0) + 1

    def __enter__(self):
        for thread in self.threads:
            thread.start()
        self.go.set()
        return self

    def __exit__(self, *exc):
        for thread in self.threads:
            thread.join(300)


def timed_card_write():
    start = time.monotonic()
    status = exchange_status(request_bytes(CARD_WRITE, "frontdesk:" + PASSWORD))
    return status, time.monotonic() - start


def main():
    with running_bridge(BINARY, lambda: exchange_status(request_bytes("/index.html", "frontdesk:" + PASSWORD)) == 200,
                        "the desk's first login", ready_timeout=20, simulator=SIM,
                        setup=(["--credentials", "frontdesk"], (PASSWORD + "\n").encode())) as bridge:
        print("program: %s; %d addresses x %d clients guessing; load average %s"
              % (BINARY, ADDRESSES, CLIENTS, open("/proc/loadavg").read().split(" ", 3)[:3]))

        status, alone = timed_card_write()
        print("card write alone:           %6.2f s (status %d)" % (alone, status))
        for subnet, hang_up in ((100, False), (101, True)):
            with Guessers(hang_up, subnet) as guessers:
                # The desk comes while the guesses are arriving and being checked.
                time.sleep(0.5)
                threads = threads_of(bridge.pid)
                status, flooded = timed_card_write()
                answered = sum(guessers.statuses.values())
            kind = "hanging up" if hang_up else "waiting"
            print("card write, guessers %-11s %6.2f s (status %d): +%.2f s over alone (goal < 0.5);"
                  " bridge threads %d; guesses done when the desk was answered %d of %d; answers %s"
                  % (kind + ":", flooded, status, flooded - alone, threads, answered,
                     len(guessers.threads), guessers.statuses))
            # Checks still queued for hung-up clients end before the next part.
            wait_for_idle(bridge.pid)

        data = request_bytes("/index.html", "frontdesk:" + PASSWORD)
        # A few first, so that a login still being checked or a first allocation is not counted.
        for _ in range(3):
            exchange_status(data)
        before = cpu_seconds(bridge.pid)
        start = time.monotonic()
        statuses = [exchange_status(data) for _ in range(REQUESTS)]
        elapsed = time.monotonic() - start
        cpu = cpu_seconds(bridge.pid) - before
        print("authenticated /index.html x %d: %.3f ms CPU each (goal < 1), %.1f ms wall each, statuses %s"
              % (REQUESTS, cpu * 1000 / REQUESTS, elapsed * 1000 / REQUESTS, sorted(set(statuses))))


if __name__ == "__main__":
    main()
