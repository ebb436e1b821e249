"""Runs an API suite with the pinned validating proxy (Prism) in front of the bridge: the suite's
requests from the desk's own address go through the proxy, which checks every answer against
docs/openapi.json and names each departure in an `sl-violations` header; the suite fails on any
that concerns the answer (a request the suite sends wrong on purpose is the suite's, not the
bridge's).

    python3 run_behind_validating_proxy.py test_api
"""

import os
import socket
import subprocess
import sys
import time

from bridge_harness import HTTP_PORT

PROXY_PORT = 4010
HERE = os.path.dirname(os.path.abspath(__file__))
# The first run installs the proxy from the npm registry.
START_DEADLINE = 600


def wait_until_listening(proxy):
    deadline = time.monotonic() + START_DEADLINE
    while time.monotonic() < deadline:
        if proxy.poll() is not None:
            raise SystemExit("the validating proxy ended at its start (exit %d)" % proxy.returncode)
        try:
            socket.create_connection(("127.0.0.1", PROXY_PORT), timeout=1).close()
            return
        except OSError:
            time.sleep(0.1)
    raise SystemExit("the validating proxy did not listen within %d s" % START_DEADLINE)


def main():
    suite = sys.argv[1]
    proxy = subprocess.Popen([os.path.join(HERE, "validating_proxy", "validating_proxy.sh"), str(PROXY_PORT),
                              "http://127.0.0.1:%d" % HTTP_PORT], stdin=subprocess.DEVNULL)
    try:
        wait_until_listening(proxy)
        env = dict(os.environ, ROOMCARD_API_PROXY_PORT=str(PROXY_PORT))
        return subprocess.run([sys.executable, "-m", "unittest", "-v", suite], cwd=HERE, env=env).returncode
    finally:
        proxy.terminate()
        try:
            proxy.wait(timeout=10)
        except subprocess.TimeoutExpired:
            proxy.kill()
            proxy.wait()


if __name__ == "__main__":
    sys.exit(main())
