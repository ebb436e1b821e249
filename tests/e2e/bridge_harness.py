"""Runs the real bridge binary headless, wired to the real encoder simulator on a pty.

Each run gets its own config folder (XDG_CONFIG_HOME) and working directory, so settings,
port links and APRO.LOG of one test never leak into another.

The bridge is the Linux build's by default. ROOMCARD_BRIDGE names another program and
ROOMCARD_BRIDGE_LAUNCHER the command that starts it: the Windows .exe and scripts/wine-run.sh,
in the wine prefix that WINEPREFIX names. The simulator is always the Linux build's; under wine
the prefix's COM port is linked to its pty, and settings live in the prefix's registry.
"""

import os
import queue
import shlex
import signal
import socket
import subprocess
import tempfile
import threading
import time

import wine_prefix

BUILD_DIR = os.environ.get("ROOMCARD_BUILD_DIR", os.path.join(os.path.dirname(__file__), "..", "..", "build"))
BRIDGE = os.environ.get("ROOMCARD_BRIDGE") or os.path.join(BUILD_DIR, "roomcard-bridge")
LAUNCHER = shlex.split(os.environ.get("ROOMCARD_BRIDGE_LAUNCHER", ""))
SIM = os.path.join(BUILD_DIR, "encoder-sim")
HTTP_PORT = 4444
ON_WINE = bool(LAUNCHER)
# A wine process takes seconds to start on a busy machine.
START_TIMEOUT = 60.0 if ON_WINE else 10.0


def run_command(args, env=None, stdin=b"", timeout=60):
    """Runs the bridge with `args` (a command that ends by itself, such as --allow) through the
    launcher; returns the CompletedProcess with Windows' text-mode line ends made "\n"."""
    done = subprocess.run([*LAUNCHER, BRIDGE, *args], input=stdin, capture_output=True, env=env, timeout=timeout)
    if ON_WINE:
        done.stdout = done.stdout.replace(b"\r\n", b"\n")
        done.stderr = done.stderr.replace(b"\r\n", b"\n")
    return done


def journal_path(state_home):
    """The card journal the bridge writes: in the data folder of the prefix's user under wine,
    else below the XDG_STATE_HOME the test gave it."""
    if ON_WINE:
        return os.path.join(wine_prefix.user_data_folder(), "journal.sqlite3")
    return os.path.join(state_home, "roomcard-bridge", "journal.sqlite3")


class LineReader:
    """Collects the lines a child writes to a pipe, on a thread of its own."""

    def __init__(self, stream):
        self.lines = []
        self._new = queue.Queue()
        self._thread = threading.Thread(target=self._pump, args=(stream,), daemon=True)
        self._thread.start()

    def _pump(self, stream):
        for raw in iter(stream.readline, b""):
            line = raw[:-1] if raw.endswith(b"\n") else raw
            if ON_WINE and line.endswith(b"\r"):
                # Windows' C library writes a text-mode line end.
                line = line[:-1]
            self.lines.append(line)
            self._new.put(line)

    def wait_for(self, predicate, timeout=10.0):
        """Returns the first line (seen so far or arriving) for which predicate holds."""
        deadline = time.monotonic() + timeout
        seen = 0
        while True:
            while seen < len(self.lines):
                if predicate(self.lines[seen]):
                    return self.lines[seen]
                seen += 1
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError("no matching line within %.1fs; lines: %r" % (timeout, self.lines[-20:]))
            try:
                self._new.get(timeout=min(left, 0.1))
            except queue.Empty:
                pass

    def wait_closed(self, timeout=10.0):
        """Waits until the child has closed its end of the pipe, so every line is in."""
        self._thread.join(timeout)
        if self._thread.is_alive():
            raise AssertionError("the pipe stayed open for %.1fs" % timeout)


