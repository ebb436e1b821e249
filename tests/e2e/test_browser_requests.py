"""Requests as browsers send them: pages of listed origins read the answers (CORS), pages of other
sites and rebound host names never reach a card operation, and clients that are not browsers see
no change. The headers are written by hand here, exactly as Chromium sends them; the real browser
runs in tests/browser."""

import base64
import os
import subprocess
import unittest

from bridge_harness import BRIDGE, BridgeCase, HTTP_PORT, raw_request

LISTED = b"https://pms.example.com"
WRITE = b"/ROOMCARD?ci=2405011200&co=2405021200&roomno=0909&beep=1"
READ = b"/ROOMCARD?ci=1&co=2&roomno=0101"
CARD = b"000173501010012405011200240502120001010000"
CORS_LINES = (b"Access-Control-Allow-Origin: https://pms.example.com\r\nVary: Origin\r\n"
              b"Access-Control-Allow-Credentials: true\r\n"
              b"Access-Control-Expose-Headers: X-Request-Id, Retry-After\r\n")
REFUSED_PAGE = (b"HTTP/1.1 403 Forbidden\r\nConnection: close\r\nContent-Type: text/plain\r\nContent-Length: 63\r\n"
                b"Server: Indy/9.0.18\r\n\r\nPages of this web site are not allowed to use the card service.")
REFUSED_HOST = (b"HTTP/1.1 403 Forbidden\r\nConnection: close\r\nContent-Type: text/plain\r\nContent-Length: 51\r\n"
                b"Server: Indy/9.0.18\r\n\r\nThe card service does not answer to this host name.")


def request(method, target, *headers, host=b"127.0.0.1:4444"):
    # A POST without a length would be read until the client closes its side.
    length = b"Content-Length: 0\r\n" if method == b"POST" else b""
    head = b"%s %s HTTP/1.1\r\nHost: %s\r\n%s" % (method, target, host, length)
    return raw_request(head + b"".join(h + b"\r\n" for h in headers) + b"\r\n")


class BrowserCase(BridgeCase, unittest.TestCase):
    """The bridge with stored access settings, started after they are stored."""

    stored_settings = (["--allow-origin", "HTTPS://pms.example.com/ http://localhost:8080"],
                       ["--allow-host", "Front-Desk.example."])
    settings_input = b"Kiwi-42 pass\n"

    def assert_no_card_operation_ran(self):
        """Sends a plain read as a marker; once its frame reached the simulator, nothing before it
        may have been a write."""
        self.assertTrue(request(b"GET", READ).endswith(CARD))
        self.sim.out.wait_for(lambda l: b"RX " in l and b"frame 010" in l)
        self.assertFalse([l for l in self.sim.out.lines if b"write frame" in l])
        self.assertEqual(sum(b"RX " in l and b"frame 010" in l for l in self.sim.out.lines), 1, self.sim.out.lines)


