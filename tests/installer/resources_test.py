"""Both programs and the installer carry the program's icon and a version resource that agrees
with --version; both programs carry the application manifest (DPI awareness, supported Windows)."""

import os
import re
import subprocess
import sys
import unittest

from pe_resources import (RT_GROUP_ICON, RT_ICON, RT_MANIFEST, RT_VERSION, icon_group_sizes, only, resources,
                          version_info)

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "e2e"))
from tree_version import check_tree_version  # noqa: E402

PROGRAM = os.environ["ROOMCARD_PROGRAM"]
CONSOLE_PROGRAM = os.environ["ROOMCARD_CONSOLE_PROGRAM"]
SETUP = os.environ.get("ROOMCARD_SETUP")
ICON = os.environ["ROOMCARD_ICON"]
LAUNCHER = os.environ["ROOMCARD_BRIDGE_LAUNCHER"]
WINDOWS_10 = "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"
WINDOWS_7 = "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}"
RT_MESSAGETABLE = 11


def printed_version():
    """(the version's numbers, its whole text) as --version prints them: (1, 1, 0), "1.1.0+g467ff87"."""
    done = subprocess.run([LAUNCHER, CONSOLE_PROGRAM, "--version"], capture_output=True, timeout=120)
    match = re.fullmatch(rb"roomcard-bridge ((\d+)\.(\d+)\.(\d+)\S*)\r?\nSQLite 3\.\d+\.\d+\r?\n", done.stdout)
    if not match:
        raise AssertionError("--version printed %r" % done.stdout)
    text = match.group(1).decode()
    check_tree_version(text)
    return tuple(int(n) for n in match.groups()[1:]), text


def message_texts(table):
    """{message id: text} of a message table resource (MESSAGE_RESOURCE_DATA)."""
    texts = {}
    for block in range(int.from_bytes(table[0:4], "little")):
        low, high, at = (int.from_bytes(table[4 + 12 * block + 4 * i:8 + 12 * block + 4 * i], "little")
                         for i in range(3))
        for message in range(low, high + 1):
            length = int.from_bytes(table[at:at + 2], "little")
            unicode = int.from_bytes(table[at + 2:at + 4], "little") == 1
            raw = table[at + 4:at + length]
            texts[message] = raw.decode("utf-16-le" if unicode else "cp1252").rstrip("\0").rstrip("\r\n")
            at += length
    return texts


def icon_images(path):
    """The images of an .ico file, by size."""
    data = open(path, "rb").read()
    count = int.from_bytes(data[4:6], "little")
    images = {}
    for i in range(count):
        entry = data[6 + 16 * i:22 + 16 * i]
        size = int.from_bytes(entry[8:12], "little")
        at = int.from_bytes(entry[12:16], "little")
        images[entry[0] or 256] = data[at:at + size]
    return images


class ProgramResources(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.version, cls.version_text = printed_version()

    def test_programs_carry_icon_version_and_manifest(self):
        expected_images = icon_images(ICON)
        for path, name in ((PROGRAM, "roomcard-bridge"), (CONSOLE_PROGRAM, "roomcard-bridge-console")):
            with self.subTest(program=name):
                tree = resources(path)
                # Icon 1 is the one the window and the tray load; every image is the icon file's.
                self.assertIn(1, tree.get(RT_GROUP_ICON, {}))
                sizes = icon_group_sizes(only(tree[RT_GROUP_ICON][1]))
                self.assertIn((16, 16), sizes)
                self.assertIn((32, 32), sizes)
                images = {bytes(only(v)) for v in tree[RT_ICON].values()}
                self.assertEqual(images, set(expected_images.values()))

                # The numbers are the version's alone; the texts carry the commit as --version does.
                fixed, strings = version_info(only(tree[RT_VERSION][1]))
                self.assertEqual(fixed, self.version + (0,))
                self.assertEqual(strings["FileVersion"], self.version_text)
                self.assertEqual(strings["ProductVersion"], self.version_text)
                self.assertEqual(strings["ProductName"], "RoomCard Bridge")
                self.assertEqual(strings["OriginalFilename"], name + ".exe")
                self.assertTrue(strings["FileDescription"].startswith("RoomCard Bridge"))

                manifest = only(tree[RT_MANIFEST][1]).decode("utf-8")
                self.assertRegex(manifest, r"<dpiAware[^>]*>true</dpiAware>")
                self.assertRegex(manifest, r"<dpiAwareness[^>]*>system</dpiAwareness>")
                self.assertIn(WINDOWS_10, manifest)
                self.assertIn(WINDOWS_7, manifest)
                self.assertIn('level="asInvoker"', manifest)

                # The texts of the service's events, one per exit code: the reason it gives.
                self.assertEqual(message_texts(only(tree[RT_MESSAGETABLE][1])),
                                 {1: "%1", 2: "%1", 3: "%1"})

    @unittest.skipUnless(SETUP, "no installer was built")
    def test_installer_carries_the_icon_and_the_version(self):
        tree = resources(SETUP)
        icons = {bytes(only(v)) for v in tree[RT_ICON].values()}
        self.assertTrue(icons & set(icon_images(ICON).values()), "the installer shows the program's icon")
        fixed, strings = version_info(only(next(iter(tree[RT_VERSION].values()))))
        self.assertEqual(fixed, self.version + (0,))
        self.assertEqual(strings["FileVersion"], self.version_text)
        self.assertEqual(strings["ProductVersion"], self.version_text)


if __name__ == "__main__":
    unittest.main()
