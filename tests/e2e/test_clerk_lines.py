"""The clerk's line of every failed card operation, whoever asked (the route or the API), in both
languages, as the headless bridge echoes the activity log: Big5, like every line of the core.
Each case starts its own bridge: each needs its own encoder, or none."""

import json
import os
import socket
import tempfile
import unittest

from bridge_harness import Bridge, ON_WINE, Simulator, raw_request, read_to_end, run_command

ROUTE_WRITE = b"GET /ROOMCARD?ci=2601031400&co=2601051100&roomno=0312&beep=1 HTTP/1.1\r\n\r\n"
ROUTE_READ = b"GET /ROOMCARD?ci=2601031400&co=2601051100&roomno=0312&beep=0 HTTP/1.1\r\n\r\n"


def api(path, body):
    data = json.dumps(body).encode()
    return (b"POST %s HTTP/1.1\r\nContent-Type: application/json\r\nContent-Length: %d\r\n\r\n"
            % (path.encode(), len(data)) + data)


API_WRITE = api("/api/v1/cards", {"room": "0312", "checkin": "2601031400", "checkout": "2601051100"})
API_READ = api("/api/v1/cards/read", {})

# The line each case gives, in English and in Chinese, without the "** " of the encoder's lines.
LINES = {
    "write_no_reply": ("0312 write not confirmed: the encoder did not answer; read the card to check",
                       "0312 寫卡未確認：讀寫卡機沒有回應，請讀卡確認"),
    "read_no_reply": ("read not done: the encoder did not answer; put the card on the encoder and read again",
                      "讀卡未完成：讀寫卡機沒有回應，請把卡片放在讀寫卡機上再讀一次"),
    "write_device_missing": ("0312 write not done: COM2 does not exist on this computer; plug the encoder in or "
                             "choose its port, then write again",
                             "0312 寫卡未完成：這台電腦沒有 COM2，請接上讀寫卡機或選擇它的連接埠，再寫一次"),
    "read_device_missing": ("read not done: COM2 does not exist on this computer; plug the encoder in or choose "
                            "its port, then read again",
                            "讀卡未完成：這台電腦沒有 COM2，請接上讀寫卡機或選擇它的連接埠，再讀一次"),
    "write_port_held": ("0312 write not done: another program holds COM2; end it, then write again",
                        "0312 寫卡未完成：COM2 被其他程式佔用，請關閉該程式後再寫一次"),
    "read_port_held": ("read not done: another program holds COM2; end it, then read again",
                       "讀卡未完成：COM2 被其他程式佔用，請關閉該程式後再讀一次"),
    "write_no_port": ("0312 write not done: no COM port is chosen; choose the encoder's port, then write again",
                      "0312 寫卡未完成：尚未選擇連接埠，請選擇讀寫卡機的連接埠後再寫一次"),
    "read_no_port": ("read not done: no COM port is chosen; choose the encoder's port, then read again",
                     "讀卡未完成：尚未選擇連接埠，請選擇讀寫卡機的連接埠後再讀一次"),
    "write_port_lost": ("0312 write not confirmed: the encoder's port was lost during the write; plug the encoder "
                        "in again and read the card to check",
                        "0312 寫卡未確認：寫卡時讀寫卡機的連接埠中斷，請重新接上讀寫卡機並讀卡確認"),
    "read_port_lost": ("read not done: the encoder's port was lost during the read; plug the encoder in again, "
                       "then read again",
                       "讀卡未完成：讀卡時讀寫卡機的連接埠中斷，請重新接上讀寫卡機後再讀一次"),
    "write_client_left": ("0312 write not done: the front-desk program stopped waiting before its turn; send the "
                          "card again from it",
                          "0312 寫卡未完成：櫃台系統在輪到之前已停止等候，請從櫃台系統重新送出"),
    "read_client_left": ("read not done: the front-desk program stopped waiting before its turn; ask for the "
                         "read again from it",
                         "讀卡未完成：櫃台系統在輪到之前已停止等候，請從櫃台系統重新讀卡"),
}

