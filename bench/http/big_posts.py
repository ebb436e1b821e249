#!/usr/bin/env python3
"""Memory a hostile client can make the bridge hold: COUNT POSTs of 1 MiB each without a
Content-Length, each ended by closing the sending side, against the headless bridge. Prints the
resident memory before and after (once every request is traced and its connection gone) and the
bytes written to standard output. Not part of ctest.

    bench/http/big_posts.py [BINARY] [COUNT] [DOCUMENT]
        (default build/roomcard-bridge, 100, /big; /ROOMCARD takes the card route's own thread)

Listens on port 4444: run it in a network namespace of its own,
    unshare -n bash -c 'ip link set lo up; bench/http/big_posts.py'
"""
import os
import socket
import subprocess
import sys
import time

from bridge_process import running_bridge, wait_until

BINARY = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/roomcard-bridge")
COUNT = int(sys.argv[2]) if len(sys.argv) > 2 else 100
DOCUMENT = sys.argv[3] if len(sys.argv) > 3 else "/big"
PORT = 4444


def rss_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return -1


def connections_to_port():
    out = subprocess.run(["ss", "-Htn", "state", "established", "( sport = :%d )" % PORT],
                         capture_output=True, text=True).stdout
    return len(out.splitlines())


def listening():
    try:
        with socket.create_connection(("127.0.0.1", PORT), timeout=0.2) as s:
            s.sendall(b"GET /ready HTTP/1.1\r\n\r\n")
            while s.recv(4096):
                pass
        return True
    except OSError:
        return False


def main():
    with running_bridge(BINARY, listening, "the port") as bridge:
        out_path = bridge.output
        wait_until(lambda: os.path.getsize(out_path) > 0, 10, "the first trace")
        time.sleep(1)
        before = rss_kib(bridge.pid)
        body = b"ci=" + b"7" * (1024 * 1024 - 3)
        head = b"POST " + DOCUMENT.encode() + b" HTTP/1.1\r\nContent-Type: application/x-www-form-urlencoded\r\n\r\n"
        start = time.monotonic()
        for _ in range(COUNT):
            with socket.create_connection(("127.0.0.1", PORT)) as s:
                s.sendall(head + body)
                s.shutdown(socket.SHUT_WR)
                while s.recv(65536):
                    pass
        sent = time.monotonic() - start

        def traced():
            with open(out_path, "rb") as f:
                return f.read().count(b"\n## Params: ") >= COUNT
        wait_until(traced, 120, "every trace")
        wait_until(lambda: connections_to_port() == 0, 30, "the connections to close")
        time.sleep(1)
        after = rss_kib(bridge.pid)
        print("%d POSTs of 1 MiB to %s without a length, sent in %.1f s" % (COUNT, DOCUMENT, sent))
        print("resident memory: %.1f MB before, %.1f MB after (growth %.1f MB)"
              % (before / 1024, after / 1024, (after - before) / 1024))
        print("standard output: %d bytes, longest line %d bytes"
              % (os.path.getsize(out_path), max(len(l) for l in open(out_path, "rb"))))


if __name__ == "__main__":
    main()
