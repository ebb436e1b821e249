"""Exact bytes on the wire for each route of the running bridge, through raw sockets,
Python's http.client and curl."""

import http.client
import re
import subprocess
import unittest

from bridge_harness import BridgeCase, HTTP_PORT, raw_request

TABLE = ('<Table Border="1" CellPadding="5"><TR><TD HEIGHT="30" WIDTH="30">Black</TD>'
         '<TD HEIGHT="30" WIDTH="30">Navy</TD></TR><TR><TD HEIGHT="30" WIDTH="30">#000000</TD>'
         '<TD HEIGHT="30" WIDTH="30">#000080</TD></TR><TR>'
         + ('<TD HEIGHT="30" WIDTH="14%" FGCOLOR="WHITE" BGCOLOR="#000000"><FONT COLOR="WHITE">灰色</TD>'
            '<TD HEIGHT="30" WIDTH="14%" BGCOLOR="#000080"><FONT COLOR="WHITE">201</FONT></TD>') * 3
         + '<TD HEIGHT="30" WIDTH="14%" FGCOLOR="WHITE" BGCOLOR="#000000"><FONT COLOR="WHITE">灰色</TD>'
         '</TR></TABLE>').encode("cp950")

TEST_TEXT = "this is my test string....加中文\r現在時間:".encode("cp950")

EMPTY_RESPONSE = (b"HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: text/html\r\n"
                  b"Server: Indy/9.0.18\r\n\r\n")


class RoutesWithoutEncoder(BridgeCase, unittest.TestCase):
    """No simulator: COM2 does not exist, so card operations fail with the port's error."""

    start_sim = False

    def test_fixed_table_page_is_exact(self):
        self.assertEqual(len(TABLE), 827)
        reply = raw_request(b"GET /CleanScreen.html HTTP/1.1\r\nHost: localhost\r\n\r\n")
        self.assertEqual(reply, b"HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: text/html\r\n"
                                b"Content-Length: 827\r\nServer: Indy/9.0.18\r\nSet-Cookie: \r\n\r\n" + TABLE)

    def test_test_page_carries_the_timestamp(self):
        self.assertEqual(len(TEST_TEXT), 42)
        reply = raw_request(b"GET /index.html HTTP/1.0\r\n\r\n")
        head, _, body = reply.partition(b"\r\n\r\n")
        self.assertTrue(body.startswith(TEST_TEXT), body)
        stamp = body[len(TEST_TEXT):]
        self.assertRegex(stamp, rb"^\d{4}\D\d\d\D\d\d \d\d\D\d\d\D\d\d$")
        self.assertEqual(head.split(b"\r\n"), [
            b"HTTP/1.1 200 OK", b"Connection: close", b"Content-Type: text/html",
            b"Content-Length: %d" % (42 + len(stamp)), b"Server: Indy/9.0.18", b"Set-Cookie: "])

    def test_other_documents_get_the_empty_response(self):
        for target in [b"/INDEX.HTML", b"/index.htm", b"/cleanscreen.html", b"/ROOMCARD/", b"/"]:
            with self.subTest(target=target):
                self.assertEqual(raw_request(b"GET " + target + b" HTTP/1.1\r\n\r\n"), EMPTY_RESPONSE)

    def test_card_request_with_a_missing_parameter_is_empty(self):
        for query in [b"ci=1&co=2", b"ci=&co=2&roomno=3", b"co=2&roomno=3&beep=1"]:
            with self.subTest(query=query):
                self.assertEqual(raw_request(b"GET /ROOMCARD?" + query + b" HTTP/1.1\r\n\r\n"), EMPTY_RESPONSE)

    def test_card_request_without_a_port_gets_the_port_error(self):
        reply = raw_request(b"GET /roomcard?ci=1&co=2&roomno=3 HTTP/1.1\r\n\r\n")
        message = b"ie_BadId - Specified comport doesn't exist"
        self.assertEqual(reply, b"HTTP/1.1 500 Internal Server Error\r\nConnection: close\r\n"
                                b"Content-Type: text/html\r\nContent-Length: %d\r\nServer: Indy/9.0.18\r\n\r\n"
                                % len(message) + message)

    def test_dropped_requests_get_no_answer(self):
        for request in [b"PUT /index.html HTTP/1.1\r\n\r\n", b"\r\n", b"GARBAGE\r\n\r\n"]:
            with self.subTest(request=request):
                self.assertEqual(raw_request(request), b"")

    def test_http_client_and_curl_see_the_same_table(self):
        conn = http.client.HTTPConnection("127.0.0.1", HTTP_PORT, timeout=10)
        conn.request("GET", "/CleanScreen.html", headers={"Connection": "keep-alive"})
        response = conn.getresponse()
        self.assertEqual(response.status, 200)
        self.assertEqual(response.getheader("Connection"), "close")
        self.assertEqual(response.read(), TABLE)
        conn.close()
        curl = subprocess.run(["curl", "-s", "http://127.0.0.1:%d/CleanScreen.html" % HTTP_PORT],
                              capture_output=True, timeout=20, check=True)
        self.assertEqual(curl.stdout, TABLE)

    def test_every_request_is_traced_in_four_lines(self):
        raw_request(b"GET /ROOMCARD?ci=0000000001&co=0000000002&roomno=0101&beep=1 HTTP/1.1\r\n\r\n")
        first = self.bridge.out.wait_for(lambda l: l.startswith(b"## RawHTTPCommand: GET /ROOMCARD"))
        at = self.bridge.out.lines.index(first)
        self.bridge.out.wait_for(lambda l: l.startswith(b"## Params: "))
        self.assertEqual(self.bridge.out.lines[at:at + 4], [
            b"## RawHTTPCommand: GET /ROOMCARD?ci=0000000001&co=0000000002&roomno=0101&beep=1 HTTP/1.1",
            b"## UnparsedParams: ci=0000000001&co=0000000002&roomno=0101&beep=1",
            b"## Command: GET,  Document: /ROOMCARD,  RemoteIP: 127.0.0.1",
            b"## Params: p0: ci=0000000001,p1: co=0000000002,p2: roomno=0101,p3: beep=1,",
        ])


    def test_huge_requests_are_traced_cut_at_four_kilobytes(self):
        # Bodies of 1 MiB without a length, read until the client closes: the trace keeps the
        # first 4096 bytes of each text and says how many it left out, on standard output too.
        body = b"ci=" + b"7" * (1024 * 1024 - 3)
        for i in range(3):
            raw_request(b"POST /big%d HTTP/1.1\r\nContent-Type: application/x-www-form-urlencoded\r\n\r\n" % i
                        + body, half_close=True)
        lines = self.bridge.out.lines
        self.bridge.out.wait_for(lambda _: sum(l.startswith(b"## Params: ") for l in lines) >= 3, timeout=30)

        def cut(text):
            return b"## " + text[:4096] + b"... [%d bytes left out]" % (len(text) - 4096)

        self.assertEqual([l for l in lines if l.startswith(b"## UnparsedParams: ")],
                         [cut(b"UnparsedParams: " + body)] * 3)
        self.assertEqual([l for l in lines if l.startswith(b"## Params: ")],
                         [cut(b"Params: p0: " + body + b",")] * 3)
        self.assertLess(max(len(l) for l in lines), 4096 + 100)


if __name__ == "__main__":
    unittest.main()
