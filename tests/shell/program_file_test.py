#!/usr/bin/env python3
"""Reads the built skyvale.scr as a file: its header, imports, resources and ANSI texts.

    program_file_test.py PROGRAM.scr MAKER_PAGE_ADDRESS [unittest arguments]
"""
import struct
import sys
import unittest

import pefile

PROGRAM = ""
MAKER_PAGE = ""
JAPANESE = 1041
RT_ICON, RT_DIALOG, RT_GROUP_ICON = 3, 5, 14

# The user-visible texts, as the program must hand them to the ANSI functions.
TEXTS = [
    "ウィンドウが作成できません", "初期化エラー", "パスワードを確認できません", "設定値取得エラー",
    "MPR.DLLが見つかりません", "LUMORA",
]


def resources(pe):
    """{(type, id): [(language, bytes)]} for every resource of the file."""
    found = {}
    for kind in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        for entry in kind.directory.entries:
            for language in entry.directory.entries:
                data = language.data.struct
                blob = pe.get_memory_mapped_image()[data.OffsetToData:
                                                    data.OffsetToData + data.Size]
                found.setdefault((kind.id, entry.id), []).append((language.id, blob))
    return found


class Reader:
    """Reads a dialog template in order."""

    def __init__(self, data):
        self.data = data
        self.at = 0

    def take(self, layout):
        values = struct.unpack_from("<" + layout, self.data, self.at)
        self.at += struct.calcsize("<" + layout)
        return values if len(values) > 1 else values[0]

    def text(self):
        end = self.at
        while self.data[end:end + 2] != b"\0\0":
            end += 2
        value = self.data[self.at:end].decode("utf-16-le")
        self.at = end + 2
        return value

    def name_or_ordinal(self):
        if self.data[self.at:self.at + 2] == b"\xff\xff":
            self.at += 2
            return self.take("H")
        return self.text()

    def align(self):
        self.at = (self.at + 3) & ~3


class ProgramFile(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.pe = pefile.PE(PROGRAM)
        with open(PROGRAM, "rb") as program:
            cls.bytes = program.read()
        cls.resources = resources(cls.pe)

    def test_is_a_32_bit_gui_program(self):
        self.assertEqual(self.pe.FILE_HEADER.Machine, 0x14C)
        self.assertEqual(self.pe.OPTIONAL_HEADER.Magic, 0x10B)
        self.assertEqual(self.pe.OPTIONAL_HEADER.Subsystem, 2)

    def test_imports_only_system_libraries(self):
        imported = {entry.dll.decode().lower() for entry in self.pe.DIRECTORY_ENTRY_IMPORT}
        system = {"user32.dll", "gdi32.dll", "kernel32.dll", "advapi32.dll", "shell32.dll",
                  "comctl32.dll", "winmm.dll", "msvcrt.dll"}
        self.assertLessEqual(imported, system)
        self.assertLessEqual({"user32.dll", "gdi32.dll", "kernel32.dll", "advapi32.dll",
                              "shell32.dll", "comctl32.dll", "winmm.dll"}, imported)
        functions = {entry.dll.decode().lower(): {i.name.decode() for i in entry.imports if i.name}
                     for entry in self.pe.DIRECTORY_ENTRY_IMPORT}
        self.assertIn("ShellExecuteA", functions["shell32.dll"])
        self.assertIn("timeGetTime", functions["winmm.dll"])
        self.assertIn("InitCommonControls", functions["comctl32.dll"])
        self.assertIn("GetSystemDirectoryA", functions["kernel32.dll"])
        # The two password libraries are loaded by name at run time only.
        self.assertIn(b"PASSWORD.CPL\0", self.bytes)
        self.assertIn(b"MPR.DLL\0", self.bytes)

    def test_holds_exactly_the_dialog_and_the_icon_in_japanese(self):
        self.assertEqual(sorted(self.resources), [(RT_ICON, 1), (RT_DIALOG, 101),
                                                  (RT_GROUP_ICON, 102)])
        for key, versions in self.resources.items():
            self.assertEqual([language for language, _ in versions], [JAPANESE], key)

    def test_dialog_template(self):
        template = Reader(self.resources[(RT_DIALOG, 101)][0][1])
        style, extended, count, x, y, width, height = template.take("IIHhhhh")
        self.assertEqual(style, 0x80C800C0)
        self.assertEqual((extended, count, x, y, width, height), (0, 2, 0, 0, 102, 51))
        self.assertEqual(template.name_or_ordinal(), "")  # no menu
        self.assertEqual(template.name_or_ordinal(), "")  # the default dialog class
        self.assertEqual(template.text(), "SKYVALE Version1.00")
        self.assertEqual(template.take("H"), 9)
        self.assertEqual(template.text(), "ＭＳ Ｐゴシック")
        controls = []
        for _ in range(count):
            template.align()
            control = template.take("IIhhhhH")
            class_name = template.name_or_ordinal()
            title = template.name_or_ordinal()
            extra = template.take("H")
            controls.append(control + (class_name, title, extra))
        button = 0x0080
        self.assertEqual(controls, [
            (0x50010001, 0, 24, 8, 50, 14, 1, button, "OK", 0),
            (0x50010001, 0, 24, 28, 50, 14, 2, button, "最新情報", 0),
        ])

    def test_icon_is_one_32_by_32_image_of_16_colours(self):
        group = self.resources[(RT_GROUP_ICON, 102)][0][1]
        reserved, kind, count = struct.unpack_from("<HHH", group, 0)
        self.assertEqual((reserved, kind, count), (0, 1, 1))
        width, height, colours, _, planes, bits, size, icon_id = struct.unpack_from(
            "<BBBBHHIH", group, 6)
        self.assertEqual((width, height, colours, planes, bits, icon_id), (32, 32, 16, 1, 4, 1))
        image = self.resources[(RT_ICON, 1)][0][1]
        self.assertEqual(size, len(image))
        header = struct.unpack_from("<IiiHH", image, 0)
        self.assertEqual(header, (40, 32, 64, 1, 4))
        # Header, 16 palette entries, 4-bit colour rows and the 1-bit mask.
        self.assertEqual(len(image), 40 + 16 * 4 + 32 * 16 + 32 * 4)
        colour_rows = image[40 + 64:40 + 64 + 32 * 16]
        self.assertGreater(len(set(colour_rows)), 3, "the icon is a flat colour")

    def test_texts_are_stored_in_code_page_932(self):
        for text in TEXTS:
            with self.subTest(text):
                self.assertIn(text.encode("cp932") + b"\0", self.bytes)
                if not text.isascii():
                    self.assertNotIn(text.encode("utf-8"), self.bytes)
        self.assertIn(MAKER_PAGE.encode("ascii") + b"\0", self.bytes)


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit(__doc__.strip())
    PROGRAM, MAKER_PAGE = sys.argv[1], sys.argv[2]
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)
