"""The installed Python module, imported with only PYTHONPATH pointing into the prefix.

DEVPATH_TEST_PREFIX names that prefix, for the checks that the module loads the library
of its own prefix and that its error codes are the installed header's.
"""

import os
import pathlib
import re
import unittest

import devpath

PREFIX = pathlib.Path(os.environ["DEVPATH_TEST_PREFIX"]).resolve()

DISK_PATH = (
    "PciRoot(0x0)/Pci(0x1F,0x2)/HD(1,GPT,0E6E2E9C-7D4A-4A5D-9A1B-3C2D1E0F4A5B,0x800,0x100000)"
    "/\\EFI\\d\u00e9bian\\\u4e2d\u6587.efi"
)
# The file path node of DISK_PATH: \EFI\débian\中文.efi in UCS-2 (é is E9 00, 中 2D 4E,
# 文 87 65), zero-terminated.
DISK_FILE_NODE = (
    "04042A00" "5C00450046004900" "5C00" "6400E9006200690061006E00" "5C00" "2D4E8765"
    "2E00650066006900" "0000"
)
DISK_PATH_HEX = (
    "02010C00D041030A00000000" "01010600021F"
    "04012A0001000000000800000000000000001000000000009C2E6E0E4A7D5D4A9A1B3C2D1E0F4A5B0202"
    + DISK_FILE_NODE + "7FFF0400"
)
END = bytes.fromhex("7FFF0400")


def ucs2(text):
    return (text + "\0").encode("utf-16-le")


class Conversions(unittest.TestCase):
    def test_paths_round_trip(self):
        cases = [
            (DISK_PATH, DISK_PATH_HEX),
            ("Pci(0x0,0x0),Pci(0x1,0x0)", "0101060000007F0104000101060000017FFF0400"),
        ]
        for text, hex_bytes in cases:
            with self.subTest(text=text):
                data = devpath.from_text(text)
                self.assertEqual(data.hex().upper(), hex_bytes)
                self.assertEqual(devpath.to_text(data), text)
                self.assertEqual(devpath.to_text(bytearray(data), round_trip=True), text)

    def test_flags_choose_the_form(self):
        vendor = bytes.fromhex("030A14005347C1E0BEF9D2119A0C0090273FC14D")
        cdrom = bytes.fromhex("040218000100000002000000000000000300000000000000")
        uart_default = bytes.fromhex("030E1300" + "00" * 15)
        file_with_slash = bytes.fromhex("04040C0061002F0062000000")
        self.assertEqual(devpath.node_to_text(vendor), "VenMsg(E0C14753-F9BE-11D2-9A0C-0090273FC14D)")
        self.assertEqual(devpath.node_to_text(vendor, shortcuts=True), "VenPcAnsi()")
        self.assertEqual(devpath.node_to_text(cdrom, display_only=True), "CDROM(0x1)")
        self.assertEqual(devpath.node_to_text(uart_default), "Uart(DEFAULT,DEFAULT,D,D)")
        self.assertEqual(devpath.to_text(uart_default + END, round_trip=True),
                         "Msg(0xE,000000000000000000000000000000)")
        self.assertEqual(devpath.to_text(file_with_slash + END), "a/b")
        self.assertEqual(devpath.to_text(file_with_slash + END, round_trip=True), "File(a/b)")

    def test_one_node(self):
        self.assertEqual(devpath.node_from_text("Pci(0x1F,0x2)"), bytes.fromhex("01010600021F"))
        self.assertEqual(devpath.node_to_text(bytes.fromhex("01010600021F")), "Pci(0x1F,0x2)")
        node = devpath.node_from_text("\\d\u00e9bian\\\u4e2d\u6587.efi")
        self.assertEqual(node.hex().upper(), "04042200" "5C00" "6400E9006200690061006E00" "5C00"
                         "2D4E8765" "2E00650066006900" "0000")
        self.assertEqual(devpath.node_to_text(node), "\\d\u00e9bian\\\u4e2d\u6587.efi")

    def test_wrong_types(self):
        with self.assertRaises(TypeError):
            devpath.from_text(b"Pci(0,0)")
        with self.assertRaises(TypeError):
            devpath.to_text("7FFF0400")


