"""Checks of the lexer's renaming: python3 -m unittest -v test_cxx_lexer (in this folder)."""

import unittest

import cxx_lexer

MAP = {"edRoomNo": "roomNumberField", "TForm1": "Bridge", "aPort": "encoderPort"}


def renamed(text):
    out = []
    for kind, piece in cxx_lexer.segments(text, "t.cpp"):
        if kind == "code":
            piece = cxx_lexer.rename_words(piece, MAP)[0]
        elif kind == "comment":
            piece = cxx_lexer.rename_words(piece, MAP, skip_double_quotes=True)[0]
        out.append(piece)
    return "".join(out)


class RenameTest(unittest.TestCase):
    def test_cases(self):
        cases = [
            # (source, expected)
            ("TForm1 f; f.edRoomNo = 1;", "Bridge f; f.roomNumberField = 1;"),
            ('key.write("edRoomNo", aPort);', 'key.write("edRoomNo", encoderPort);'),
            ('auto s = R"x(edRoomNo ")" aPort)x"; aPort;', 'auto s = R"x(edRoomNo ")" aPort)x"; encoderPort;'),
            ('auto w = L"TForm1"; auto u = u8"aPort";', 'auto w = L"TForm1"; auto u = u8"aPort";'),
            ("char c = '\"'; TForm1 t;", "char c = '\"'; Bridge t;"),
            ("int n = 1'000'000; aPort.x = 'a';", "int n = 1'000'000; encoderPort.x = 'a';"),
            ('// `aPort` holds "aPort_ComNumber" and "aPort"\n', '// `encoderPort` holds "aPort_ComNumber" and "aPort"\n'),
            ("/* TForm1's edRoomNo */ x", "/* Bridge's roomNumberField */ x"),
            ('#include "app/aPort.h"\naPort;', '#include "app/aPort.h"\nencoderPort;'),
            ("TForm1x aPort_ComNumber myaPort", "TForm1x aPort_ComNumber myaPort"),
            ('"a\\"edRoomNo" edRoomNo', '"a\\"edRoomNo" roomNumberField'),
            ("0x1Fe+1 aPort", "0x1Fe+1 encoderPort"),
        ]
        for source, expected in cases:
            with self.subTest(source=source):
                self.assertEqual(renamed(source), expected)

    def test_round_trip_keeps_every_byte(self):
        text = 'x = "\xa5\x5b\xa4\xa4";  // \xb2\x7b "q"\n' + "R\"(a)\" u'c' 1'2\n"
        self.assertEqual("".join(p for _, p in cxx_lexer.segments(text)), text)

    def test_unterminated_literal_is_refused(self):
        with self.assertRaises(cxx_lexer.LexError):
            cxx_lexer.segments('x = "abc\n', "t.cpp")


if __name__ == "__main__":
    unittest.main()
