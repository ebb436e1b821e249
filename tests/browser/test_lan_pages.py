"""Web pages on the hotel's network against the bridge on a network address, in headless Chromium.

Chromium treats a plain http:// address of the network unlike localhost: it sends no Sec-Fetch-*
there, no Origin on a GET, and from an https:// page no Referer either. So the desk here is a veth
pair with 10.77.0.x addresses in a network namespace of this test's own (CTest starts it under
`unshare --net`; nothing leaves the namespace): the bridge listens on 10.77.0.1, the listed desk
pages come from 10.77.0.2, a hostile site's from 10.77.0.3, each over http:// and https:// (a
self-signed certificate made here), and a rebound name, evil.test, resolves to the bridge.

Every kind of request a page can make is tried from each page: an image, a link, a form by GET
and by POST, fetch() in no-cors and in cors mode, an iframe and a script's navigation, each
asking for a card for a room number of its own. After each, a marker request of the test's own
goes to the bridge; the activity log's lines before the marker tell what the page's request did:
ran a card operation (the route's trace names its room), was refused (and why), or never arrived
(the browser itself stopped it)."""

import base64
import http.server
import os
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))

from bridge_harness import Bridge, Simulator, read_to_end, run_command  # noqa: E402
from webdriver import Browser  # noqa: E402

DESK = "10.77.0.1"
LISTED_HOST = "10.77.0.2"
HOSTILE_HOST = "10.77.0.3"
BRIDGE_BASE = "http://%s:4444" % DESK
HTTP_PORT, HTTPS_PORT = 8080, 8443
LISTED_ORIGINS = "http://%s:%d https://%s:%d http://%s:%d" % (LISTED_HOST, HTTP_PORT, LISTED_HOST, HTTPS_PORT,
                                                          DESK, HTTP_PORT)
REBOUND = "evil.test"
PASSWORD = "Kiwi-42 pass"
REFUSED_PAGE = "Pages of this web site are not allowed to use the card service."

# The request each kind of page makes, once loaded. `done()` puts the outcome a script can see
# into the title; a navigation leaves the page instead.
KINDS = {
    "image": '<img src="{url}" onload="done(\'load\')" onerror="done(\'error\')">',
    "link": '<a id="go" href="{url}">write</a><script>document.getElementById("go").click()</script>',
    "form GET": '<form id="f" method="get" action="{base}/ROOMCARD">{fields}</form>'
                '<script>document.getElementById("f").submit()</script>',
    "form POST": '<form id="f" method="post" action="{base}/ROOMCARD">{fields}</form>'
                 '<script>document.getElementById("f").submit()</script>',
    "fetch no-cors": '<script>fetch("{url}", {{mode: "no-cors"}}).then(() => done("opaque"), '
                     '() => done("error"))</script>',
    "fetch cors": '<script>fetch("{url}").then(r => r.text()).then(t => done("read " + t), '
                  '() => done("error"))</script>',
    "iframe": '<iframe src="{url}" onload="done(\'load\')"></iframe>',
    "script navigation": '<script>location.href = "{url}"</script>',
    # A page can choose to send no Referer at all.
    "image without referrer": '<img referrerpolicy="no-referrer" src="{url}" onload="done(\'load\')" '
                              'onerror="done(\'error\')">',
}
NAVIGATIONS = {"link", "form GET", "form POST", "script navigation"}
PAGE = ('<!DOCTYPE html><html><head><meta charset="utf-8"><title>page</title>'
        '<script>function done(what) {{ document.title = "done: " + what; }}</script></head>'
        '<body>{body}</body></html>')


def card_fields(room):
    return {"ci": "2612161400", "co": "2612181100", "roomno": room, "beep": "1"}


def page_for(kind, room):
    fields = card_fields(room)
    url = BRIDGE_BASE + "/ROOMCARD?" + "&".join("%s=%s" % item for item in fields.items())
    inputs = "".join('<input name="%s" value="%s">' % item for item in fields.items())
    return PAGE.format(body=KINDS[kind].format(url=url, base=BRIDGE_BASE, fields=inputs)).encode()


def run(*command):
    subprocess.run(command, check=True, capture_output=True, timeout=30)


def make_lan():
    """The veth pair and its addresses. Only in a namespace of this test's own, which holds
    nothing but its loopback: never on the machine's own network."""
    links = subprocess.run(["ip", "-o", "link"], check=True, capture_output=True, timeout=30).stdout
    if [line.split(b":")[1].strip() for line in links.splitlines()] != [b"lo"]:
        raise AssertionError("not in a network namespace of its own (run under `unshare --net`): %r" % links)
    run("ip", "link", "set", "lo", "up")
    run("ip", "link", "add", "desk0", "type", "veth", "peer", "name", "lan0")
    run("ip", "addr", "add", DESK + "/24", "dev", "desk0")
    for host in (LISTED_HOST, HOSTILE_HOST):
        run("ip", "addr", "add", host + "/24", "dev", "lan0")
    for link in ("desk0", "lan0"):
        run("ip", "link", "set", link, "up")


