"""The bridge as the Python bench scripts start it: a temporary folder with settings of its own,
the encoder simulator on COM2 when one is asked for, a setup run of the program, then the program
headless in that folder until the script's block ends, and an orderly end."""

import contextlib
import os
import signal
import subprocess
import sys
import tempfile
import time


def wait_until(condition, timeout, what):
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            sys.exit("gave up waiting for " + what)
        time.sleep(0.05)


class Bridge:
    """A started bridge: its process, the folder it runs in and the file its standard output goes
    to (None when it is thrown away)."""

    def __init__(self, process, folder, output):
        self.process = process
        self.pid = process.pid
        self.folder = folder
        self.output = output


@contextlib.contextmanager
def running_bridge(binary, ready, what, *, ready_timeout=10, simulator=None, setup=None,
                   keep_output=True):
    """Yields a Bridge once `ready()` holds (for `ready_timeout` seconds at most, else the script
    ends naming `what`). `simulator`, the encoder simulator's binary, serves COM2. `setup` is one
    run of the program before the start: (arguments, bytes for its standard input or None)."""
    with tempfile.TemporaryDirectory() as folder:
        config = os.path.join(folder, "config")
        ports = os.path.join(config, "roomcard-bridge", "ports")
        os.makedirs(ports)
        env = dict(os.environ, XDG_CONFIG_HOME=config)
        # The bench measures the program as it runs for the desk: the test-only deadline knob
        # must not reach it from the caller's environment.
        env.pop("ROOMCARD_TEST_DEADLINE_SCALE", None)
        sim = None
        bridge = None
        try:
            if simulator:
                sim = subprocess.Popen([simulator, "--ports-dir", ports, "--com", "2"],
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                wait_until(lambda: os.path.lexists(os.path.join(ports, "COM2")), 10, "the simulator")
            if setup:
                arguments, stdin = setup
                subprocess.run([binary, *arguments], input=stdin, env=env, check=True, capture_output=True)
            output = os.path.join(folder, "stdout") if keep_output else None
            with open(output or os.devnull, "wb") as out:
                bridge = subprocess.Popen([binary, "--headless"], cwd=folder, env=env, stdout=out,
                                          stderr=subprocess.DEVNULL)
            wait_until(ready, ready_timeout, what)
            yield Bridge(bridge, folder, output)
        finally:
            if bridge is not None:
                bridge.send_signal(signal.SIGTERM)
                try:
                    bridge.wait(timeout=30)
                except subprocess.TimeoutExpired:
                    bridge.kill()
                    bridge.wait()
            if sim is not None:
                sim.terminate()
                sim.wait(timeout=10)