class Simulator:
    """The encoder simulator on a pty linked as COM<n> in the given ports folder."""

    def __init__(self, ports_dir, com=2, extra_args=()):
        self.link = os.path.join(ports_dir, "COM%d" % com)
        self.com = com
        self.proc = subprocess.Popen([SIM, "--ports-dir", ports_dir, "--com", str(com), *extra_args],
                                     stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        self.out = LineReader(self.proc.stdout)
        deadline = time.monotonic() + 10
        while not os.path.lexists(self.link):
            if self.proc.poll() is not None or time.monotonic() > deadline:
                raise AssertionError("simulator did not come up: %r" % self.out.lines)
            time.sleep(0.02)
        if ON_WINE:
            wine_prefix.link_com(com, self.link)

    def stop(self):
        if ON_WINE:
            wine_prefix.unlink_com(self.com)
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()


class Bridge:
    """The bridge binary in headless mode."""

    def __init__(self, config_home, workdir, expect_listening=True, args=(), run_as=(), extra_env=None):
        """args: further command-line arguments; run_as: a command prefix such as setpriv's;
        extra_env: further environment variables."""
        env = dict(os.environ)
        env["XDG_CONFIG_HOME"] = config_home
        # The card journal of a test run stays in the run's folder, never in the user's home.
        env.setdefault("XDG_STATE_HOME", os.path.join(os.path.dirname(config_home), "state"))
        env.update(extra_env or {})
        self.proc = subprocess.Popen([*run_as, *LAUNCHER, BRIDGE, "--headless", *args], cwd=workdir, env=env,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.out = LineReader(self.proc.stdout)
        self.err = LineReader(self.proc.stderr)
        if expect_listening:
            wait_for_port(HTTP_PORT, self.proc, START_TIMEOUT)

    def terminate(self, sig=signal.SIGTERM, timeout=15):
        """Asks the bridge for its orderly end and returns its exit code: the signal on Linux;
        under wine, which turns SIGINT into the console's Ctrl+C event, SIGINT whatever `sig`."""
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGINT if ON_WINE else sig)
        return self.proc.wait(timeout=timeout)

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()


def wait_for_port(port, proc, timeout=10.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if proc.poll() is not None:
            raise AssertionError("bridge ended early with %s" % proc.returncode)
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=0.2) as s:
                s.close()
                return
        except OSError:
            time.sleep(0.02)
    raise AssertionError("port %d not listening" % port)


def read_to_end(s):
    """Every byte the peer of socket `s` sends until it closes."""
    chunks = []
    while True:
        chunk = s.recv(65536)
        if not chunk:
            return b"".join(chunks)
        chunks.append(chunk)


def raw_request(data, port=HTTP_PORT, timeout=15.0, half_close=False):
    """Sends raw bytes and returns every byte the server sends until it closes."""
    with socket.create_connection(("127.0.0.1", port), timeout=timeout) as s:
        s.sendall(data)
        if half_close:
            s.shutdown(socket.SHUT_WR)
        return read_to_end(s)


class BridgeCase:
    """Mixin for unittest cases: a temp config folder, a simulator on COM2, the bridge."""

    sim_args = ()
    start_sim = True
    # Commands that store settings before the bridge starts (each a list of arguments, such as
    # ["--allow", "127.0.0.1"]), the password for --credentials on their standard input, and
    # what else the bridge's environment holds.
    stored_settings = ()
    settings_input = b""
    bridge_env = {}

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory(prefix="roomcard-e2e-")
        self.config_home = os.path.join(self.tmp.name, "config")
        self.ports_dir = os.path.join(self.config_home, "roomcard-bridge", "ports")
        self.workdir = os.path.join(self.tmp.name, "work")
        os.makedirs(self.ports_dir)
        os.makedirs(self.workdir)
        if ON_WINE:
            # The prefix is shared by the run's tests: no port and no settings of another test.
            wine_prefix.unlink_com(2)
            wine_prefix.delete_key("HKCU\\Form1")
            wine_prefix.remove_user_data_folder()
        env = dict(os.environ, XDG_CONFIG_HOME=self.config_home)
        for args in self.stored_settings:
            done = run_command(args, env=env, stdin=self.settings_input)
            self.assertEqual(done.returncode, 0, done.stderr)
        self.sim = Simulator(self.ports_dir, 2, self.sim_args) if self.start_sim else None
        self.bridge = Bridge(self.config_home, self.workdir, extra_env=dict(self.bridge_env))

    def tearDown(self):
        self.bridge.kill()
        if self.sim:
            self.sim.stop()
        self.tmp.cleanup()
