#!/usr/bin/env python3
"""Opens COUNT idle connections to 127.0.0.1:PORT and holds them until stdin closes."""
import resource
import socket
import sys
import time

count, port = int(sys.argv[1]), int(sys.argv[2])
soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))

# The listener keeps at most 32 connections per client address, so the held ones come from many
# loopback addresses (all of 127/8 is on lo), 30 from each, and the probes from one of their own.
PER_ADDRESS = 30


def source_address(i):
    k = i // PER_ADDRESS
    return f"127.1.{k // 250}.{k % 250 + 1}"


held = []
start = time.monotonic()
for i in range(count):
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.bind((source_address(i), 0))
    s.connect(("127.0.0.1", port))
    held.append(s)
    # A finished request on a later connection shows the earlier ones were accepted, which keeps
    # the connects within the listen backlog instead of waiting for SYN retries.
    if i % 10 == 9:
        probe = socket.create_connection(("127.0.0.1", port), source_address=("127.2.0.1", 0))
        probe.sendall(b"GET /none HTTP/1.1\r\n\r\n")
        while probe.recv(4096):
            pass
        probe.close()
print(f"held {len(held)} connections after {time.monotonic() - start:.1f} s", flush=True)
sys.stdin.read()
