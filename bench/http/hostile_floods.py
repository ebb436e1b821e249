#!/usr/bin/env python3
"""What floods from hostile clients cost the bridge: resident memory and threads, for one or more
builds side by side in one run. Not part of ctest.

    bench/http/hostile_floods.py [BINARY ...]      (default build/roomcard-bridge)

Scenarios, each against a fresh headless bridge with the encoder simulator on COM2:
  partial bodies   COUNT (300) connections from refused addresses (127.0.100.x, with
                   --allow 127.0.0.1), each a POST announcing 1 MiB and sending all but its last byte
  header lines     COUNT connections from refused addresses, each 63 KiB of "a:" header lines and
                   no end of the head
  queued writes    WRITES (200) concurrent /ROOMCARD writes from 127.0.100.x (no allow-list)
For each: resident memory and threads before, two seconds after the last client has sent
(while the clients still hold their connections), and three seconds after they have closed; and
the peak resident memory of the run. The client addresses are spread so that no one address holds
more than 20 connections.

Needs build/encoder-sim next to the first binary's build, or ENCODER_SIM. Listens on port 4444:
run it in a network namespace of its own,
    unshare -n bash -c 'ip link set lo up; bench/http/hostile_floods.py build-old/roomcard-bridge build/roomcard-bridge'
"""
import contextlib
import os
import resource
import socket
import sys
import time

from bridge_process import running_bridge

BINARIES = [os.path.abspath(b) for b in sys.argv[1:]] or [os.path.abspath("build/roomcard-bridge")]
SIM = os.environ.get("ENCODER_SIM") or os.path.join(os.path.dirname(BINARIES[-1]), "encoder-sim")
COUNT = int(os.environ.get("COUNT", "300"))
WRITES = int(os.environ.get("WRITES", "200"))
PORT = 4444
PER_ADDRESS = 20


def raise_fd_limit():
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    if soft < hard:
        resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))


def status_mib(pid, field):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1]) / 1024
    return -1


def rss_mib(pid):
    return status_mib(pid, "VmRSS")


def threads(pid):
    return len(os.listdir("/proc/%d/task" % pid))


def source(i):
    return "127.0.100.%d" % (1 + i // PER_ADDRESS)


def connect(i, timeout=5.0):
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.bind((source(i), 0))
    s.settimeout(timeout)
    s.connect(("127.0.0.1", PORT))
    return s


def send_what_goes(s, data, limit=2.0):
    """Sends as much of `data` as the bridge takes within `limit` seconds; a refused client's
    connection stops taking it."""
    s.settimeout(limit)
    try:
        s.sendall(data)
    except OSError:
        pass


def accepting():
    try:
        socket.create_connection(("127.0.0.1", PORT), timeout=0.2).close()
        return True
    except OSError:
        return False


@contextlib.contextmanager
def run(binary, args):
    """The bridge on its own settings (`args` given to the program first, when there are any),
    once it accepts connections and has had a moment to settle."""
    with running_bridge(binary, accepting, "the bridge to listen", simulator=SIM,
                        setup=(args, None) if args else None, keep_output=False) as bridge:
        time.sleep(0.5)
        yield bridge


def sample(bridge):
    return rss_mib(bridge.pid), threads(bridge.pid)


def flood(binary, args, make_data, count):
    with run(binary, args) as bridge:
        before = sample(bridge)
        held = []
        for i in range(count):
            try:
                s = connect(i)
            except OSError:
                continue
            held.append(s)
            send_what_goes(s, make_data(i), limit=0.2)
        time.sleep(2)
        during = sample(bridge)
        for s in held:
            s.close()
        time.sleep(3)
        after = sample(bridge)
        return before, during, after, status_mib(bridge.pid, "VmHWM")


def queued_writes(binary):
    with run(binary, []) as bridge:
        before = sample(bridge)
        held = []
        for i in range(WRITES):
            try:
                s = connect(i)
                s.sendall(b"GET /ROOMCARD?ci=0000000001&co=0000000002&roomno=%04d&beep=1 HTTP/1.1\r\n\r\n" % i)
                held.append(s)
            except OSError:
                pass
        time.sleep(3)
        during = sample(bridge)
        for s in held:
            s.close()
        time.sleep(3)
        after = sample(bridge)
        return before, during, after, status_mib(bridge.pid, "VmHWM")


def main():
    raise_fd_limit()
    body_head = b"POST /ROOMCARD HTTP/1.1\r\nContent-Length: 1048576\r\n\r\n"
    partial_body = body_head + b"7" * (1024 * 1024 - 1)
    header_lines = b"GET /index.html HTTP/1.1\r\n" + b"a:\r\n" * (63 * 1024 // 4)
    refused = ["--allow", "127.0.0.1"]
    scenarios = [
        ("%d partial 1 MiB bodies, refused address" % COUNT,
         lambda b: flood(b, refused, lambda i: partial_body, COUNT)),
        ("%d x 63 KiB header lines, refused address" % COUNT,
         lambda b: flood(b, refused, lambda i: header_lines, COUNT)),
        ("%d queued /ROOMCARD writes" % WRITES, queued_writes),
    ]
    results = {}
    for binary in BINARIES:
        for name, scenario in scenarios:
            results[(binary, name)] = scenario(binary)
    width = max(len(b) for b in BINARIES)
    for name, _ in scenarios:
        print(name)
        print("  %-*s  %26s  %26s  %26s  %14s" % (width, "binary", "before: RSS MiB / threads", "during",
                                                   "after close", "peak RSS MiB"))
        for binary in BINARIES:
            *samples, peak = results[(binary, name)]
            cells = ["%8.1f / %4d" % sample for sample in samples]
            print("  %-*s  %26s  %26s  %26s  %14.1f" % (width, binary, *cells, peak))
        print()


if __name__ == "__main__":
    main()
