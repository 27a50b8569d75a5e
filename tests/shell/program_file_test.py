#!/usr/bin/env python3
"""Reads the built skyvale.scr as a file: its header, imports, resources and ANSI texts.

    program_file_test.py PROGRAM.scr MAKER_PAGE_ADDRESS [unittest arguments]
"""
import struct
import sys
import unittest
import xml.etree.ElementTree as ElementTree

import pefile

PROGRAM = ""
MAKER_PAGE = ""
JAPANESE = 1041
RT_ICON, RT_DIALOG, RT_STRING, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 5, 6, 14, 16, 24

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

    def test_ships_without_symbols_or_debugging_sections(self):
        header = self.pe.FILE_HEADER
        self.assertEqual(header.NumberOfSymbols, 0)
        # A long section name ("/4") is an offset into the string table after the symbols.
        strings = header.PointerToSymbolTable + 18 * header.NumberOfSymbols
        names = []
        for section in self.pe.sections:
            name = section.Name.rstrip(b"\0")
            if name.startswith(b"/") and header.PointerToSymbolTable:
                start = strings + int(name[1:])
                name = self.bytes[start:self.bytes.index(b"\0", start)]
            names.append(name.decode())
        self.assertIn(".text", names)
        self.assertEqual([name for name in names if name.startswith(".debug")], [])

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

    def test_holds_exactly_its_resources_in_japanese(self):
        self.assertEqual(sorted(self.resources), [(RT_ICON, 1), (RT_DIALOG, 101), (RT_STRING, 1),
                                                  (RT_GROUP_ICON, 102), (RT_VERSION, 1),
                                                  (RT_MANIFEST, 1)])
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

    def test_string_1_names_the_saver_for_the_lists_of_screen_savers(self):
        # Block 1 holds strings 0 to 15, each a length and that many UTF-16 units.
        block = self.resources[(RT_STRING, 1)][0][1]
        strings, at = [], 0
        for _ in range(16):
            length = struct.unpack_from("<H", block, at)[0]
            strings.append(block[at + 2:at + 2 + 2 * length].decode("utf-16-le"))
            at += 2 + 2 * length
        self.assertEqual(strings[1], "Skyvale")
        self.assertEqual([text for number, text in enumerate(strings) if number != 1], [""] * 15)

    def test_version_names_the_product_its_version_maker_and_description(self):
        fixed = self.pe.VS_FIXEDFILEINFO[0]
        self.assertEqual((fixed.FileVersionMS, fixed.FileVersionLS), (0x10000, 0))
        self.assertEqual((fixed.ProductVersionMS, fixed.ProductVersionLS), (0x10000, 0))
        tables = [table for info in self.pe.FileInfo[0] if hasattr(info, "StringTable")
                  for table in info.StringTable]
        self.assertEqual([table.LangID for table in tables], [b"041104B0"])
        strings = {name.decode(): value.decode("utf-8") for name, value in tables[0].entries.items()}
        self.assertEqual(strings["ProductName"], "Skyvale")
        self.assertEqual(strings["ProductVersion"], "1.0")
        self.assertEqual(strings["FileVersion"], "1.0")
        self.assertEqual(strings["OriginalFilename"], "skyvale.scr")
        self.assertEqual(strings["CompanyName"], "Skyvale Project")
        self.assertIn("スクリーンセーバー", strings["FileDescription"])

    def test_manifest_declares_the_program_aware_of_the_screens_scale(self):
        manifest = ElementTree.fromstring(self.resources[(RT_MANIFEST, 1)][0][1])
        settings = {element.tag.split("}")[1]: element.text for element in manifest.iter()
                    if element.tag.endswith(("}dpiAware", "}dpiAwareness"))}
        self.assertEqual(settings, {"dpiAware": "true/pm",
                                    "dpiAwareness": "PerMonitorV2, PerMonitor"})
        systems = {element.get("Id") for element in manifest.iter()
                   if element.tag.endswith("}supportedOS")}
        self.assertIn("{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}", systems)  # Windows 10 and 11
        self.assertEqual(len(systems), 5)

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
