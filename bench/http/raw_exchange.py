"""One request on a connection of its own, as the bench scripts send them: the bytes as given,
from a source address of the caller's choice, and the whole answer read until the bridge closes."""

import socket

PORT = 4444


def exchange(data, source="127.0.0.1", timeout=120.0):
    """Sends one request and returns the whole answer (b"" when the connection failed)."""
    try:
        with socket.create_connection(("127.0.0.1", PORT), timeout=timeout, source_address=(source, 0)) as s:
            s.sendall(data)
            answer = b""
            while True:
                chunk = s.recv(65536)
                if not chunk:
                    break
                answer += chunk
        return answer
    except OSError:
        return b""


def status(answer):
    """The status code of an answer; 0 for none."""
    return int(answer.split(b" ", 2)[1]) if answer else 0


def exchange_status(data, source="127.0.0.1", timeout=120.0):
    """Sends one request and returns its status code (0 when the connection failed)."""
    return status(exchange(data, source, timeout))
