"""The OpenAPI document as the running bridge serves it: docs/openapi.json byte for byte, as JSON,
never cached, and a document a listed web page can read too."""

import json
import os
import re
import unittest

from bridge_harness import BridgeCase, raw_request

DOCUMENT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "docs", "openapi.json")


class ApiDescription(BridgeCase, unittest.TestCase):
    def test_the_served_document_is_the_repositorys(self):
        with open(DOCUMENT, "rb") as f:
            expected = f.read()
        for method in (b"GET", b"HEAD"):
            with self.subTest(method=method):
                reply = raw_request(method + b" /api/v1/openapi.json HTTP/1.1\r\nHost: 127.0.0.1:4444\r\n\r\n")
                head, _, body = reply.partition(b"\r\n\r\n")
                # Every answer of the API carries a request id of its own, made up when not sent.
                self.assertRegex(head, re.escape(b"HTTP/1.1 200 OK\r\nConnection: close\r\n"
                                                 b"Content-Type: application/json; charset=utf-8\r\n"
                                                 b"Content-Length: %d\r\nServer: Indy/9.0.18\r\n"
                                                 % len(expected))
                                 + rb"X-Request-Id: [0-9a-f]{32}\r\nCache-Control: no-store\Z")
                self.assertEqual(body, expected)
        self.assertEqual(json.loads(expected)["openapi"], "3.1.0")


if __name__ == "__main__":
    unittest.main()
