# SPDX-License-Identifier: MIT
"""The installed Python module, imported with only PYTHONPATH pointing into the prefix.

DEVPATH_TEST_PREFIX names that prefix, for the checks that the module loads the library
of its own prefix and that its error codes are the installed header's.
"""

import json
import os
import pathlib
import re
import subprocess
import sys
import tempfile
import unittest

import devpath

PREFIX = pathlib.Path(os.environ["DEVPATH_TEST_PREFIX"]).resolve()
TOOL = PREFIX / "bin" / "devpath"
SOURCE = pathlib.Path(__file__).resolve().parent.parent.parent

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
        # An int would be that many zero bytes, a list its items: neither is bytes-like.
        calls = [
            (devpath.from_text, b"Pci(0,0)"),
            (devpath.node_from_text, None),
            (devpath.to_text, "7FFF0400"),
            (devpath.to_text, 4),
            (devpath.node_to_text, [2, 1, 12, 0]),
            (devpath.decode_load_option, 10),
        ]
        for function, argument in calls:
            with self.subTest(function=function.__name__, argument=argument):
                with self.assertRaises(TypeError):
                    function(argument)
        self.assertEqual(devpath.to_text(memoryview(END)), "")

    def test_round_trip_reads_back_surrogates(self):
        # A file name of U+D800 alone, of "A" and U+DC00 alone, and of a surrogate pair.
        for hex_bytes in ["0404080000D800007FFF0400", "04040A00410000DC00007FFF0400",
                          "04040A003DD800DE00007FFF0400"]:
            with self.subTest(data=hex_bytes):
                data = bytes.fromhex(hex_bytes)
                text = devpath.to_text(data, round_trip=True)
                self.assertTrue(text.startswith("MediaPath(0x4,"), text)
                self.assertEqual(devpath.from_text(text), data)
        self.assertEqual(devpath.to_text(bytes.fromhex("0404080000D800007FFF0400")), "\ufffd")

    def test_end_node_alone_has_no_text(self):
        with self.assertRaises(devpath.Error) as caught:
            devpath.node_to_text(END)
        self.assertEqual(caught.exception.code, devpath.E_END_NODE_ALONE)
        with self.assertRaises(devpath.Error) as caught:
            devpath.node_from_text("Path(0x7F,0xFF)")
        self.assertEqual(caught.exception.code, devpath.E_END_NODE_IN_TEXT)
        self.assertEqual(devpath.node_from_text(","), bytes.fromhex("7F010400"))
        self.assertEqual(devpath.node_to_text(bytes.fromhex("7F010400")), ",")


