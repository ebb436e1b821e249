"""The scrape job and the alert rules that docs/api.md gives, taken from the page itself: promtool
must take both, and each alert must fire on the history it is written for and on no other."""

import os
import re
import shutil
import subprocess
import tempfile
import unittest

PAGE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "docs", "api.md")

# A day and an hour of minutes: every alert's window is inside it.
MINUTES = 25 * 60
# Unix time 0 is the start of promtool's test history, so time() is the minute times 60.
NOW = MINUTES * 60


def code_blocks(text):
    """The page's indented code blocks, without their indent."""
    blocks = re.findall(r"(?m)^((?:    .*\n|[ \t]*\n)+)", text)
    return ["\n".join(line[4:] for line in block.split("\n")).strip("\n") + "\n" for block in blocks]


def block_starting(text, first_line):
    found = [block for block in code_blocks(text) if block.startswith(first_line)]
    if len(found) != 1:
        raise AssertionError("docs/api.md should hold one code block starting %r, holds %d" % (first_line, len(found)))
    return found[0]


def promtool(*args, cwd=None):
    tool = shutil.which("promtool")
    if tool is None:
        raise AssertionError("promtool is needed (Debian's prometheus package: scripts/install-deps.sh test)")
    return subprocess.run([tool, *args], capture_output=True, text=True, timeout=120, cwd=cwd)


def series(name, values, **labels):
    text = ",".join('%s="%s"' % item for item in sorted(labels.items()))
    return {"series": "%s{%s}" % (name, text), "values": values}


def input_series(lines):
    out = ["    input_series:"]
    for line in lines:
        out.append("      - series: '%s'" % line["series"])
        out.append("        values: '%s'" % line["values"])
    return out


class DocumentedMonitoring(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with open(PAGE, encoding="utf-8") as f:
            page = f.read()
        cls.scrape = block_starting(page, "scrape_configs:")
        cls.rules = block_starting(page, "groups:")

    def setUp(self):
        self.folder = tempfile.TemporaryDirectory(prefix="roomcard-rules-")
        self.addCleanup(self.folder.cleanup)

    def write(self, name, text):
        with open(os.path.join(self.folder.name, name), "w", encoding="utf-8") as f:
            f.write(text)
        return name

    def test_promtool_takes_the_scrape_job_and_the_rules(self):
        # The password file is the hotel's own; only the syntax is the page's.
        done = promtool("check", "config", "--syntax-only", self.write("prometheus.yml", self.scrape),
                        cwd=self.folder.name)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        done = promtool("check", "rules", self.write("rules.yml", self.rules), cwd=self.folder.name)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertIn("2 rules found", done.stdout)

    def run_rule_tests(self, lines, evaluations):
        """Runs promtool's rule tests on the page's rules: `lines` the input series, `evaluations`
        (alert, minute, [(labels, summary) of each alert expected]) the alerts expected at a time."""
        self.write("rules.yml", self.rules)
        text = ["rule_files: [rules.yml]", "evaluation_interval: 1m", "tests:", "  - interval: 1m"]
        text += input_series(lines)
        text.append("    alert_rule_test:")
        for alert, minute, expected in evaluations:
            text.append("      - eval_time: %dm" % minute)
            text.append("        alertname: %s" % alert)
            text.append("        exp_alerts:%s" % ("" if expected else " []"))
            for labels, summary in expected:
                text.append("          - exp_labels: {%s}" % ", ".join("%s: %s" % item for item in sorted(labels.items())))
                text.append("            exp_annotations: {summary: '%s'}" % summary)
        done = promtool("test", "rules", self.write("tests.yml", "\n".join(text) + "\n"), cwd=self.folder.name)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)

    def test_a_day_of_operations_without_a_reply_raises_the_encoder_alert(self):
        operations = "roomcard_card_operations_total"
        last_reply = "roomcard_encoder_last_reply_timestamp_seconds"
        desk = dict(job="roomcard-bridge", source="api", kind="write")
        # A write a minute all along. "silent" never had a reply; "answering" had one an hour ago;
        # "restarted" replied two hours ago and was restarted since, which set its gauge back to 0;
        # "stale" last replied a minute into the history, 25 hours ago; "idle" had no operations at all.
        hour_ago = NOW - 3600
        lines = [
            series(operations, "0+1x%d" % MINUTES, instance="silent", outcome="no_reply", **desk),
            series(last_reply, "0x%d" % MINUTES, instance="silent", job="roomcard-bridge"),
            series(operations, "0+1x%d" % MINUTES, instance="answering", outcome="replied", **desk),
            series(last_reply, "0x%d %dx60" % (MINUTES - 61, hour_ago), instance="answering", job="roomcard-bridge"),
            series(operations, "0+1x%d 0+1x60" % (MINUTES - 61), instance="restarted", outcome="replied", **desk),
            series(last_reply, "0x%d %dx60 0x60" % (MINUTES - 121, NOW - 7200), instance="restarted",
                   job="roomcard-bridge"),
            series(operations, "0+1x%d" % MINUTES, instance="stale", outcome="no_reply", **desk),
            series(last_reply, "60x%d" % MINUTES, instance="stale", job="roomcard-bridge"),
            series(operations, "0x%d" % MINUTES, instance="idle", outcome="replied", **desk),
            series(last_reply, "0x%d" % MINUTES, instance="idle", job="roomcard-bridge"),
        ]
        self.run_rule_tests(lines, [
            ("RoomCardEncoderSilent", MINUTES, [
                ({"instance": "silent", "severity": "page"},
                 "No reply from the card encoder at silent for a day of card operations"),
                ({"instance": "stale", "severity": "page"},
                 "No reply from the card encoder at stale for a day of card operations")]),
            # Within its first quarter of an hour the alert waits.
            ("RoomCardEncoderSilent", 10, []),
        ])

    def test_refusals_climbing_raise_the_refusal_alert(self):
        refusals = "roomcard_refusals_total"
        # "guessed" is refused ten times a minute from minute 30 on, "desk" once a minute all along.
        lines = [
            series(refusals, "0x30 0+10x60", instance="guessed", job="roomcard-bridge", reason="wrong_credentials"),
            series(refusals, "0+1x90", instance="desk", job="roomcard-bridge", reason="no_credentials"),
        ]
        self.run_rule_tests(lines, [
            ("RoomCardRefusalsClimbing", 29, []),
            ("RoomCardRefusalsClimbing", 50, [
                ({"instance": "guessed", "severity": "warning"}, "guessed turned away 100 requests in 10 minutes")]),
        ])


if __name__ == "__main__":
    unittest.main()