class BrowserRequests(BrowserCase):
    def test_stored_origins_are_shown_in_the_form_browsers_send(self):
        env = dict(os.environ, XDG_CONFIG_HOME=self.config_home)
        shown = subprocess.run([BRIDGE, "--show-access"], capture_output=True, env=env, timeout=60).stdout
        self.assertIn(b"\nWeb origins:     https://pms.example.com http://localhost:8080\n", shown)

    def test_a_listed_page_reads_the_card_answer_after_the_routes_own_lines(self):
        reply = request(b"GET", WRITE, b"Origin: " + LISTED, b"Sec-Fetch-Site: cross-site", b"Sec-Fetch-Mode: cors")
        self.assertEqual(reply, b"HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: text/html\r\nContent-Length: 2\r\n"
                                b"Server: Indy/9.0.18\r\n" + CORS_LINES + b"\r\nOK")
        self.sim.out.wait_for(lambda l: b"write frame" in l)
        # The test page keeps its Set-Cookie line in its place, before the CORS lines.
        page = request(b"GET", b"/CleanScreen.html", b"Origin: http://localhost:8080")
        self.assertIn(b"Server: Indy/9.0.18\r\nSet-Cookie: \r\nAccess-Control-Allow-Origin: http://localhost:8080\r\n",
                      page)

    def test_a_listed_preflight_gets_204_and_is_not_routed(self):
        reply = request(b"OPTIONS", WRITE, b"Origin: " + LISTED, b"Access-Control-Request-Method: POST",
                        b"Access-Control-Request-Headers: authorization,content-type,idempotency-key",
                        b"Access-Control-Request-Private-Network: true", b"Sec-Fetch-Mode: cors")
        self.assertEqual(reply, b"HTTP/1.1 204 No Content\r\nConnection: close\r\nServer: Indy/9.0.18\r\n"
                                b"Access-Control-Allow-Origin: https://pms.example.com\r\nVary: Origin\r\n"
                                b"Access-Control-Allow-Credentials: true\r\n"
                                b"Access-Control-Allow-Methods: GET, HEAD, POST\r\n"
                                b"Access-Control-Allow-Headers: Authorization, Content-Type, Idempotency-Key, "
                                b"X-Request-Id\r\nAccess-Control-Max-Age: 600\r\n"
                                b"Access-Control-Allow-Private-Network: true\r\n\r\n")
        self.assert_no_card_operation_ran()
        # Not traced: the trace belongs to requests that reach a route.
        self.assertFalse([l for l in self.bridge.out.lines if l.startswith(b"## RawHTTPCommand: OPTIONS")])

    def test_pages_of_other_sites_and_rebound_names_are_refused_before_any_card(self):
        cases = [
            ("unlisted origin's fetch", (b"POST", WRITE, b"Origin: https://evil.example", b"Sec-Fetch-Site: cross-site"),
             REFUSED_PAGE),
            ("unlisted origin's preflight", (b"OPTIONS", WRITE, b"Origin: https://evil.example",
                                             b"Access-Control-Request-Method: POST"), REFUSED_PAGE),
            ("sandboxed page", (b"POST", WRITE, b"Origin: null"), REFUSED_PAGE),
            ("link or image on another site", (b"GET", WRITE, b"Sec-Fetch-Site: cross-site", b"Sec-Fetch-Mode: navigate"),
             REFUSED_PAGE),
            ("same-site page without a listed origin", (b"GET", WRITE, b"Sec-Fetch-Site: same-site"), REFUSED_PAGE),
        ]
        for name, args, expected in cases:
            with self.subTest(name):
                self.assertEqual(request(*args), expected)
        with self.subTest("rebound host name"):
            self.assertEqual(request(b"GET", WRITE, b"Sec-Fetch-Site: same-origin", host=b"rebind.evil.example:4444"),
                             REFUSED_HOST)
        self.assert_no_card_operation_ran()
        self.bridge.out.wait_for(
            lambda l: l == b"## Refused 127.0.0.1: a web page under the host name rebind.evil.example:4444, "
                           b"which is not this computer's")
        self.assertIn(b"## Refused 127.0.0.1: a web page of https://evil.example, which is not an allowed origin",
                      self.bridge.out.lines)
        self.assertFalse([l for l in self.bridge.out.lines if l.startswith(b"## RawHTTPCommand")
                          and b"beep=1" in l])

    def test_clients_that_are_not_browsers_see_no_change(self):
        cases = [
            ("no browser headers", (b"GET", READ)),
            ("a listed host name", (b"GET", READ)),
            ("the clerk typing the address", (b"GET", READ, b"Sec-Fetch-Site: none", b"Sec-Fetch-Mode: navigate")),
            ("this computer's own name", (b"GET", READ, b"Sec-Fetch-Site: same-origin")),
        ]
        hosts = [b"127.0.0.1:4444", b"front-desk.example", b"127.0.0.1", os.uname().nodename.encode()]
        for (name, args), host in zip(cases, hosts):
            with self.subTest(name):
                self.assertEqual(request(*args, host=host),
                                 b"HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: text/html\r\n"
                                 b"Content-Length: 42\r\nServer: Indy/9.0.18\r\n\r\n" + CARD)

    def test_a_host_name_that_is_not_this_computers_is_refused_whoever_asks(self):
        cases = [
            ("a program", ()),
            ("a page's image on http://, with only its Referer", (b"Referer: http://rebind.evil.example:4444/",)),
            ("a page's script on http://, with only its Origin", (b"Origin: http://rebind.evil.example:4444",)),
            ("a listed page's credentials do not lift it", (b"Origin: " + LISTED,)),
        ]
        for name, headers in cases:
            with self.subTest(name):
                self.assertEqual(request(b"GET", WRITE, *headers, host=b"rebind.evil.example:4444"), REFUSED_HOST)
        with self.subTest("a browser naming another computer's address"):
            self.assertEqual(request(b"GET", WRITE, b"Referer: http://10.77.0.9:4444/", host=b"10.77.0.9:4444"),
                             REFUSED_HOST)
        with self.subTest("the API's journal"):
            self.assertEqual(request(b"GET", b"/api/v1/journal", host=b"rebind.evil.example:4444"), REFUSED_HOST)
        self.assert_no_card_operation_ran()
        self.bridge.out.wait_for(
            lambda l: l == b"## Refused 127.0.0.1: a request for the host name rebind.evil.example:4444, "
                           b"which is not this computer's")

    def test_requests_without_host_and_programs_naming_an_address_pass(self):
        answer = b"HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: text/html\r\nContent-Length: 42\r\n" \
                 b"Server: Indy/9.0.18\r\n\r\n" + CARD
        for head in (b"GET %s HTTP/1.0\r\n\r\n" % READ, b"GET %s HTTP/1.1\r\n\r\n" % READ,
                     b"GET %s HTTP/1.1\r\nHost: 10.77.0.9:4444\r\n\r\n" % READ,
                     b"GET %s HTTP/1.1\r\nHost: [fe80::1]:4444\r\n\r\n" % READ):
            with self.subTest(head):
                self.assertEqual(raw_request(head), answer)

    def test_a_browser_without_fetch_metadata_is_told_by_its_referer_or_origin(self):
        # What Chromium sends from a page on a plain http:// address of the network.
        with self.subTest("another site's image"):
            self.assertEqual(request(b"GET", WRITE, b"Referer: http://10.77.0.3:8080/"), REFUSED_PAGE)
        with self.subTest("another site's form post"):
            self.assertEqual(request(b"POST", b"/api/v1/cards", b"Origin: http://10.77.0.3:8080",
                                     b"Referer: http://10.77.0.3:8080/form.html"), REFUSED_PAGE)
        with self.subTest("another site's journal read"):
            self.assertEqual(request(b"GET", b"/api/v1/journal", b"Referer: http://10.77.0.3:8080/"), REFUSED_PAGE)
        self.assert_no_card_operation_ran()
        with self.subTest("a listed origin's link"):
            reply = request(b"GET", READ, b"Referer: http://localhost:8080/desk.html?room=0101")
            self.assertTrue(reply.endswith(CARD), reply)
            # Its Referer is no Origin: a page it opens in the browser needs no cross-origin lines.
            self.assertNotIn(b"Access-Control-", reply)

    def test_options_without_origin_is_dropped_as_before(self):
        self.assertEqual(request(b"OPTIONS", b"*"), b"")
        self.assertEqual(request(b"OPTIONS", READ), b"")
        self.assertTrue(request(b"GET", b"/index.html").startswith(b"HTTP/1.1 200 OK"))
        self.assertFalse([l for l in self.bridge.out.lines if b"OPTIONS" in l])