# Each case: how the encoder is (simulator arguments, or None for no device), the stored port,
# and the request. The two kinds of caller take turns, so that each reaches every case's line
# through one of the two.
CASES = {
    "write_no_reply": (("--silent",), 2, ROUTE_WRITE),
    "read_no_reply": (("--silent",), 2, API_READ),
    "write_device_missing": (None, 2, ROUTE_WRITE),
    "read_device_missing": (None, 2, API_READ),
    "write_port_held": ((), 2, API_WRITE),
    "read_port_held": ((), 2, ROUTE_READ),
    "write_no_port": ((), 0, ROUTE_WRITE),
    "read_no_port": ((), 0, API_READ),
    "write_port_lost": (("--vanish-on", "write"), 2, API_WRITE),
    "read_port_lost": (("--vanish-on", "010"), 2, ROUTE_READ),
    "write_client_left": (("--silent",), 2, API_WRITE),
    "read_client_left": (("--silent",), 2, ROUTE_READ),
}

# The language is forced; the system's would otherwise decide.
PLAIN_LOCALE = {"LANG": "C.UTF-8", "LANGUAGE": "", "LC_ALL": "", "LC_MESSAGES": ""}


def as_logged(text, language):
    return b"** " + text.encode("cp950" if language == "zh-TW" else "ascii")


class DeskRun:
    """One bridge with its own folders, its stored settings, and the simulator it is given."""

    def __init__(self, settings, sim_args, env=None):
        self.tmp = tempfile.TemporaryDirectory(prefix="roomcard-e2e-")
        self.config_home = os.path.join(self.tmp.name, "config")
        ports_dir = os.path.join(self.config_home, "roomcard-bridge", "ports")
        workdir = os.path.join(self.tmp.name, "work")
        os.makedirs(ports_dir)
        os.makedirs(workdir)
        locale = {**PLAIN_LOCALE, **(env or {})}
        self.env = {**os.environ, "XDG_CONFIG_HOME": self.config_home, **locale}
        for args in settings:
            done = run_command(args, env=self.env)
            assert done.returncode == 0, done.stderr
        self.sim = Simulator(ports_dir, 2, sim_args) if sim_args is not None else None
        self.bridge = Bridge(self.config_home, workdir, extra_env=locale)

    def close(self):
        self.bridge.kill()
        if self.sim:
            self.sim.stop()
        self.tmp.cleanup()

    def wait_for_trace(self, request):
        line = b"## RawHTTPCommand: " + request.split(b"\r\n")[0]
        self.bridge.out.wait_for(lambda l: l == line, timeout=30)


def clerk_lines(lines):
    """The clerk's lines among the encoder's: not the record, a reply, or the trace's own."""
    return [l for l in lines if l.startswith(b"** ") and not l.startswith((b"** %%%", b"** client "))]


@unittest.skipIf(ON_WINE, "the port's holders and the simulator's vanishing device are Linux's")
class FailedOperationLines(unittest.TestCase):
    def run_case(self, name, language):
        sim_args, com, request = CASES[name]
        run = DeskRun([["--language", language], ["--com", str(com), "--journal-days", "400"]], sim_args)
        held = None
        try:
            if name.endswith("_port_held"):
                # Another program has the encoder's device open.
                held = os.open(run.sim.link, os.O_RDWR | os.O_NOCTTY)
            self.check_case(run, name, language, request)
        finally:
            if held is not None:
                os.close(held)
            run.close()

    def check_case(self, run, name, language, request):
        if name.endswith("_client_left"):
            # A silent encoder keeps a first write going while the case's request waits; its
            # client goes before its turn.
            with socket.create_connection(("127.0.0.1", 4444), timeout=30) as ahead:
                first = ROUTE_WRITE.replace(b"0312", b"0101")
                ahead.sendall(first)
                run.wait_for_trace(first)
                waiting = socket.create_connection(("127.0.0.1", 4444), timeout=30)
                waiting.sendall(request)
                run.wait_for_trace(request)
                waiting.close()
                expected = as_logged(LINES[name][language == "zh-TW"], language)
                run.bridge.out.wait_for(lambda l: l == expected, timeout=30)
                read_to_end(ahead)
            # The waiting request's only line is that one: it never reached the encoder.
            lines = clerk_lines(run.bridge.out.lines)
            self.assertEqual(lines.count(expected), 1, lines)
            return
        raw_request(request, timeout=30)
        expected = as_logged(LINES[name][language == "zh-TW"], language)
        line = run.bridge.out.wait_for(lambda l: clerk_lines([l]) != [], timeout=30)
        self.assertEqual(line, expected)
        # One line per operation.
        self.assertEqual(clerk_lines(run.bridge.out.lines), [expected])

    def test_every_case_has_its_line_in_both_languages(self):
        for name in CASES:
            for language in ("en", "zh-TW"):
                with self.subTest(case=name, language=language):
                    self.run_case(name, language)

    def test_an_answered_operation_has_no_line_of_its_own(self):
        run = DeskRun([["--language", "zh-TW"], ["--com", "2", "--journal-days", "400"]], ())
        self.addCleanup(run.close)
        self.assertIn(b"OK", raw_request(ROUTE_WRITE, timeout=30))
        run.bridge.out.wait_for(lambda l: l == b"** OK", timeout=30)
        self.assertIn(b"000173501010012405011200240502120001010000", raw_request(API_READ, timeout=30))
        run.bridge.out.wait_for(lambda l: l == b"** 000173501010012405011200240502120001010000", timeout=30)
        self.assertEqual(clerk_lines(run.bridge.out.lines),
                         [b"** 000173501010012405011200240502120001010000", b"** OK"][::-1])


