"""The wine prefix the Windows program runs in (WINEPREFIX): its COM ports and its registry."""

import glob
import os
import re
import shlex
import shutil
import subprocess
import time

LAUNCHER = shlex.split(os.environ.get("ROOMCARD_BRIDGE_LAUNCHER", ""))


def _dosdevice(name):
    return os.path.join(os.environ["WINEPREFIX"], "dosdevices", name)


def drive_c(*parts):
    return os.path.join(os.environ["WINEPREFIX"], "drive_c", *parts)


def user_data_folder():
    """%LOCALAPPDATA%\\RoomCard Bridge of the prefix's one user ("Public" is no one's)."""
    homes = [h for h in glob.glob(drive_c("users", "*")) if os.path.basename(h) != "Public"]
    return os.path.join(homes[0], "AppData", "Local", "RoomCard Bridge")


def remove_user_data_folder():
    """The journal and the traffic log of an earlier test in the shared prefix are gone."""
    folder = user_data_folder()
    if os.path.isdir(folder) and not os.path.islink(folder):
        shutil.rmtree(folder)
    elif os.path.lexists(folder):
        os.unlink(folder)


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
    """Runs wine's reg.exe in the prefix; returns its output, decoded.

    reg.exe says why whenever it refuses. A failure without a word is wine not getting the tool
    to run (seen once in a full run of the suite on a busy machine, right after a successful
    reg add), and so is one where the loader's teardown fails after reg.exe's own answer
    ("Inconsistency detected by ld.so: dl-fini.c", exit 127, seen once in CI): every use here is
    idempotent, so those cases are tried again, a few times at most."""
    for attempt in range(3):
        done = subprocess.run([*LAUNCHER, "reg", *args], capture_output=True, timeout=60)
        said = done.stdout + done.stderr
        if done.returncode == 0 or (said and b"Inconsistency detected by ld.so" not in said):
            break
        time.sleep(0.5)
    if check and done.returncode != 0:
        raise AssertionError("reg %r failed (%d, attempt %d): %r"
                             % (args, done.returncode, attempt + 1, done.stdout + done.stderr))
    return done.stdout.decode("utf-8", "replace")


def delete_key(key):
    reg("delete", key, "/f", check=False)


def add_value(key, name, kind, data):
    """Stores one value as reg add does: kind such as "REG_SZ", data as reg.exe takes it."""
    reg("add", key, "/v", name, "/t", kind, "/d", data, "/f")


def query_value(key, name):
    """The data of one value as reg query shows it, or None when the key or the value is absent."""
    for found, _kind, data in query_values(key, check=False):
        if found == name:
            return data
    return None


def query_values(key, check=True):
    """The values of `key` as reg query lists them: [(name, type, data)], in its order; with
    check=False an absent key has none."""
    # reg.exe sets name, type and data apart with four blanks; a name may hold single blanks.
    values = []
    for line in reg("query", key, check=check).splitlines():
        m = re.match(r"^ {4}(.+?) {4}(REG_[A-Z_]+)(?: {4}(.*))?$", line.rstrip("\r"))
        if m:
            values.append((m.group(1), m.group(2), m.group(3) or ""))
    return values