class Errors(unittest.TestCase):
    def assertRejects(self, function, argument, code, position):
        with self.assertRaises(devpath.Error) as caught:
            function(argument)
        self.assertEqual((caught.exception.code, caught.exception.position), (code, position))
        self.assertTrue(caught.exception.message)
        unit = "character" if isinstance(argument, str) else "byte"
        self.assertIn(f" at {unit} {position}", str(caught.exception))
        self.assertIsInstance(caught.exception, ValueError)

    def test_text_positions_count_characters(self):
        cases = [
            (devpath.from_text, "PciRoot(0x0)/Nope(1)", devpath.E_UNKNOWN_KEYWORD, 13),
            # é and 中 take two and three bytes of UTF-8, one character each.
            (devpath.from_text, "\\\u00e9\\\u4e2d/Nope(1)", devpath.E_UNKNOWN_KEYWORD, 5),
            (devpath.from_text, "\\\u00e9/\U0001F600", devpath.E_UNSUPPORTED_CHARACTER, 3),
            (devpath.from_text, "\\\u00e9/\ud800", devpath.E_BAD_UTF8, 3),
            # The same text the tool and the C interface report at character 4.
            (devpath.from_text, "\u00e9" * 4 + "\ud800", devpath.E_BAD_UTF8, 4),
            (devpath.from_text, "Pci(0x0,0x0", devpath.E_UNBALANCED_PARENTHESES, 0),
            (devpath.from_text, "Pci(0,0)//Pci(0,0)", devpath.E_EMPTY_NODE, 9),
            (devpath.from_text, "Pci(0,0)/a\0b", devpath.E_INVALID_ARGUMENT, 10),
            (devpath.node_from_text, "Pci(0x0,0x1)/Pci(0x1,0x0)", devpath.E_NOT_ONE_NODE, 12),
            (devpath.node_from_text, "", devpath.E_EMPTY_NODE, 0),
        ]
        for function, text, code, position in cases:
            with self.subTest(text=text):
                self.assertRejects(function, text, code, position)
    def test_errors_name_the_node(self):
        cases = [
            (devpath.from_text, "PciRoot(0x0)/Nope(1)/Pci(0x0,0x0)",
             "unknown keyword 'Nope(1)' at character 13", "Nope(1)"),
            (devpath.from_text, "Pci(0,0)/Pci(0,0)x,Pci(0,0)",
             "node does not end at its closing parenthesis 'Pci(0,0)x' at character 9",
             "Pci(0,0)x"),
            (devpath.node_from_text, "Path(0x7F,0xFF)",
             "end-of-path node inside the text 'Path(0x7F,0xFF)' at character 0",
             "Path(0x7F,0xFF)"),
            (devpath.to_text, bytes.fromhex("01010600021F037E0200"),
             "node length below 4 at byte 6 (node 037E0200)", bytes.fromhex("037E0200")),
            (devpath.from_text, "Pci(0,0)//Pci(0,0)", "empty node at character 9", None),
        ]
        for function, argument, text, node in cases:
            with self.subTest(argument=argument):
                with self.assertRaises(devpath.Error) as caught:
                    function(argument)
                self.assertEqual(str(caught.exception), text)
                self.assertEqual(caught.exception.node, node)

    def test_strict_refuses_parameters_that_do_not_fit(self):
        mismatch = devpath.E_PARAMETER_MISMATCH
        DISK = DISK_PATH.split("/\\")[0]
        cases = [
            (devpath.from_text, "Pci(1F,2)", 4, mismatch),
            (devpath.from_text, "PciRoot(0x0)/USB(0x1,0x100)", 21, mismatch),
            (devpath.from_text, "\\\u00e9/IPv4(192.168.1.300)", 8, mismatch),  # characters
            (devpath.node_from_text, "Pci(0x1)", 7, mismatch),
            (devpath.from_text, "Uart(115200,8,X,1)", 14, mismatch),
            (devpath.from_text, "NVMe(0x1,00-25)", 9, mismatch),
            (devpath.from_text, "PciRoot/Pci(0x1,0x0)", 0, devpath.E_KEYWORD_AS_FILE_PATH),
            (devpath.from_text, DISK + "/EFI/debian/shimx64.efi", len(DISK) + 1,
             devpath.E_FILE_PATH_SPLIT),
        ]
        for function, text, position, code in cases:
            with self.subTest(text=text):
                # Lenient by default: the firmware's bytes.
                self.assertEqual(function(text, strict=False), function(text))
                with self.assertRaises(devpath.Error) as caught:
                    function(text, strict=True)
                self.assertEqual((caught.exception.code, caught.exception.position),
                                 (code, position))
                self.assertIn(f"at character {position}", str(caught.exception))
        # The node whose parameter does not fit, as the library names it.
        for text, node in (("Pci(1F,2)", "Pci(1F,2)"),
                           ("PciRoot(0x0)/USB(0x1,0x100)", "USB(0x1,0x100)")):
            with self.assertRaises(devpath.Error) as caught:
                devpath.from_text(text, strict=True)
            self.assertEqual(caught.exception.node, node, text)
        with self.assertRaises(devpath.Error) as caught:
            devpath.encode_load_option("x", ["Pci(1F,2)"], strict=True)
        self.assertEqual(caught.exception.node, "Pci(1F,2)")
        self.assertEqual(devpath.from_text("Pci(0x1F,0x2)", strict=True).hex().upper(),
                         "01010600021F7FFF0400")
        self.assertEqual(devpath.node_from_text("Pci(0x1F,0x2)", strict=True).hex().upper(),
                         "01010600021F")
        # A text that does not parse keeps its own error.
        self.assertRejects(lambda text: devpath.from_text(text, strict=True),
                           "Pci(1F,2)/Nope(1)", devpath.E_UNKNOWN_KEYWORD, 10)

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


def run_tool(*args):
    return subprocess.run([str(TOOL), *args], capture_output=True, text=True)


