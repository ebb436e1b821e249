"""Who may write a room key: the access commands, and what clients get from the running bridge.

Clients come from two loopback addresses: 127.0.0.1 and 127.0.0.2 (the whole of 127.0.0.0/8 is
local on Linux), so an allow-list of 127.0.0.1 has a real outsider to refuse.

Under wine the settings are the prefix's registry key HKEY_CURRENT_USER\\Form1, read back with
reg.exe, and the stored password hash is the Windows build's PBKDF2 form.
"""

import base64
import hashlib
import os
import pty
import re
import select
import shutil
import socket
import sqlite3
import subprocess
import tempfile
import threading
import time
import unittest

import wine_prefix
from bridge_harness import BRIDGE, LAUNCHER, ON_WINE, Bridge, HTTP_PORT, Simulator, journal_path, run_command

CARD_READ = "/ROOMCARD?ci=0000000001&co=0000000002&roomno=0101"
SIM_CARD = b"000173501010012405011200240502120001010000"
WARNING = (b"Warning: any computer on the network, and any web page opened on one, can write room cards "
           b"(no allowed clients and no credentials are set); see \"Access control\" in README.md.")
PASSWORD = "Kiwi-42 pass"
SETTINGS_KEY = "HKCU\\Form1"
# The stored hash, a salt of its own in each: argon2id with its cost on Linux; on Windows, which
# has no argon2 of its own, PBKDF2-HMAC-SHA256 through the system's provider.
STORED_HASH = (r"^\$pbkdf2-sha256\$i=\d{6,8}\$[0-9a-f]{32}\$[0-9a-f]{64}$" if ON_WINE else
               r"^\$argon2id\$v=19\$m=\d+,t=\d+,p=\d+\$[A-Za-z0-9+/]{16,}\$[A-Za-z0-9+/]{32,}$")


def basic_get(path, user, source="127.0.0.1", timeout=60.0):
    """One GET with Basic credentials from the given local address; returns the status code."""
    request = ("GET %s HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Basic %s\r\n\r\n"
               % (path, base64.b64encode(user.encode()).decode())).encode()
    with socket.create_connection(("127.0.0.1", HTTP_PORT), timeout=timeout, source_address=(source, 0)) as s:
        s.sendall(request)
        answer = b""
        while True:
            chunk = s.recv(65536)
            if not chunk:
                break
            answer += chunk
    return int(answer.split(b" ", 2)[1])


def curl(path, source="127.0.0.1", host="127.0.0.1", user=None):
    """One request through curl from the given local address; returns (status, headers, body)."""
    args = ["curl", "-s", "-i", "--max-time", "20", "--interface", source]
    if user is not None:
        args += ["-u", user]
    out = subprocess.run(args + ["http://%s:%d%s" % (host, HTTP_PORT, path)], capture_output=True,
                         check=True).stdout
    head, _, body = out.partition(b"\r\n\r\n")
    lines = head.split(b"\r\n")
    status = int(lines[0].split()[1])
    headers = [tuple(part.strip() for part in line.split(b":", 1)) for line in lines[1:]]
    return status, headers, body


