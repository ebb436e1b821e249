#!/usr/bin/env python3
"""What guesses from many hosts cost a desk's first request after a restart, with credentials set.

    bench/http/known_desk_restart.py [BINARY] [SIM] [ADDRESSES] [CLIENTS] [TRIES]
        (default build/roomcard-bridge, build/encoder-sim, 200, 2, 5)

The headless bridge runs with credentials and the encoder simulator on COM2, in a folder of its
own that both of its runs share (settings and journal):

1. the desk (127.0.0.1) logs in once; the bridge ends;
2. the bridge starts again, and ADDRESSES other hosts (127.0.100.x) with CLIENTS connections each
   loop wrong passwords, each sending its next as soon as its last is answered;
3. once the guesses fill the line, the desk sends its first request of the run (/index.html with
   the right password): its time and status; then a card write;
4. a desk that never logged in (127.0.0.2) tries TRIES times, one after another, with a value
   of its own (not the known desk's, which is remembered by then): its statuses.

Goal: the known desk's first request is answered 200 in under 1 s. The guessers' answers by
status and the refusals /metrics counted are printed too. Not part of ctest.

Listens on port 4444: run it in a network namespace of its own,
    unshare -n bash -c 'ip link set lo up; bench/http/known_desk_restart.py'
"""
import base64
import os
import signal
import subprocess
import sys
import tempfile
import threading
import time

from bridge_process import wait_until
from raw_exchange import exchange, status

BINARY = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/roomcard-bridge")
SIM = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else "build/encoder-sim")
ADDRESSES = int(sys.argv[3]) if len(sys.argv) > 3 else 200
CLIENTS = int(sys.argv[4]) if len(sys.argv) > 4 else 2
TRIES = int(sys.argv[5]) if len(sys.argv) > 5 else 5
PASSWORD = "Kiwi-42 pass"
CARD_WRITE = "/ROOMCARD?ci=0000000001&co=0000000002&roomno=0101&beep=1"
# The guessers stop by themselves after this long, whatever the desk does.
FLOOD_LIMIT = 60.0


def request_bytes(path, user=None, scheme="Basic"):
    authorization = ("Authorization: %s %s\r\n" % (scheme, base64.b64encode(user.encode()).decode())) if user else ""
    return ("GET %s HTTP/1.1\r\nHost: 127.0.0.1\r\n%s\r\n" % (path, authorization)).encode()


