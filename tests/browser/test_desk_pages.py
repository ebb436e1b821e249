"""A front desk in the clerk's browser: a page of a listed web origin calls the bridge with fetch()
and the clerk's credentials (a preflight first, since it sends Authorization) and shows the
encoder's reply; a page of another origin can neither read an answer nor get a card written, by a
script's fetch or by a plain cross-site request that needs no preflight.

Both pages come from loopback web servers on ports of their own; the bridge listens on 4444 as
ever, with the simulator on COM2."""

import base64
import http.server
import os
import subprocess
import sys
import tempfile
import threading
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))

from bridge_harness import BRIDGE, Bridge, Simulator, raw_request  # noqa: E402
from webdriver import Browser, free_port  # noqa: E402

PASSWORD = "Kiwi-42 pass"
WRITE = "http://127.0.0.1:4444/ROOMCARD?ci=2612161400&co=2612181100&roomno=0909&beep=1"

# The page calls the bridge once it is loaded and shows what came back in #out.
PAGE = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>desk</title></head>
<body><pre id="out"></pre><pre id="opaque"></pre>
<script>
const out = document.getElementById("out");
fetch(%(url)s, {credentials: "include", headers: {"Authorization": "Basic %(token)s"}})
  .then(r => r.text().then(t => { out.textContent = "status " + r.status + ": " + t; }))
  .catch(e => { out.textContent = "blocked: " + e.name; });
// A request that needs no preflight: a page can always send it, only the bridge can refuse it.
fetch(%(url)s, {mode: "no-cors", credentials: "include"})
  .then(r => { document.getElementById("opaque").textContent = "sent, opaque: " + r.type; })
  .catch(e => { document.getElementById("opaque").textContent = "blocked: " + e.name; });
</script></body></html>
"""


class PageServer:
    """Serves the desk page on a loopback port: one web origin."""

    def __init__(self, port):
        page = (PAGE % {"url": '"%s"' % WRITE,
                        "token": base64.b64encode(("frontdesk:" + PASSWORD).encode()).decode()}).encode()

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                self.send_response(200)
                self.send_header("Content-Type", "text/html; charset=utf-8")
                self.send_header("Content-Length", str(len(page)))
                self.end_headers()
                self.wfile.write(page)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler)
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()


class DeskPages(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory(prefix="roomcard-browser-")
        config_home = os.path.join(self.tmp.name, "config")
        ports_dir = os.path.join(config_home, "roomcard-bridge", "ports")
        workdir = os.path.join(self.tmp.name, "work")
        os.makedirs(ports_dir)
        os.makedirs(workdir)
        self.listed_port, self.other_port = free_port(), free_port()
        self.listed_origin = "http://127.0.0.1:%d" % self.listed_port
        self.other_origin = "http://localhost:%d" % self.other_port
        env = dict(os.environ, XDG_CONFIG_HOME=config_home)
        for args in (["--allow-origin", self.listed_origin], ["--credentials", "frontdesk"]):
            done = subprocess.run([BRIDGE, *args], input=(PASSWORD + "\n").encode(), capture_output=True,
                                  env=env, timeout=60)
            self.assertEqual(done.returncode, 0, done.stderr)
        self.sim = Simulator(ports_dir, 2)
        self.bridge = Bridge(config_home, workdir)
        self.pages = [PageServer(self.listed_port), PageServer(self.other_port)]
        self.browser = Browser()

    def tearDown(self):
        self.browser.close()
        for server in self.pages:
            server.close()
        self.bridge.kill()
        self.sim.stop()
        self.tmp.cleanup()

    def write_frames(self):
        return [l for l in self.sim.out.lines if b"write frame" in l]

    def test_a_listed_page_writes_a_card_and_reads_the_reply(self):
        self.browser.open(self.listed_origin + "/desk.html")
        self.assertEqual(self.browser.wait_for_text("out"), "status 200: OK")
        self.sim.out.wait_for(lambda l: b"write frame" in l)
        # The page's own no-cors request is a listed origin's too: it runs, but the page cannot read it.
        self.assertEqual(self.browser.wait_for_text("opaque"), "sent, opaque: opaque")
        # The preflight was answered before any route: only the page's GET is traced.
        self.bridge.out.wait_for(lambda l: l.startswith(b"## RawHTTPCommand: GET /ROOMCARD"))
        self.assertFalse([l for l in self.bridge.out.lines if l.startswith(b"## RawHTTPCommand: OPTIONS")])

    def test_a_page_of_another_origin_reads_nothing_and_writes_no_card(self):
        self.browser.open(self.other_origin + "/desk.html")
        self.assertEqual(self.browser.wait_for_text("out"), "blocked: TypeError")
        self.assertEqual(self.browser.wait_for_text("opaque"), "sent, opaque: opaque")
        # Both of its requests reached the bridge and were refused there: the script's preflight by
        # its Origin, the no-cors GET (which carries no Origin) by its Sec-Fetch-Site.
        for refusal in ("## Refused 127.0.0.1: a web page of %s, which is not an allowed origin" % self.other_origin,
                        "## Refused 127.0.0.1: a web page of another site, which is not an allowed origin"):
            self.bridge.out.wait_for(lambda l: l == refusal.encode())
        # ...and a read sent after them is the first card operation the encoder sees.
        token = base64.b64encode(("frontdesk:" + PASSWORD).encode())
        answer = raw_request(b"GET /ROOMCARD?ci=1&co=2&roomno=0101 HTTP/1.1\r\nAuthorization: Basic " + token +
                             b"\r\n\r\n")
        self.assertTrue(answer.startswith(b"HTTP/1.1 200 OK\r\n"), answer)
        self.sim.out.wait_for(lambda l: b"RX " in l and b"frame 010" in l)
        self.assertEqual(self.write_frames(), [])


if __name__ == "__main__":
    unittest.main()