class ConfigCase(unittest.TestCase):
    """A fresh config folder per test, and the bridge's commands run against it."""

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory(prefix="roomcard-access-")
        self.config_home = os.path.join(self.tmp.name, "config")
        self.settings_dir = os.path.join(self.config_home, "roomcard-bridge")
        self.settings_file = os.path.join(self.settings_dir, "Form1.ini")
        self.ports_dir = os.path.join(self.settings_dir, "ports")
        self.workdir = os.path.join(self.tmp.name, "work")
        os.makedirs(self.ports_dir)
        os.makedirs(self.workdir)
        self.env = dict(os.environ, XDG_CONFIG_HOME=self.config_home)
        if ON_WINE:
            # The prefix is shared by the run's tests: no settings and no port of another test.
            wine_prefix.delete_key(SETTINGS_KEY)
            wine_prefix.unlink_com(2)

    def tearDown(self):
        self.tmp.cleanup()

    def command(self, *args, stdin=b""):
        return run_command(args, env=self.env, stdin=stdin)

    def store(self, *args, stdin=b""):
        done = self.command(*args, stdin=stdin)
        self.assertEqual(done.returncode, 0, done.stderr)
        return done

    def settings_bytes(self):
        """Everything stored: the settings file, or under wine the key's values as reg.exe lists them."""
        if ON_WINE:
            return "\n".join("%s %s %s" % value for value in wine_prefix.query_values(SETTINGS_KEY, check=False)).encode()
        with open(self.settings_file, "rb") as f:
            return f.read()

    def stored_value(self, name):
        if ON_WINE:
            return wine_prefix.query_value(SETTINGS_KEY, name)
        found = re.search(rb'^"' + name.encode() + rb'"="(.*)"$', self.settings_bytes(), re.M)
        return found.group(1).decode() if found else None

    def has_value(self, name):
        if ON_WINE:
            return wine_prefix.query_value(SETTINGS_KEY, name) is not None
        return b'"' + name.encode() + b'"=' in self.settings_bytes()

    def store_old_settings(self, values):
        """Settings as an older program left them: [(name, text or whole number)]."""
        if ON_WINE:
            for name, value in values:
                kind = "REG_DWORD" if isinstance(value, int) else "REG_SZ"
                wine_prefix.add_value(SETTINGS_KEY, name, kind, str(value))
            return
        lines = [b"[HKEY_CURRENT_USER\\Form1]"]
        for name, value in values:
            data = b"dword:%08x" % value if isinstance(value, int) else b'"%s"' % value.encode()
            lines.append(b'"%s"=%s' % (name.encode(), data))
        with open(self.settings_file, "wb") as f:
            f.write(b"\n".join(lines) + b"\n")