class BrowserRequestsWithAccessControl(BrowserCase):
    """Credentials and an allow-list of 127.0.0.1: a preflight passes the allow-list only."""

    stored_settings = (["--allow-origin", "https://pms.example.com"], ["--allow", "127.0.0.1"],
                       ["--credentials", "frontdesk"])

    def test_preflights_need_no_credentials_but_an_allowed_address(self):
        preflight = b"OPTIONS %s HTTP/1.1\r\nHost: 127.0.0.1:4444\r\nOrigin: https://pms.example.com\r\n" \
                    b"Access-Control-Request-Method: POST\r\n\r\n" % WRITE
        # More preflights than the guess limiter's five failures: none of them counts as one.
        for _ in range(7):
            self.assertTrue(raw_request(preflight).startswith(b"HTTP/1.1 204 No Content\r\n"))
        outsider = subprocess.run(["curl", "-s", "-i", "--max-time", "20", "--interface", "127.0.0.2", "-X", "OPTIONS",
                                   "-H", "Origin: https://pms.example.com",
                                   "http://127.0.0.1:%d/ROOMCARD" % HTTP_PORT], capture_output=True, timeout=30).stdout
        self.assertTrue(outsider.startswith(b"HTTP/1.1 403 Forbidden\r\n"), outsider)
        self.assertIn(b"This computer is not allowed to use the card service.", outsider)

    def test_a_listed_page_reads_the_401_itself_without_the_browsers_sign_in_box(self):
        reply = request(b"POST", WRITE, b"Origin: https://pms.example.com")
        self.assertTrue(reply.startswith(b"HTTP/1.1 401 Unauthorized\r\n"), reply)
        self.assertNotIn(b"WWW-Authenticate", reply)
        self.assertIn(b"Server: Indy/9.0.18\r\n" + CORS_LINES, reply)
        # A navigation, the clerk opening the address, still gets the challenge.
        opened = request(b"GET", WRITE, b"Sec-Fetch-Site: none", b"Sec-Fetch-Mode: navigate")
        self.assertIn(b'\r\nWWW-Authenticate: Basic realm="RoomCard Bridge"\r\n', opened)
        authorised = request(b"POST", WRITE, b"Origin: https://pms.example.com",
                             b"Authorization: Basic " + base64.b64encode(b"frontdesk:Kiwi-42 pass"))
        self.assertTrue(authorised.startswith(b"HTTP/1.1 200 OK\r\n"), authorised)
        self.assertTrue(authorised.endswith(CORS_LINES + b"\r\nOK"), authorised)

    def test_a_page_of_another_site_never_reaches_the_password_check(self):
        # Wrong passwords from another site's page would otherwise block the clerk's own address.
        for _ in range(7):
            self.assertEqual(request(b"POST", WRITE, b"Origin: https://evil.example",
                                     b"Authorization: Basic " + base64.b64encode(b"frontdesk:guess")),
                             REFUSED_PAGE)
        good = request(b"GET", READ, b"Authorization: Basic " +
                       base64.b64encode(b"frontdesk:Kiwi-42 pass"))
        self.assertTrue(good.startswith(b"HTTP/1.1 200 OK\r\n"), good)


if __name__ == "__main__":
    unittest.main()