def make_certificate(folder):
    cert, key = os.path.join(folder, "cert.pem"), os.path.join(folder, "key.pem")
    run("openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=desk pages",
        "-addext", "subjectAltName=IP:%s,IP:%s" % (LISTED_HOST, HOSTILE_HOST), "-keyout", key, "-out", cert)
    return cert, key


class PageServer:
    """Serves /<kind>/<room>.html on one address and port, over TLS when given a certificate."""

    def __init__(self, host, port, certificate=None):
        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                parts = self.path.split("/")
                if self.path == "/blank.html":
                    body = PAGE.format(body="").encode()
                elif len(parts) == 3 and parts[1].replace("_", " ") in KINDS:
                    body = page_for(parts[1].replace("_", " "), parts[2].split(".")[0])
                else:
                    # The browser's ask for an icon, say.
                    self.send_error(404)
                    return
                self.send_response(200)
                self.send_header("Content-Type", "text/html; charset=utf-8")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer((host, port), Handler)
        scheme = "http"
        if certificate:
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(*certificate)
            self.server.socket = context.wrap_socket(self.server.socket, server_side=True)
            scheme = "https"
        self.origin = "%s://%s:%d" % (scheme, host, port)
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def url(self, kind, room):
        return "%s/%s/%s.html" % (self.origin, kind.replace(" ", "_"), room)

    def close(self):
        self.server.shutdown()
        self.server.server_close()


def desk_request(data, timeout=15.0):
    with socket.create_connection((DESK, 4444), timeout=timeout) as s:
        s.sendall(data)
        return read_to_end(s)


def wait_for_desk(proc, timeout=30.0):
    deadline = time.monotonic() + timeout
    while True:
        if proc.poll() is not None:
            raise AssertionError("bridge ended early with %s" % proc.returncode)
        try:
            socket.create_connection((DESK, 4444), timeout=0.5).close()
            return
        except OSError:
            if time.monotonic() > deadline:
                raise AssertionError("the bridge does not listen on %s:4444" % DESK) from None
            time.sleep(0.05)


def setUpModule():
    make_lan()