class LoadOptionEncoding(unittest.TestCase):
    def test_same_bytes_as_the_tool(self):
        cases = [
            ("D\u00e9bian", [DISK_PATH, "Pci(0x1F,0x2)"], {}, []),
            ("x", ["IPv4(192.168.0.1)"], {"attributes": 0x9, "optional_data": b"\xa1\xb2"},
             ["--attributes", "0x9", "--optional-data-hex", "A1B2"]),
            ("", ["Pci(0x0,0x0),Pci(0x1,0x0)"], {"attributes": 0}, ["--attributes", "0"]),
            ("A\U0001F600", ["Pci(0x1,0x2)"], {}, []),  # a surrogate pair in the option
        ]
        for description, paths, options, flags in cases:
            with self.subTest(description=description, paths=paths):
                made = run_tool("make-load-option", "--description", description, *flags, "--",
                                *paths)
                self.assertEqual(made.returncode, 0, made.stdout)
                option = devpath.encode_load_option(description, paths, **options)
                self.assertEqual(option.hex().upper(), made.stdout.strip())
                # Binary paths give the same bytes as their texts.
                as_bytes = [devpath.from_text(path) for path in paths]
                self.assertEqual(devpath.encode_load_option(description, as_bytes, **options),
                                 option)
                decoded = devpath.decode_load_option(option)
                self.assertEqual(decoded.description, description)
                self.assertEqual(decoded.optional_data, options.get("optional_data", b""))

    def test_strict(self):
        # Each refused text raises what from_text(strict=True) raises for it; path bytes are
        # taken as they are, even where their text would be refused.
        cases = [
            (["Pci(0,0)", "\u00e9/Pci(0x1,1F)"], devpath.E_PARAMETER_MISMATCH, 10),
            (["PciRoot/Pci(0x1,0x0)"], devpath.E_KEYWORD_AS_FILE_PATH, 0),
            (["CDROM(0x0,0x0,0x0)/EFI/x.efi"], devpath.E_FILE_PATH_SPLIT, 19),
        ]
        for paths, code, position in cases:
            with self.subTest(paths=paths):
                self.assertEqual(devpath.encode_load_option("x", paths),
                                 devpath.encode_load_option("x", paths, strict=False))
                with self.assertRaises(devpath.Error) as caught:
                    devpath.encode_load_option("x", paths, strict=True)
                self.assertEqual((caught.exception.code, caught.exception.position),
                                 (code, position))
        split = devpath.from_text("CDROM(0x0,0x0,0x0)/EFI/x.efi")
        self.assertEqual(devpath.encode_load_option("x", [split, "Pci(0x1F,0x2)"], strict=True),
                         devpath.encode_load_option("x", [split, "Pci(0x1F,0x2)"]))

    def test_bad_arguments(self):
        with self.assertRaises(TypeError):
            devpath.encode_load_option(b"x", ["Pci(0,0)"])
        with self.assertRaises(TypeError):
            devpath.encode_load_option("x", "Pci(0,0)")
        with self.assertRaises(TypeError):
            devpath.encode_load_option("x", [7])
        with self.assertRaises(TypeError):
            devpath.encode_load_option("x", ["Pci(0,0)"], attributes="1")
        with self.assertRaises(ValueError):
            devpath.encode_load_option("x", ["Pci(0,0)"], attributes=1 << 32)
        cases = [
            ("x", ["Pci(0,0)", "PciRoot(0x0)/Nope(1)"], devpath.E_UNKNOWN_KEYWORD, 13),
            ("x", [bytes.fromhex("01010600021F")], devpath.E_MISSING_END, 6),
            ("x", [], devpath.E_FILE_PATH_LIST_EMPTY, 0),
            ("A\ud800", ["Pci(0,0)"], devpath.E_BAD_UTF8, 1),
            ("x", ["\U0001F600"], devpath.E_UNSUPPORTED_CHARACTER, 0),
            ("x", ["\\" + "a" * 30000] * 2, devpath.E_FILE_PATH_LIST_TOO_LONG, 0),
        ]
        for description, paths, code, position in cases:
            with self.subTest(paths=paths[:1]):
                with self.assertRaises(devpath.Error) as caught:
                    devpath.encode_load_option(description, paths)
                self.assertEqual((caught.exception.code, caught.exception.position),
                                 (code, position))