class AccessCommands(ConfigCase):
    def test_journal_days_are_stored_by_their_command_alone(self):
        done = self.store("--journal-days", "30")
        self.assertEqual(done.stdout, b"The card journal keeps its records 30 days.\n"
                                      b"Restart the bridge for the change to take effect.\n")
        self.assertIn(b"Card journal:    records kept 30 days\n", self.store("--show-access").stdout)
        if ON_WINE:
            self.assertEqual(int(wine_prefix.query_value(SETTINGS_KEY, "JournalDays"), 0), 30)
        else:
            self.assertIn(b'"JournalDays"=dword:0000001e', self.settings_bytes())

    def test_commands_store_the_settings_and_show_them_without_the_hash(self):
        done = self.store("--listen", "127.0.0.1")
        self.assertEqual(done.stdout, b"Listen address set to 127.0.0.1.\n"
                                      b"Restart the bridge for the change to take effect.\n")
        self.store("--allow=127.0.0.1, 192.168.10.0/24")
        done = self.store("--credentials", "frontdesk", stdin=(PASSWORD + "\n").encode())
        self.assertIn(b'Credentials set for user "frontdesk".', done.stdout)

        shown = self.store("--show-access").stdout
        self.assertEqual(shown, b"Listen address:  127.0.0.1\n"
                                b"Allowed clients: 127.0.0.1 192.168.10.0/24\n"
                                b'Credentials:     user "frontdesk", password stored as a salted hash\n'
                                b"Web origins:     none (no web page of another site)\n"
                                b"Host names:      this computer's own names and addresses\n"
                                b"Card journal:    records kept 400 days\n")
        self.assertEqual(self.stored_value("IdHTTPServer1_ListenAddress"), "127.0.0.1")
        self.assertEqual(self.stored_value("IdHTTPServer1_AllowedClients"), "127.0.0.1 192.168.10.0/24")
        self.assertEqual(self.stored_value("IdHTTPServer1_UserName"), "frontdesk")
        stored_hash = self.stored_value("IdHTTPServer1_PasswordHash")
        self.assertNotIn(stored_hash.encode(), shown)

        cleared = self.store("--allow", "", "--credentials", "", "--listen", "0.0.0.0", "--show-access").stdout
        self.assertTrue(cleared.endswith(b"Listen address:  0.0.0.0 (every local IPv4 address)\n"
                                         b"Allowed clients: any computer\n"
                                         b"Credentials:     none\n"
                                         b"Web origins:     none (no web page of another site)\n"
                                         b"Host names:      this computer's own names and addresses\n"
                                         b"Card journal:    records kept 400 days\n"), cleared)
        self.assertEqual(self.stored_value("IdHTTPServer1_PasswordHash"), "")

    def test_allowed_host_names_are_stored_with_the_access_settings_and_shown(self):
        done = self.store("--allow-host", "Cards.Hotel.LAN., desk-alias")
        self.assertEqual(done.stdout, b"Allowed host names set to cards.hotel.lan desk-alias.\n"
                                      b"Restart the bridge for the change to take effect.\n")
        self.assertEqual(self.stored_value("IdHTTPServer1_AllowedHosts"), "cards.hotel.lan desk-alias")
        self.assertIn(b"\nHost names:      this computer's own names and addresses, cards.hotel.lan desk-alias\n",
                      self.store("--show-access").stdout)
        done = self.store("--allow-host", "")
        self.assertEqual(done.stdout, b"Allowed host names cleared: the bridge answers to this computer's own names "
                                      b"and addresses.\nRestart the bridge for the change to take effect.\n")
        self.assertEqual(self.stored_value("IdHTTPServer1_AllowedHosts"), "")

    def test_the_stored_file_holds_no_password_and_only_a_salted_hash(self):
        self.store("--credentials", "frontdesk", stdin=(PASSWORD + "\r\n").encode())
        first = self.stored_value("IdHTTPServer1_PasswordHash")
        data = self.settings_bytes()
        secret = PASSWORD.encode()
        plain_forms = [secret, base64.b64encode(secret), secret.hex().encode(),
                       base64.b64encode(b"frontdesk:" + secret)]
        for algorithm in ("md5", "sha1", "sha256", "sha512"):
            digest = hashlib.new(algorithm, secret).digest()
            plain_forms += [digest.hex().encode(), base64.b64encode(digest), base64.b64encode(digest).rstrip(b"=")]
        for form in plain_forms:
            self.assertNotIn(form, data)
        self.assertRegex(first, STORED_HASH)
        self.store("--credentials", "frontdesk", stdin=(PASSWORD + "\n").encode())
        self.assertNotEqual(self.stored_value("IdHTTPServer1_PasswordHash"), first)

    def test_bad_values_are_refused_clearly_and_store_nothing(self):
        self.store("--allow", "10.0.0.0/8")
        before = self.settings_bytes()
        cases = [
            (["--listen", "abc"], b"",
             b'--listen: "abc" is not an IPv4 address (such as 127.0.0.1, or 0.0.0.0 for every address)'),
            (["--listen", "192.168.1"], b"",
             b'--listen: "192.168.1" is not an IPv4 address (such as 127.0.0.1, or 0.0.0.0 for every address)'),
            (["--listen", "224.0.0.1"], b"",
             b'--listen: "224.0.0.1" is a multicast address, not one of this computer\'s own (such as 127.0.0.1, '
             b'or 0.0.0.0 for every address)'),
            (["--listen", "255.255.255.255"], b"",
             b'--listen: "255.255.255.255" is the broadcast address, not one of this computer\'s own (such as '
             b'127.0.0.1, or 0.0.0.0 for every address)'),
            (["--allow", " , ,"], b"", b'--allow: " , ," holds no address or range (an empty text clears the list)'),
            (["--allow", "10.0.0.0/33"], b"",
             b'--allow: "10.0.0.0/33" is not an IPv4 address or range (such as 192.168.10.5 or 192.168.10.0/24)'),
            (["--allow", "127.0.0.1 300.1.1.1"], b"",
             b'--allow: "300.1.1.1" is not an IPv4 address or range (such as 192.168.10.5 or 192.168.10.0/24)'),
            (["--allow", "192.168.10.5/24"], b"",
             b'--allow: "192.168.10.5/24" has bits set after its prefix; did you mean 192.168.10.0/24?'),
            # One bad value stores none of the good ones given with it.
            (["--listen", "127.0.0.1", "--allow", "10.0.0.0/33"], b"",
             b'--allow: "10.0.0.0/33" is not an IPv4 address or range (such as 192.168.10.5 or 192.168.10.0/24)'),
            (["--credentials", "front:desk"], b"pw\n", b'--credentials: a user name cannot contain ":"'),
            (["--credentials", "frontdesk"], b"", b"--credentials: the password is empty; give it on standard input"),
            (["--credentials", "frontdesk"], b"\n", b"--credentials: the password is empty; give it on standard input"),
            (["--listen"], b"", b"--listen needs an IPv4 address, such as 127.0.0.1"),
            (["--allow", "127.0.0.1", "--allow", "10.0.0.1"], b"", b"--allow is given twice"),
            (["--listen", "127.0.0.1", "--headless"], b"",
             b'"--headless" cannot be combined with --listen, --allow, --allow-origin, --allow-host, --credentials, '
             b'--journal-days, --language or --show-access'),
            (["--allow-host", "cards.hotel.lan:4444"], b"",
             b'--allow-host: "cards.hotel.lan:4444" is not a host name (a name such as desk.hotel.lan or an address, '
             b'without a port or scheme)'),
            (["--allow-host", "http://cards.hotel.lan"], b"",
             b'--allow-host: "http://cards.hotel.lan" is not a host name (a name such as desk.hotel.lan or an '
             b'address, without a port or scheme)'),
            (["--journal-days", "0"], b"", b'--journal-days: "0" is not a number of days from 1 to 3650'),
            (["--journal-days", "3651"], b"", b'--journal-days: "3651" is not a number of days from 1 to 3650'),
            (["--journal-days", "30d"], b"", b'--journal-days: "30d" is not a number of days from 1 to 3650'),
        ]
        for args, stdin, message in cases:
            with self.subTest(args=args):
                done = self.command(*args, stdin=stdin)
                self.assertEqual(done.returncode, 2)
                ending = b" " if message.endswith(b"?") else b". "
                self.assertEqual(done.stderr, b"roomcard-bridge: " + message + ending + b"Nothing was stored.\n")
                self.assertEqual(done.stdout, b"")
                self.assertEqual(self.settings_bytes(), before)

    def test_on_a_terminal_the_password_is_asked_twice_without_echo(self):
        if ON_WINE:
            self.skipTest("wine: its console on a Unix terminal is not Windows' console: it draws the prompt "
                          "with cursor escapes, and the line discipline of the terminal echoes what is typed")
        for second, code in ((PASSWORD, 0), (PASSWORD + "x", 2)):
            with self.subTest(same=second == PASSWORD):
                pid, fd = pty.fork()
                if pid == 0:
                    command = [*LAUNCHER, BRIDGE, "--credentials", "frontdesk"]
                    os.execve(command[0], command, self.env)
                seen = self.read_until(fd, b'Password for "frontdesk": ')
                os.write(fd, (PASSWORD + "\n").encode())
                seen += self.read_until(fd, b"Type the password again: ")
                os.write(fd, (second + "\n").encode())
                seen += self.read_until(fd, None)
                _, status = os.waitpid(pid, 0)
                os.close(fd)
                self.assertEqual(os.waitstatus_to_exitcode(status), code, seen)
                self.assertNotIn(PASSWORD.encode(), seen)
                if code == 0:
                    self.assertIn(b'Credentials set for user "frontdesk".', seen)
                else:
                    self.assertIn(b"the two passwords differ. Nothing was stored.", seen)
        self.assertEqual(self.stored_value("IdHTTPServer1_UserName"), "frontdesk")

    @staticmethod
    def read_until(fd, marker, timeout=30.0):
        """Reads the terminal until `marker` appears (or, for None, until the child closes it)."""
        seen = b""
        deadline = time.monotonic() + timeout
        while marker is None or marker not in seen:
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError("terminal showed only %r" % seen)
            ready, _, _ = select.select([fd], [], [], left)
            if not ready:
                continue
            try:
                chunk = os.read(fd, 4096)
            except OSError:
                chunk = b""
            if not chunk:
                if marker is None:
                    return seen
                raise AssertionError("terminal closed after %r" % seen)
            seen += chunk
        return seen