@unittest.skipIf(ON_WINE, "the locale's variables are Linux's")
class LanguageOfTheSystem(unittest.TestCase):
    def missing_device_line(self, settings, env):
        run = DeskRun([["--com", "2", "--journal-days", "400"], *settings], None, env)
        try:
            raw_request(ROUTE_WRITE, timeout=30)
            line = run.bridge.out.wait_for(lambda l: l.startswith(b"** 0312 "), timeout=30)
            err = run.bridge.err.wait_for(lambda l: l.startswith(b"roomcard-bridge: COM2: "), timeout=30)
            return line, err
        finally:
            run.close()

    def test_the_system_language_decides_until_one_is_stored(self):
        english, chinese = LINES["write_device_missing"]
        cases = [
            ([], {"LANG": "zh_TW.UTF-8"}, as_logged(chinese, "zh-TW")),
            ([], {"LANG": "zh_HK.UTF-8"}, as_logged(chinese, "zh-TW")),
            ([], {"LANG": "zh_CN.UTF-8"}, as_logged(english, "en")),
            # LANGUAGE comes first, and its first entry.
            ([], {"LANG": "en_US.UTF-8", "LANGUAGE": "zh_TW:en"}, as_logged(chinese, "zh-TW")),
            ([], {"LANG": "zh_TW.UTF-8", "LANGUAGE": "en_US"}, as_logged(english, "en")),
            ([["--language", "en"]], {"LANG": "zh_TW.UTF-8"}, as_logged(english, "en")),
            ([["--language", "zh-TW"], ["--language", "auto"]], {"LANG": "en_US.UTF-8"}, as_logged(english, "en")),
        ]
        for settings, env, expected in cases:
            with self.subTest(settings=settings, env=env):
                line, _ = self.missing_device_line(settings, env)
                self.assertEqual(line, expected)

    def test_standard_error_explains_in_the_terminals_encoding(self):
        _, line = self.missing_device_line([["--language", "zh-TW"]], {})
        # The port's own message stays English; the explanation is Chinese, in UTF-8.
        self.assertIn(b"ie_BadId - Specified comport doesn't exist (", line)
        self.assertIn("請把讀寫卡機的裝置連結到連接埠資料夾".encode(), line)

    def test_a_wrong_language_is_refused_and_nothing_stored(self):
        with tempfile.TemporaryDirectory(prefix="roomcard-e2e-") as home:
            env = dict(os.environ, XDG_CONFIG_HOME=home)
            done = run_command(["--language", "zh-CN"], env=env)
            self.assertEqual(done.returncode, 2)
            self.assertIn(b'--language: "zh-CN" is not zh-TW, en or auto', done.stderr)
            self.assertFalse(os.path.exists(os.path.join(home, "roomcard-bridge", "Form1.ini")))
            done = run_command(["--language", "zh-TW"], env=env)
            self.assertEqual((done.returncode, done.stdout),
                             (0, b"Language set to zh-TW.\nRestart the bridge for the change to take effect.\n"))
            with open(os.path.join(home, "roomcard-bridge", "Form1.ini"), "rb") as stored:
                self.assertIn(b'"Language"="zh-TW"', stored.read())


if __name__ == "__main__":
    unittest.main()
