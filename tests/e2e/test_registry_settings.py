"""The Windows program's settings in the registry of the wine prefix, HKEY_CURRENT_USER\\Form1:
what an orderly end writes, as reg.exe reads it back, and what a second start makes of it."""

import os
import tempfile
import unittest

import wine_prefix
from bridge_harness import ON_WINE, Bridge, Simulator, raw_request

KEY = "HKCU\\Form1"
CI_CO_ROOM = b"ci=0000000001&co=0000000002&roomno=0101"


def values(key=KEY):
    return {name: (kind, data) for name, kind, data in wine_prefix.query_values(key)}


@unittest.skipUnless(ON_WINE, "the registry back end is the Windows build's")
class RegistrySettings(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory(prefix="roomcard-reg-")
        self.config_home = os.path.join(self.tmp.name, "config")
        self.ports_dir = os.path.join(self.tmp.name, "ports")
        os.makedirs(self.config_home)
        os.makedirs(self.ports_dir)
        wine_prefix.delete_key(KEY)
        for n in (2, 7):
            wine_prefix.unlink_com(n)
        self.sim = None

    def tearDown(self):
        if self.sim:
            self.sim.stop()
        self.tmp.cleanup()

    def run_bridge(self, request=None):
        """Starts the bridge, sends `request` (a card query) if any, ends it in order; returns
        the activity log lines and the response."""
        bridge = Bridge(self.config_home, self.tmp.name)
        try:
            reply = raw_request(b"GET /ROOMCARD?" + request + b" HTTP/1.1\r\n\r\n", timeout=60) if request else None
            self.assertEqual(bridge.terminate(timeout=60), 0)
            return bridge.out.lines, reply
        finally:
            bridge.kill()

    def test_first_run_writes_the_version_and_the_six_properties_with_their_types(self):
        self.run_bridge()
        # reg.exe lists a key's values by name, so the order of writing does not show here.
        self.assertEqual(values(), {
            "FormVersion": ("REG_DWORD", "0x0"),
            "edCardType_Text": ("REG_SZ", "1"),
            "edAreaCode1_Text": ("REG_SZ", "735"),
            "edCustNo_Text": ("REG_SZ", "000"),
            "rgPort_ItemIndex": ("REG_DWORD", "0x1"),
            "aPort_ComNumber": ("REG_DWORD", "0x2"),
            "edAreaCode_Text": ("REG_SZ", "735"),
        })

    def test_second_start_restores_in_order_and_ignores_wrong_types(self):
        # (stored values, port the encoder must be found on, record the write sends)
        cases = [
            # The stored radio item fires its click, which picks the port: no port number stored.
            ([("rgPort_ItemIndex", "REG_DWORD", "7"), ("edCustNo_Text", "REG_SZ", "123"),
              ("edCardType_Text", "REG_SZ", "2")],
             7, b"123" + b"2" + b"735"),
            # The stored port number comes after the radio item and wins; a text stored as a
            # number and a number stored as a word are ignored.
            ([("rgPort_ItemIndex", "REG_DWORD", "7"), ("aPort_ComNumber", "REG_DWORD", "2"),
              ("edAreaCode_Text", "REG_DWORD", "5"), ("edCustNo_Text", "REG_SZ", "456")],
             2, b"456" + b"1" + b"735"),
            ([("rgPort_ItemIndex", "REG_SZ", "abc"), ("aPort_ComNumber", "REG_SZ", "7")],
             7, b"000" + b"1" + b"735"),
        ]
        for stored, com, head in cases:
            with self.subTest(stored=stored):
                wine_prefix.delete_key(KEY)
                for name, kind, data in stored:
                    wine_prefix.reg("add", KEY, "/v", name, "/t", kind, "/d", data, "/f")
                self.sim = Simulator(self.ports_dir, com)
                try:
                    log, reply = self.run_bridge(CI_CO_ROOM + b"&beep=1")
                finally:
                    self.sim.stop()
                    self.sim = None
                record = head + b"0101" + b"001" + b"0000000001" + b"0000000002" + b"01" + b"01" + b"0000"
                self.assertTrue(reply.endswith(b"\r\n\r\nOK"), reply)
                self.assertIn(b"** %%%" + record, log)
                after = values()
                self.assertEqual(after["aPort_ComNumber"], ("REG_DWORD", "0x%x" % com))
                self.assertEqual(after["edAreaCode_Text"], ("REG_SZ", "735"))
                self.assertEqual(after["edCustNo_Text"], ("REG_SZ", head[:3].decode()))


if __name__ == "__main__":
    unittest.main()