@unittest.skipUnless(shutil.which("curl"), "curl is needed")
class AccessOnTheWire(ConfigCase):
    def setUp(self):
        super().setUp()
        self.sim = None
        self.bridge = None

    def tearDown(self):
        if self.bridge:
            self.bridge.kill()
        if self.sim:
            self.sim.stop()
        super().tearDown()

    def start(self):
        self.sim = Simulator(self.ports_dir, 2)
        self.bridge = Bridge(self.config_home, self.workdir)

    def log_lines(self):
        return list(self.bridge.out.lines)

    def test_a_client_outside_the_allow_list_gets_403_without_trace_or_card_operation(self):
        self.store("--allow", "127.0.0.1")
        self.start()
        status, headers, body = curl(CARD_READ + "&beep=1", source="127.0.0.2")
        self.assertEqual(status, 403)
        self.assertEqual(body, b"This computer is not allowed to use the card service.")
        self.bridge.out.wait_for(lambda line: line == b"## Refused 127.0.0.2: not an allowed client")
        status, _, body = curl(CARD_READ)
        self.assertEqual((status, body), (200, SIM_CARD))
        self.bridge.out.wait_for(lambda line: line.startswith(b"** " + SIM_CARD))
        lines = self.log_lines()
        # Only the allowed request was traced, and the refused one wrote no card.
        self.assertEqual(sum(line.startswith(b"## RawHTTPCommand: ") for line in lines), 1)
        self.assertNotIn(b"beep=1", b"\n".join(lines))
        self.assertFalse(any(line.startswith(b"** %%%") for line in lines))
        self.assertNotIn(WARNING, lines)
        # Standard error holds the start line alone: no warning of an open service.
        self.assertEqual([line for line in self.bridge.err.lines if not line.startswith(b"roomcard-bridge: listening on ")],
                         [])

    def test_basic_credentials_through_curl(self):
        self.store("--credentials", "frontdesk", stdin=(PASSWORD + "\n").encode())
        self.start()
        cases = [
            (None, 401, b"Refused 127.0.0.1: no credentials"),
            ("frontdesk:" + PASSWORD + "!", 401, b"Refused 127.0.0.1: wrong user name or password"),
            ("Frontdesk:" + PASSWORD, 401, b"Refused 127.0.0.1: wrong user name or password"),
            ("frontdesk:" + PASSWORD, 200, None),
        ]
        for user, code, log in cases:
            with self.subTest(user=user):
                status, headers, body = curl(CARD_READ, user=user)
                self.assertEqual(status, code)
                if code == 401:
                    self.assertIn((b"WWW-Authenticate", b'Basic realm="RoomCard Bridge"'), headers)
                    self.bridge.out.wait_for(lambda line: line == b"## " + log)
                else:
                    self.assertEqual(body, SIM_CARD)
        lines = b"\n".join(self.log_lines())
        self.assertEqual(lines.count(b"## RawHTTPCommand: "), 1)
        self.assertNotIn(PASSWORD.encode(), lines)
        self.assertNotIn(base64.b64encode(("frontdesk:" + PASSWORD).encode()), lines)

    def test_five_wrong_guesses_get_429_for_the_right_password_too(self):
        self.store("--credentials", "frontdesk", stdin=(PASSWORD + "\n").encode())
        self.start()
        for i in range(5):
            self.assertEqual(curl("/index.html", user="frontdesk:guess%d" % i)[0], 401)
        status, headers, body = curl("/index.html", user="frontdesk:" + PASSWORD)
        self.assertEqual(status, 429)
        self.assertIn((b"Retry-After", b"60"), headers)
        # Another address is not held back by this one's guesses.
        self.assertEqual(curl("/index.html", source="127.0.0.2", user="frontdesk:" + PASSWORD)[0], 200)

    def test_a_desk_that_logged_in_is_answered_while_other_addresses_guess(self):
        self.store("--credentials", "frontdesk", stdin=(PASSWORD + "\n").encode())
        self.start()
        self.assertEqual(basic_get("/index.html", "frontdesk:" + PASSWORD), 200)
        # Other hosts, three guesses each at once: fewer than the five that block an address, so
        # every guess costs a password check, one after another. Under wine each check takes
        # the Windows hash's full count of rounds: two hosts keep the case within its time.
        guessers = ["127.0.100.%d" % host for host in range(1, 3 if ON_WINE else 5)]
        statuses = []
        lock = threading.Lock()

        def guess(source, i):
            status = basic_get("/index.html", "frontdesk:guess%d" % i, source=source)
            with lock:
                statuses.append(status)

        threads = [threading.Thread(target=guess, args=(source, i)) for source in guessers for i in range(3)]
        for thread in threads:
            thread.start()
        try:
            # The checks are under way once the first guess is refused.
            self.bridge.out.wait_for(lambda line: line.startswith(b"## Refused 127.0.100."), timeout=30)
            self.assertEqual(basic_get("/index.html", "frontdesk:" + PASSWORD), 200)
            with lock:
                answered = len(statuses)
        finally:
            for thread in threads:
                thread.join(90)
        # The desk did not wait behind the guesses: most of them were still to be checked.
        self.assertLess(answered, len(threads) // 2, statuses)
        self.assertEqual(statuses, [401] * len(threads))

    def test_the_address_of_a_right_login_is_kept_in_the_journal_for_the_next_run(self):
        self.store("--credentials", "frontdesk", stdin=(PASSWORD + "\n").encode())
        self.start()
        self.assertEqual(basic_get("/index.html", "frontdesk:guess", source="127.0.0.2"), 401)
        self.assertEqual(basic_get("/index.html", "frontdesk:" + PASSWORD), 200)
        before = time.time()
        self.assertEqual(self.bridge.terminate(), 0)
        database = journal_path(os.path.join(self.tmp.name, "state"))
        db = sqlite3.connect(database)
        try:
            columns = [row[1] for row in db.execute("PRAGMA table_info(right_logins)")]
            rows = dict(db.execute("SELECT address, latest_ms FROM right_logins").fetchall())
        finally:
            db.close()
        # An address and a time, never a name or a password.
        self.assertEqual(columns, ["address", "latest_ms"])
        self.assertIn("127.0.0.1", rows)
        self.assertLess(abs(rows["127.0.0.1"] / 1000 - before), 120)
        if not ON_WINE:
            # Under wine the prefix's journal is shared by the run's tests.
            self.assertEqual(list(rows), ["127.0.0.1"])
        # The next run starts on the same database, the table in it.
        self.bridge = Bridge(self.config_home, self.workdir)
        self.assertEqual(basic_get("/index.html", "frontdesk:" + PASSWORD), 200)

    def test_an_old_settings_file_starts_open_with_the_warning(self):
        self.store_old_settings([("FormVersion", 0), ("edCustNo_Text", "123"), ("rgPort_ItemIndex", 1),
                                 ("aPort_ComNumber", 2)])
        self.start()
        self.bridge.err.wait_for(lambda line: line == b"roomcard-bridge: " + WARNING)
        self.assertEqual(curl(CARD_READ, source="127.0.0.2")[0], 200)
        self.bridge.out.wait_for(lambda line: line.startswith(b"** "))
        self.assertEqual(self.log_lines()[0], WARNING)
        self.assertEqual(self.bridge.terminate(), 0)
        self.assertEqual(self.stored_value("edCustNo_Text"), "123")

    def test_allowed_clients_that_take_in_every_address_still_warn(self):
        self.store("--allow", "0.0.0.0/0")
        self.start()
        warning = (b'Warning: any computer on the network, and any web page opened on one, can write room cards '
                   b'(the allowed clients "0.0.0.0/0" take in every address and no credentials are set); see '
                   b'"Access control" in README.md.')
        self.bridge.err.wait_for(lambda line: line == b"roomcard-bridge: " + warning)
        self.assertEqual(curl("/index.html", source="127.0.0.2")[0], 200)
        self.bridge.out.wait_for(lambda line: line.startswith(b"## RawHTTPCommand: "))
        self.assertEqual(self.log_lines()[0], warning)

    def test_the_bridge_end_keeps_the_access_settings(self):
        self.store("--allow", "127.0.0.1", "--credentials", "frontdesk", stdin=(PASSWORD + "\n").encode())
        names = ["IdHTTPServer1_AllowedClients", "IdHTTPServer1_UserName", "IdHTTPServer1_PasswordHash"]
        before = [self.stored_value(name) for name in names]
        self.start()
        self.assertEqual(self.bridge.terminate(), 0)
        self.assertTrue(self.has_value("FormVersion"))
        self.assertEqual([self.stored_value(name) for name in names], before)
        # And they still hold at the next start.
        self.bridge = Bridge(self.config_home, self.workdir)
        self.assertEqual(curl("/index.html", user="frontdesk:" + PASSWORD)[0], 200)
        self.assertEqual(curl("/index.html", source="127.0.0.2", user="frontdesk:" + PASSWORD)[0], 403)
        self.assertNotIn(WARNING, self.log_lines())

    def test_the_listen_address_is_the_only_one_served(self):
        self.store("--listen", "127.0.0.2")
        self.sim = Simulator(self.ports_dir, 2)
        self.bridge = Bridge(self.config_home, self.workdir, expect_listening=False)
        deadline = time.monotonic() + 10
        while True:
            try:
                socket.create_connection(("127.0.0.2", HTTP_PORT), timeout=0.2).close()
                break
            except OSError:
                self.assertIsNone(self.bridge.proc.poll())
                self.assertLess(time.monotonic(), deadline, "127.0.0.2 not listening")
                time.sleep(0.02)
        with self.assertRaises(OSError):
            socket.create_connection(("127.0.0.1", HTTP_PORT), timeout=1).close()
        self.assertEqual(curl("/CleanScreen.html", source="127.0.0.1", host="127.0.0.2")[0], 200)
        # Only this computer can reach a loopback address: no warning.
        self.assertNotIn(WARNING, self.log_lines())

    def test_a_damaged_stored_value_stops_the_start(self):
        self.store_old_settings([("IdHTTPServer1_AllowedClients", "10.0.0.0/33")])
        self.bridge = Bridge(self.config_home, self.workdir, expect_listening=False)
        self.assertEqual(self.bridge.proc.wait(timeout=15), 1)
        self.bridge.err.wait_for(lambda line: line == (
            b'roomcard-bridge: The stored allowed clients are damaged: "10.0.0.0/33" is not an IPv4 address or '
            b'range (such as 192.168.10.5 or 192.168.10.0/24); set them again with --allow.'))


if __name__ == "__main__":
    unittest.main()