class BridgeRuns:
    """The simulator, and runs of the bridge one after another in one folder."""

    def __init__(self, folder):
        self.folder = folder
        config = os.path.join(folder, "config")
        self.ports = os.path.join(config, "roomcard-bridge", "ports")
        os.makedirs(self.ports)
        self.env = dict(os.environ, XDG_CONFIG_HOME=config, XDG_STATE_HOME=os.path.join(folder, "state"))
        self.env.pop("ROOMCARD_TEST_DEADLINE_SCALE", None)
        self.sim = subprocess.Popen([SIM, "--ports-dir", self.ports, "--com", "2"],
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_until(lambda: os.path.lexists(os.path.join(self.ports, "COM2")), 10, "the simulator")
        subprocess.run([BINARY, "--credentials", "frontdesk"], input=(PASSWORD + "\n").encode(), env=self.env,
                       check=True, capture_output=True)
        self.bridge = None

    def start(self, run):
        self.output = os.path.join(self.folder, "stdout-%d" % run)
        with open(self.output, "wb") as out:
            self.bridge = subprocess.Popen([BINARY, "--headless"], cwd=self.folder, env=self.env, stdout=out,
                                           stderr=subprocess.DEVNULL)
        # Ready once it asks for credentials: no login is spent on the question.
        wait_until(lambda: status(exchange(request_bytes("/index.html"), "127.0.0.9")) == 401, 20,
                   "the bridge's first answer")

    def stop(self):
        if self.bridge is not None:
            self.bridge.send_signal(signal.SIGTERM)
            try:
                self.bridge.wait(timeout=60)
            except subprocess.TimeoutExpired:
                self.bridge.kill()
                self.bridge.wait()
            self.bridge = None

    def close(self):
        self.stop()
        self.sim.terminate()
        self.sim.wait(timeout=10)


class Guessers:
    """ADDRESSES x CLIENTS loops of wrong passwords, each a new connection per guess."""

    def __init__(self):
        self.stop = threading.Event()
        self.statuses = {}
        self.lock = threading.Lock()
        self.threads = [threading.Thread(target=self.run, args=("127.0.100.%d" % (a + 1), c))
                        for a in range(ADDRESSES) for c in range(CLIENTS)]

    def run(self, source, client):
        deadline = time.monotonic() + FLOOD_LIMIT
        n = 0
        while not self.stop.is_set() and time.monotonic() < deadline:
            n += 1
            code = status(exchange(request_bytes("/index.html", "frontdesk:guess-%d-%d" % (client, n)), source))
            with self.lock:
                self.statuses[code] = self.statuses.get(code, 0) + 1
            if code in (0, 429):
                # A blocked guesser comes back now and then, as a patient one would.
                self.stop.wait(0.2)

    def answered(self, code):
        with self.lock:
            return self.statuses.get(code, 0)

    def __enter__(self):
        for thread in self.threads:
            thread.start()
        return self

    def __exit__(self, *exc):
        self.stop.set()
        for thread in self.threads:
            thread.join(120)


def timed(path, user, source="127.0.0.1", scheme="Basic"):
    start = time.monotonic()
    code = status(exchange(request_bytes(path, user, scheme), source))
    return code, time.monotonic() - start


def refusal_counts():
    answer = exchange(request_bytes("/metrics", "frontdesk:" + PASSWORD))
    if status(answer) != 200:
        return ["not read: /metrics answered %d" % status(answer)]
    body = answer.split(b"\r\n\r\n", 1)[-1]
    return [line.decode() for line in body.splitlines() if line.startswith(b"roomcard_refusals_total{")]


def main():
    with tempfile.TemporaryDirectory() as folder:
        runs = BridgeRuns(folder)
        try:
            runs.start(1)
            code, took = timed("/index.html", "frontdesk:" + PASSWORD)
            print("program: %s; run 1: the desk's login %.2f s (status %d)" % (BINARY, took, code))
            runs.stop()

            runs.start(2)
            print("run 2: %d addresses x %d connections guessing; load average %s"
                  % (ADDRESSES, CLIENTS, open("/proc/loadavg").read().split(" ", 3)[:3]))
            with Guessers() as guessers:
                # The line is full once guesses are being turned away with 503.
                wait_until(lambda: guessers.answered(503) > 0, 30, "a full line of password checks")
                time.sleep(1)
                code, took = timed("/index.html", "frontdesk:" + PASSWORD)
                print("known desk's first request after the restart: %6.2f s (status %d; goal 200 in < 1 s)"
                      % (took, code))
                code, took = timed(CARD_WRITE, "frontdesk:" + PASSWORD)
                print("known desk's card write after it:             %6.2f s (status %d)" % (took, code))
                # The scheme in small letters is another Authorization value, so the known desk's
                # remembered login does not answer for it: each try needs a check of its own.
                fresh = [timed("/index.html", "frontdesk:" + PASSWORD, "127.0.0.2", "basic") for _ in range(TRIES)]
                print("a desk that never logged in, %d tries: %s" % (
                    TRIES, ", ".join("%d in %.2f s" % (c, t) for c, t in fresh)))
                metrics = refusal_counts()
            print("guessers' answers by status: %s" % dict(sorted(guessers.statuses.items())))
            print("metrics: %s" % (", ".join(metrics) or "no refusals counted"))
        finally:
            runs.close()


if __name__ == "__main__":
    main()