class LanPages:
    """The namespace, the page servers and one bridge and browser for the class's cases."""

    credentials = False

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory(prefix="roomcard-lan-")
        certificate = make_certificate(cls.tmp.name)
        cls.pages = {
            ("listed", "http"): PageServer(LISTED_HOST, HTTP_PORT),
            ("listed", "https"): PageServer(LISTED_HOST, HTTPS_PORT, certificate),
            ("hostile", "http"): PageServer(HOSTILE_HOST, HTTP_PORT),
            ("hostile", "https"): PageServer(HOSTILE_HOST, HTTPS_PORT, certificate),
            # The desk PC's own web server: the same site as the bridge, another origin.
            ("desk", "http"): PageServer(DESK, HTTP_PORT),
        }
        config_home = os.path.join(cls.tmp.name, "config")
        ports_dir = os.path.join(config_home, "roomcard-bridge", "ports")
        workdir = os.path.join(cls.tmp.name, "work")
        os.makedirs(ports_dir)
        os.makedirs(workdir)
        env = dict(os.environ, XDG_CONFIG_HOME=config_home)
        settings = [["--listen", DESK], ["--allow-origin", LISTED_ORIGINS]]
        if cls.credentials:
            settings.append(["--credentials", "frontdesk"])
        for args in settings:
            done = run_command(args, env=env, stdin=(PASSWORD + "\n").encode())
            assert done.returncode == 0, done.stderr
        cls.sim = Simulator(ports_dir, 2)
        cls.bridge = Bridge(config_home, workdir, expect_listening=False)
        wait_for_desk(cls.bridge.proc)
        cls.browser = Browser(extra_args=["--host-resolver-rules=MAP %s %s" % (REBOUND, DESK),
                                          "--ignore-certificate-errors"])
        cls.marks = 0
        cls.rooms = 100

    @classmethod
    def tearDownClass(cls):
        cls.browser.close()
        for server in cls.pages.values():
            server.close()
        cls.bridge.kill()
        cls.sim.stop()
        cls.tmp.cleanup()

    @classmethod
    def login_header(cls, password=PASSWORD):
        return b"Authorization: Basic " + base64.b64encode(("frontdesk:" + password).encode()) + b"\r\n"

    def mark(self, seen):
        """A request of the test's own, and the activity log's lines from index `seen` on, once
        its trace has come: every earlier request's lines are before it."""
        cls = type(self)
        cls.marks += 1
        login = self.login_header() if self.credentials else b""
        desk_request(b"GET /index.html?mark=%d HTTP/1.1\r\nHost: %s:4444\r\n%s\r\n" % (cls.marks, DESK.encode(),
                                                                                      login))
        trace = b"## RawHTTPCommand: GET /index.html?mark=%d HTTP/1.1" % cls.marks
        self.bridge.out.wait_for(lambda line: line == trace, timeout=30)
        lines = self.bridge.out.lines
        return lines[seen:lines.index(trace, seen)]

    def next_room(self):
        type(self).rooms += 1
        return "%04d" % type(self).rooms

    def wait_until_done(self, page_origin, kind, timeout=30.0):
        """Until the page's request has ended: a script saw its outcome, or the page has left."""
        deadline = time.monotonic() + timeout
        while True:
            title = self.browser.script("return document.title;")
            if title.startswith("done: "):
                return title[len("done: "):]
            url = self.browser.current_url()
            if kind in NAVIGATIONS and not url.startswith(page_origin) and \
                    self.browser.script("return document.readyState;") == "complete":
                return "left for " + url.split("?")[0]
            if time.monotonic() > deadline:
                raise AssertionError("%s: the page's request did not end within %.0fs (at %s, title %r)"
                                     % (kind, timeout, url, title))
            time.sleep(0.1)

    def outcome(self, lines, room):
        """"card" when the route ran for the room, "refused: ..." with the log's reason, or
        "not sent" when the request never reached the bridge."""
        if any(b"roomno=" + room.encode() in line for line in lines if line.startswith(b"## ")):
            return "card"
        refusals = [line for line in lines if line.startswith(b"## Refused ")]
        if refusals:
            return "refused: " + refusals[0].decode().split(": ", 1)[1]
        return "not sent"

    def try_page(self, site, scheme, kind):
        server = self.pages[(site, scheme)]
        room = self.next_room()
        self.browser.open("about:blank")
        seen = len(self.bridge.out.lines)
        self.browser.open(server.url(kind, room))
        seen_by_page = self.wait_until_done(server.origin, kind)
        return self.outcome(self.mark(seen), room), seen_by_page

    def card_writes(self):
        return sum(b"write frame" in line for line in self.sim.out.lines)

    def assert_outcomes(self, site, scheme, expected):
        for kind in KINDS:
            with self.subTest(site=site, scheme=scheme, kind=kind):
                writes = self.card_writes()
                outcome, seen_by_page = self.try_page(site, scheme, kind)
                self.assertEqual(outcome, expected[kind], seen_by_page)
                if outcome == "card":
                    self.sim.out.wait_for(lambda line: self.card_writes() > writes, timeout=30)
                if kind == "fetch cors":
                    # Only a listed page reads what the bridge answered, a refusal of its login too.
                    read = {"card": "read OK", "refused: no credentials": "read A user name and password are needed."}
                    self.assertEqual(seen_by_page, read.get(outcome, "error") if site == "listed" else "error")


# What each page's requests did, as measured with Chromium 156. From a page on http:// the browser
# names the page in Referer (and in Origin on a POST or a cors fetch); from https:// to the bridge's
# http:// address it names nothing, and a page may ask for no Referer: those requests are like a
# program's, and only credentials (or allowed clients) stop them. The browser itself holds back a
# form sent from https:// to http:// (its warning page comes up instead).
OTHER_SITE = "refused: a web page of another site, which is not an allowed origin"
HOSTILE_HTTP = dict(dict.fromkeys(KINDS, OTHER_SITE), **{
    "form POST": "refused: a web page of http://%s:%d, which is not an allowed origin" % (HOSTILE_HOST, HTTP_PORT),
    "fetch cors": "refused: a web page of http://%s:%d, which is not an allowed origin" % (HOSTILE_HOST, HTTP_PORT),
    "image without referrer": "card"})
HTTPS_PAGE = dict(dict.fromkeys(KINDS, "card"), **{"form GET": "not sent", "form POST": "not sent"})
HOSTILE_HTTPS = dict(HTTPS_PAGE, **{
    "fetch cors": "refused: a web page of https://%s:%d, which is not an allowed origin" % (HOSTILE_HOST, HTTPS_PORT)})
NO_LOGIN = "refused: no credentials"


