"""The .deb that `make package` builds: unpacked into a scratch root as dpkg would install it,
it holds the programs, the systemd user unit, the desktop entry and the icon, and the unit's own
command starts a bridge that serves."""

import configparser
import glob
import os
import re
import shlex
import signal
import subprocess
import tempfile
import unittest

from bridge_harness import BRIDGE, HTTP_PORT, LineReader, raw_request, wait_for_port
from tree_version import check_tree_version

BUILD_DIR = os.path.dirname(BRIDGE)


def read_ini(path):
    parser = configparser.ConfigParser(interpolation=None, strict=False)
    parser.optionxform = str
    parser.read(path)
    return parser


class Package(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory(prefix="roomcard-deb-")
        out = os.path.join(cls.tmp.name, "out")
        subprocess.run(["cpack", "-G", "DEB", "-B", out, "--config", os.path.join(BUILD_DIR, "CPackConfig.cmake")],
                       cwd=BUILD_DIR, check=True, capture_output=True, timeout=240)
        debs = glob.glob(os.path.join(out, "*.deb"))
        assert len(debs) == 1, debs
        cls.deb = debs[0]
        cls.root = os.path.join(cls.tmp.name, "root")
        subprocess.run(["dpkg", "-x", cls.deb, cls.root], check=True, timeout=60)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def installed(self, path):
        return os.path.join(self.root, path.lstrip("/"))

    def test_it_installs_programs_unit_desktop_entry_and_icon(self):
        for path in ("/usr/bin/roomcard-bridge", "/usr/bin/encoder-sim"):
            with self.subTest(path=path):
                self.assertTrue(os.access(self.installed(path), os.X_OK), path)
        for path in ("/usr/lib/systemd/user/roomcard-bridge.service",
                     "/usr/share/applications/roomcard-bridge.desktop",
                     "/usr/share/icons/hicolor/64x64/apps/roomcard-bridge.png",
                     "/usr/share/doc/roomcard-bridge/README.md", "/usr/share/doc/roomcard-bridge/LICENSE"):
            with self.subTest(path=path):
                self.assertTrue(os.path.isfile(self.installed(path)), path)
        with open(self.installed("/usr/share/icons/hicolor/64x64/apps/roomcard-bridge.png"), "rb") as f:
            self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")

        fields = subprocess.run(["dpkg-deb", "-f", self.deb, "Package", "Version", "Depends"],
                                capture_output=True, check=True).stdout.decode()
        self.assertIn("Package: roomcard-bridge", fields)
        version = re.search(r"^ ?Version: (.*)$", fields, re.M)
        self.assertTrue(version, fields)
        check_tree_version(version.group(1))
        self.assertTrue(os.path.basename(self.deb).startswith("roomcard-bridge_%s_" % version.group(1)), self.deb)
        self.assertRegex(fields, r"Depends:.*libqt6widgets6")

        entry = read_ini(self.installed("/usr/share/applications/roomcard-bridge.desktop"))["Desktop Entry"]
        self.assertEqual(entry["Type"], "Application")
        self.assertEqual(entry["Icon"], "roomcard-bridge")
        self.assertTrue(os.access(self.installed("/usr/bin/" + shlex.split(entry["Exec"])[0]), os.X_OK))

    def test_the_units_command_serves_and_ends_in_order(self):
        unit = read_ini(self.installed("/usr/lib/systemd/user/roomcard-bridge.service"))
        command = shlex.split(unit["Service"]["ExecStart"])
        self.assertEqual(command, ["/usr/bin/roomcard-bridge", "--headless"])
        self.assertEqual(unit["Install"]["WantedBy"], "default.target")
        self.assertEqual(unit["Service"]["WorkingDirectory"], "%S/roomcard-bridge")
        # As systemd would start it, with the installed program in place of /usr/bin.
        state = os.path.join(self.tmp.name, "state", "roomcard-bridge")
        os.makedirs(state)
        env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(self.tmp.name, "config"))
        proc = subprocess.Popen([self.installed(command[0]), *command[1:]], cwd=state, env=env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        err = LineReader(proc.stderr)
        try:
            wait_for_port(HTTP_PORT, proc)
            err.wait_for(lambda l: b"listening on 0.0.0.0:4444" in l)
            self.assertTrue(raw_request(b"GET /index.html HTTP/1.1\r\n\r\n").startswith(b"HTTP/1.1 200 OK"))
            proc.send_signal(signal.SIGTERM)
            self.assertEqual(proc.wait(timeout=15), 0)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()


if __name__ == "__main__":
    unittest.main()