GUID = "8be4df61-93ca-11d2-aa0d-00e098032b8c"


class BootEntries(unittest.TestCase):
    """boot_entries against the installed tool's JSON, on a directory of good and bad
    variables: each fault is one variable cut, patched or of the wrong kind of file."""

    def setUp(self):
        self.directory = tempfile.TemporaryDirectory()
        self.path = pathlib.Path(self.directory.name)

    def tearDown(self):
        self.directory.cleanup()

    def variable(self, name, data):
        (self.path / f"{name}-{GUID}").write_bytes(b"\x07\x00\x00\x00" + data)

    def test_same_document_as_the_tool(self):
        good = devpath.encode_load_option("debian", [DISK_PATH], optional_data=ucs2("quiet"))
        self.variable("Boot0001", good)
        self.variable("Boot0002", devpath.encode_load_option(
            "net", ["PciRoot(0x0)/Pci(0x2,0x0)/MAC(525400123456,0x1)/IPv4(0.0.0.0)"],
            attributes=0, optional_data=b"\x01\x02\x03"))
        self.variable("Boot0003", good[:3])  # shorter than the option's header
        self.variable("Boot0004", "D\u00e9bian \ud800".encode("utf-16-le", "surrogatepass"))
        self.variable("Boot0006", good[:-20])  # the list runs past the end
        bad_node = bytearray(good)
        bad_node[6 + 14 + 12 + 2] = 2  # the PCI node's length field
        self.variable("Boot0007", bytes(bad_node))
        # An end node carrying four bytes of data.
        self.variable("Boot000A", bytes.fromhex("010000000E00" "65000000" "010106000000"
                                                "7FFF080000000000"))
        self.variable("Driver0001", devpath.encode_load_option("driver", ["\\d.efi"]))
        self.variable("BootOrder", bytes.fromhex("0700020001000500"))
        self.variable("DriverOrder", b"\x01")
        self.variable("BootCurrent", b"\x01\x00")
        self.variable("BootNext", b"\x01\x00\x00")
        self.variable("Timeout", b"\x05\x00")
        self.variable("Bootabcd", good)  # not upper case: ignored
        self.variable("Boot12345", good)  # five digits: ignored
        (self.path / f"Boot0008-{GUID}").mkdir()
        (self.path / f"Boot0009-{GUID}").symlink_to(self.path / f"Boot0001-{GUID}")
        (self.path / f"Boot000B-{GUID}").write_bytes(b"\x07")
        (self.path / f"Other-{GUID}").write_bytes(b"\x07\x00\x00\x00")

        listed = run_tool("boot-entries", "--json", "--dir", str(self.path))
        self.assertEqual(listed.returncode, 1)  # the tool reports the bad entries
        expected = json.loads(listed.stdout)
        document = devpath.boot_entries(self.path)
        self.assertEqual(document, expected)
        # The document is not empty of the faults it must survive.
        errors = [entry["error"] for entry in document["entries"] if entry["error"]]
        self.assertEqual(len(errors), 8)
        self.assertEqual(len(document["errors"]), 2)
        self.assertEqual(document["ignored"], ["Boot12345", "Bootabcd"])

    def test_empty_directory_and_none(self):
        self.assertEqual(devpath.boot_entries(str(self.path)),
                         json.loads(run_tool("boot-entries", "--json", "--dir",
                                             str(self.path)).stdout))
        with self.assertRaises(OSError):
            devpath.boot_entries(self.path / "missing")

    def test_the_machines_directory_without_efivarfs_is_refused(self):
        """As the tool's listing exits 2, no document of nulls for a machine without one."""
        listed = run_tool("boot-entries", "--json")
        if listed.returncode != 2:
            self.skipTest("efivarfs is mounted at /sys/firmware/efi/efivars here")
        with self.assertRaises(OSError) as refused:
            devpath.boot_entries()
        self.assertEqual(refused.exception.strerror, json.loads(listed.stdout)["error"])