class WithoutCredentials(LanPages, unittest.TestCase):
    def test_a_hostile_page_on_http_gets_no_card_but_by_hiding_its_referrer(self):
        self.assert_outcomes("hostile", "http", HOSTILE_HTTP)

    def test_a_listed_page_on_http_writes_cards_whatever_its_kind(self):
        self.assert_outcomes("listed", "http", dict.fromkeys(KINDS, "card"))

    def test_a_page_on_https_writes_blind_where_it_names_no_origin(self):
        self.assert_outcomes("hostile", "https", HOSTILE_HTTPS)
        self.assert_outcomes("listed", "https", HTTPS_PAGE)

    def test_a_rebound_name_reads_nothing_and_writes_no_card(self):
        room = self.next_room()
        seen = len(self.bridge.out.lines)
        self.browser.open("http://%s:4444/index.html" % REBOUND)
        self.assertEqual(self.browser.script("return document.body.innerText;"),
                         "The card service does not answer to this host name.")
        # The page's own script, same-origin to the browser: the journal, the status and a write.
        self.browser.script(
            "window.seen = [];"
            "for (const path of arguments[0]) {"
            "  fetch(path).then(r => r.text().then(t => window.seen.push(r.status + ' ' + t)),"
            "                   e => window.seen.push('error'));"
            "}",
            ["/api/v1/journal", "/api/v1/status", "/ROOMCARD?" + "&".join(
                "%s=%s" % item for item in card_fields(room).items())])
        deadline = time.monotonic() + 30
        while len(self.browser.script("return window.seen;")) < 3:
            self.assertLess(time.monotonic(), deadline, "the page's fetches did not end")
            time.sleep(0.1)
        self.assertEqual(self.browser.script("return window.seen;"),
                         ["403 The card service does not answer to this host name."] * 3)
        lines = self.mark(seen)
        self.assertEqual(self.outcome(lines, room), "refused: a request for the host name %s:4444, which is not "
                                                    "this computer's" % REBOUND)
        # The opening of the page itself (and the browser's ask for its icon), then its three
        # fetches, which carry its address in Referer: each refused for its host name.
        refusals = [line for line in lines if line.startswith(b"## Refused ")]
        self.assertTrue(all(b"the host name %s:4444, which" % REBOUND.encode() in line for line in refusals), lines)
        self.assertGreaterEqual(len([line for line in refusals if b"a web page under" in line]), 3, lines)
        self.assertFalse([line for line in lines if line.startswith(b"## RawHTTPCommand")])


class WithCredentials(LanPages, unittest.TestCase):
    credentials = True

    def test_what_only_credentials_stop_is_stopped_with_credentials(self):
        def without_login(outcomes):
            return {kind: NO_LOGIN if outcome == "card" else outcome for kind, outcome in outcomes.items()}

        self.assert_outcomes("hostile", "http", without_login(HOSTILE_HTTP))
        self.assert_outcomes("hostile", "https", without_login(HOSTILE_HTTPS))
        self.assert_outcomes("listed", "https", without_login(HTTPS_PAGE))

    def test_a_listed_page_reads_the_401_itself_and_writes_with_the_right_password(self):
        # The page sends the login in its own Authorization header, with credentials "omit".
        for site in ("listed", "desk"):
            with self.subTest(site=site):
                self.try_logins(self.pages[(site, "http")])

    def try_logins(self, page):
        self.browser.open(page.origin + "/blank.html")
        script = ("const [url, token, mode] = arguments; window.seen = null;"
                  "fetch(url, {credentials: mode, headers: token ? {Authorization: 'Basic ' + token} : {}})"
                  "  .then(r => r.text().then(t => { window.seen = r.status + ' ' + t; }),"
                  "        e => { window.seen = 'error ' + e; });")
        # "omit" as docs/api.md says; "include" would also send a login the browser remembered, and
        # is where a challenge in the 401 brought up the browser's sign-in box over the page.
        for mode, password, answer, outcome in (
                ("omit", "wrong", "401 A user name and password are needed.", "refused: wrong user name or password"),
                ("include", "wrong", "401 A user name and password are needed.",
                 "refused: wrong user name or password"),
                ("include", None, "401 A user name and password are needed.", "refused: no credentials"),
                ("omit", PASSWORD, "200 OK", "card")):
            with self.subTest(mode=mode, password=password):
                room = self.next_room()
                seen = len(self.bridge.out.lines)
                url = BRIDGE_BASE + "/ROOMCARD?" + "&".join("%s=%s" % item for item in card_fields(room).items())
                token = base64.b64encode(("frontdesk:" + password).encode()).decode() if password else ""
                self.browser.script(script, url, token, mode)
                deadline = time.monotonic() + 30
                while self.browser.script("return window.seen;") is None:
                    self.assertLess(time.monotonic(), deadline, "the page's fetch did not end")
                    time.sleep(0.1)
                # No sign-in box held the page up: its script read the 401 itself.
                self.assertEqual(self.browser.script("return window.seen;"), answer)
                self.assertEqual(self.outcome(self.mark(seen), room), outcome)


if __name__ == "__main__":
    unittest.main()
