"""Headless Chromium through chromium-driver's W3C WebDriver endpoint, over plain HTTP with the
standard library: enough to open a page and read what it shows."""

import json
import os
import shutil
import socket
import subprocess
import tempfile
import time
import urllib.error
import urllib.request

CHROMIUM = shutil.which("chromium") or "/usr/bin/chromium"
DRIVER = shutil.which("chromedriver") or "/usr/bin/chromedriver"

# As root Chromium needs --no-sandbox; the rest keeps a test run off the network and quiet.
CHROMIUM_ARGS = ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 "--disable-dev-shm-usage"]


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Browser:
    def __init__(self, timeout=60.0, extra_args=()):
        """extra_args: further Chromium switches, such as a host resolver rule."""
        self.profile = tempfile.TemporaryDirectory(prefix="roomcard-chromium-")
        port = free_port()
        self.base = "http://127.0.0.1:%d" % port
        self.driver = subprocess.Popen([DRIVER, "--port=%d" % port], stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL)
        try:
            self._wait_ready(timeout)
            options = {"binary": CHROMIUM,
                       "args": CHROMIUM_ARGS + list(extra_args) + ["--user-data-dir=" + self.profile.name]}
            answer = self._call("POST", "/session", {"capabilities": {"alwaysMatch": {
                "browserName": "chrome", "goog:chromeOptions": options}}}, timeout=timeout)
            self.session = answer["sessionId"]
        except BaseException:
            self.close()
            raise

    def _wait_ready(self, timeout):
        deadline = time.monotonic() + timeout
        while True:
            try:
                if self._call("GET", "/status", timeout=2).get("ready"):
                    return
            except (OSError, urllib.error.URLError):
                pass
            if self.driver.poll() is not None or time.monotonic() > deadline:
                raise AssertionError("chromium-driver did not come up")
            time.sleep(0.1)

    def _call(self, method, path, body=None, timeout=30.0):
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request(self.base + path, data=data, method=method,
                                         headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(request, timeout=timeout) as reply:
                return json.loads(reply.read())["value"]
        except urllib.error.HTTPError as e:
            raise AssertionError("WebDriver %s %s: %s" % (method, path, e.read()[:500])) from None

    def open(self, url):
        self._call("POST", "/session/%s/url" % self.session, {"url": url})

    def current_url(self):
        return self._call("GET", "/session/%s/url" % self.session)

    def script(self, source, *args):
        return self._call("POST", "/session/%s/execute/sync" % self.session, {"script": source, "args": list(args)})

    def wait_for_text(self, element_id, timeout=30.0):
        """The text of the element once the page has put any there."""
        deadline = time.monotonic() + timeout
        while True:
            text = self.script("var e = document.getElementById(arguments[0]); return e ? e.textContent : '';",
                               element_id)
            if text:
                return text
            if time.monotonic() > deadline:
                raise AssertionError("the page showed nothing in #%s within %.0fs" % (element_id, timeout))
            time.sleep(0.1)

    def close(self):
        try:
            if getattr(self, "session", None):
                self._call("DELETE", "/session/%s" % self.session, timeout=30)
        except (AssertionError, OSError, urllib.error.URLError):
            pass
        finally:
            if self.driver.poll() is None:
                self.driver.terminate()
                try:
                    self.driver.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    self.driver.kill()
                    self.driver.wait()
            self.profile.cleanup()
