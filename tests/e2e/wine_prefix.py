"""The wine prefix the Windows program runs in (WINEPREFIX): its COM ports and its registry."""

import os
import shlex
import subprocess

LAUNCHER = shlex.split(os.environ.get("ROOMCARD_BRIDGE_LAUNCHER", ""))


def _dosdevice(name):
    return os.path.join(os.environ["WINEPREFIX"], "dosdevices", name)


def link_com(n, target):
    """COM<n> of the prefix opens `target` (the simulator's pty link) from now on."""
    path = _dosdevice("com%d" % n)
    unlink_com(n)
    os.symlink(target, path)


def unlink_com(n):
    """COM<n> of the prefix no longer exists (wine maps it to /dev/ttyS<n-1> unless linked)."""
    path = _dosdevice("com%d" % n)
    if os.path.lexists(path):
        os.unlink(path)


def reg(*args, check=True):
    """Runs wine's reg.exe in the prefix; returns its output, decoded."""
    done = subprocess.run([*LAUNCHER, "reg", *args], capture_output=True, timeout=60)
    if check and done.returncode != 0:
        raise AssertionError("reg %r failed (%d): %r" % (args, done.returncode, done.stdout + done.stderr))
    return done.stdout.decode("utf-8", "replace")


def delete_key(key):
    reg("delete", key, "/f", check=False)


def query_values(key):
    """The values of `key` as reg query lists them: [(name, type, data)], in its order."""
    values = []
    for line in reg("query", key).splitlines():
        parts = line.strip().split(None, 2)
        if len(parts) >= 2 and parts[1].startswith("REG_"):
            values.append((parts[0], parts[1], parts[2] if len(parts) > 2 else ""))
    return values