class Errors(unittest.TestCase):
    def assertRejects(self, function, argument, code, position):
        with self.assertRaises(devpath.Error) as caught:
            function(argument)
        self.assertEqual((caught.exception.code, caught.exception.position), (code, position))
        self.assertTrue(caught.exception.message)
        unit = "character" if isinstance(argument, str) else "byte"
        self.assertTrue(str(caught.exception).endswith(f" at {unit} {position}"))
        self.assertIsInstance(caught.exception, ValueError)

    def test_text_positions_count_characters(self):
        cases = [
            (devpath.from_text, "PciRoot(0x0)/Nope(1)", devpath.E_UNKNOWN_KEYWORD, 13),
            # é and 中 take two and three bytes of UTF-8, one character each.
            (devpath.from_text, "\\\u00e9\\\u4e2d/Nope(1)", devpath.E_UNKNOWN_KEYWORD, 5),
            (devpath.from_text, "\\\u00e9/\U0001F600", devpath.E_UNSUPPORTED_CHARACTER, 3),
            (devpath.from_text, "\\\u00e9/\ud800", devpath.E_BAD_UTF8, 3),
            (devpath.from_text, "Pci(0x0,0x0", devpath.E_UNBALANCED_PARENTHESES, 0),
            (devpath.from_text, "Pci(0,0)//Pci(0,0)", devpath.E_EMPTY_NODE, 9),
            (devpath.from_text, "Pci(0,0)/a\0b", devpath.E_INVALID_ARGUMENT, 10),
            (devpath.node_from_text, "Pci(0x0,0x1)/Pci(0x1,0x0)", devpath.E_NOT_ONE_NODE, 12),
            (devpath.node_from_text, "", devpath.E_EMPTY_NODE, 0),
        ]
        for function, text, code, position in cases:
            with self.subTest(text=text):
                self.assertRejects(function, text, code, position)
        with self.assertRaisesRegex(devpath.Error, "^unknown keyword at character 13$"):
            devpath.from_text("PciRoot(0x0)/Nope(1)")

    def test_binary_positions_count_bytes(self):
        cases = [
            (devpath.to_text, "037E0000", devpath.E_NODE_TOO_SHORT, 0),
            (devpath.to_text, "01010600021F7FFF04", devpath.E_NODE_PAST_END, 6),
            (devpath.to_text, "01010600021F", devpath.E_MISSING_END, 6),
            (devpath.to_text, "7FFF040000", devpath.E_BYTES_AFTER_END, 4),
            (devpath.node_to_text, "0101060002", devpath.E_NODE_LENGTH_MISMATCH, 0),
            (devpath.decode_load_option, "0100000004", devpath.E_OPTION_TRUNCATED, 0),
            (devpath.decode_load_option, "01000000080041000000" "7FFF0400" "01010200",
             devpath.E_NODE_TOO_SHORT, 14),
        ]
        for function, hex_bytes, code, position in cases:
            with self.subTest(data=hex_bytes):
                self.assertRejects(function, bytes.fromhex(hex_bytes), code, position)


class LoadOptions(unittest.TestCase):
    def test_decodes(self):
        paths = devpath.from_text(DISK_PATH) + devpath.from_text("Pci(0x1F,0x2)")
        option = (
            (1).to_bytes(4, "little") + len(paths).to_bytes(2, "little")
            + ucs2("D\u00e9bian \u4e2d\u6587") + paths + b"\x01\x02\x03"
        )
        decoded = devpath.decode_load_option(option)
        self.assertEqual(decoded.attributes, 1)
        self.assertEqual(decoded.description, "D\u00e9bian \u4e2d\u6587")
        self.assertEqual(decoded.paths, [DISK_PATH, "Pci(0x1F,0x2)"])
        self.assertEqual(decoded.optional_data, b"\x01\x02\x03")

        bare = (0).to_bytes(4, "little") + (4).to_bytes(2, "little") + ucs2("") + END
        decoded = devpath.decode_load_option(bare)
        self.assertEqual((decoded.description, decoded.paths, decoded.optional_data),
                         ("", [""], b""))


class Installation(unittest.TestCase):
    def test_loads_the_library_of_its_own_prefix(self):
        self.assertTrue(pathlib.Path(devpath.__file__).resolve().is_relative_to(PREFIX))
        self.assertEqual(devpath.LIBRARY_PATH, PREFIX / "lib" / "libdevpath.so.0")
        self.assertNotIn("LD_LIBRARY_PATH", os.environ)

    def test_error_codes_are_the_headers(self):
        header = (PREFIX / "include" / "devpath" / "devpath.h").read_text()
        codes = dict(re.findall(r"#define DEVPATH_(E_\w+) (\d+)", header))
        self.assertGreater(len(codes), 20)
        for name, value in codes.items():
            self.assertEqual(getattr(devpath, name), int(value), name)


if __name__ == "__main__":
    unittest.main()