class PathHelpers(unittest.TestCase):
    PCI = bytes.fromhex("01010600021F")
    MSG = bytes.fromhex("037E06000102")
    END_OF_INSTANCE = bytes.fromhex("7F010400")

    def test_size_and_nodes(self):
        path = self.PCI + self.END_OF_INSTANCE + self.MSG + END
        self.assertEqual(devpath.size(path + b"\xAA\xBB"), len(path))
        self.assertEqual(list(devpath.nodes(bytearray(path + b"\xAA"))),
                         [self.PCI, self.END_OF_INSTANCE, self.MSG])
        self.assertEqual(list(devpath.nodes(END)), [])
        self.assertTrue(devpath.is_multi_instance(path))
        self.assertFalse(devpath.is_multi_instance(self.PCI + END))

    def test_joins_follow_the_null_rules(self):
        pci_path, msg_path = self.PCI + END, self.MSG + END
        cases = [
            (devpath.append, None, None, END),
            (devpath.append, None, pci_path, pci_path),
            (devpath.append, pci_path, None, pci_path),
            (devpath.append, pci_path, msg_path, self.PCI + self.MSG + END),
            (devpath.append_node, None, None, END),
            (devpath.append_node, pci_path, self.MSG, self.PCI + self.MSG + END),
            (devpath.append_node, None, self.MSG, msg_path),
            (devpath.append_instance, None, msg_path, msg_path),
            (devpath.append_instance, pci_path, msg_path,
             self.PCI + self.END_OF_INSTANCE + self.MSG + END),
        ]
        for function, first, second, expected in cases:
            with self.subTest(function=function.__name__, first=first, second=second):
                self.assertEqual(function(first, second), expected)
        with self.assertRaises(TypeError):
            devpath.append_instance(pci_path, None)
        with self.assertRaises(TypeError):
            devpath.append("Pci(0x0,0x0)", None)

    def test_malformed_paths_raise(self):
        short = bytes.fromhex("037E0300") + END
        cases = [
            (lambda: devpath.size(self.PCI), devpath.E_MISSING_END, 6, None),
            (lambda: devpath.nodes(self.PCI + short), devpath.E_NODE_TOO_SHORT, 6,
             bytes.fromhex("037E0300")),
            (lambda: devpath.is_multi_instance(bytes.fromhex("7FFF0500AB")),
             devpath.E_END_NODE_WITH_DATA, 0, bytes.fromhex("7FFF0500")),
            (lambda: devpath.append(self.PCI + END, short), devpath.E_NODE_TOO_SHORT, 0,
             bytes.fromhex("037E0300")),
            (lambda: devpath.append_node(self.PCI + END, bytes.fromhex("01010800021F")),
             devpath.E_NODE_PAST_END, 0, bytes.fromhex("01010800")),
        ]
        for call, code, position, node in cases:
            with self.subTest(code=code, position=position):
                with self.assertRaises(devpath.Error) as caught:
                    call()
                self.assertEqual((caught.exception.code, caught.exception.position,
                                  caught.exception.node), (code, position, node))


class Installation(unittest.TestCase):
    def test_version_is_the_headers(self):
        header = (PREFIX / "include" / "devpath" / "devpath.h").read_text()
        self.assertEqual(devpath.__version__,
                         re.search(r'#define DEVPATH_VERSION "([^"]+)"', header).group(1))

    def test_source_tree_module_says_it_is_not_built(self):
        result = subprocess.run([sys.executable, "-c", "import devpath"], capture_output=True,
                                text=True, env=dict(os.environ, PYTHONPATH=str(SOURCE / "python")))
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("the module of the source tree, without the built library", result.stderr)
        self.assertNotIn("circular", result.stderr)

    def test_loads_the_library_of_its_own_prefix(self):
        self.assertTrue(pathlib.Path(devpath.__file__).resolve().is_relative_to(PREFIX))
        self.assertEqual(devpath.LIBRARY_PATH, PREFIX / "lib" / "libdevpath.so.1")
        self.assertNotIn("LD_LIBRARY_PATH", os.environ)

    def test_error_codes_are_the_headers(self):
        header = (PREFIX / "include" / "devpath" / "devpath.h").read_text()
        codes = dict(re.findall(r"#define DEVPATH_(E_\w+) (\d+)", header))
        self.assertGreater(len(codes), 20)
        for name, value in codes.items():
            self.assertEqual(getattr(devpath, name), int(value), name)


if __name__ == "__main__":
    unittest.main()
