#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The devpath tool's boot-entries and make-load-option commands, run as a program.

The fixture efivarfs directory is built from texts through make-load-option; the
malformed entries are good options cut or patched at a named field. The JSON output is
read with Python's json module and must hold the same facts as the text output.

usage: boot_entries_test.py --tool path/to/devpath [unittest arguments]
"""
import argparse
import errno
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

TOOL = None
GUID = "8be4df61-93ca-11d2-aa0d-00e098032b8c"
OTHER_GUID = "4a67b082-0a4c-41cf-b6c7-440b29bb8c4f"
EFIVARFS_ATTRIBUTES = b"\x07\x00\x00\x00"

DISK = "HD(1,GPT,0E6E2E9C-7D4A-4A5D-9A1B-3C2D1E0F4A5B,0x800,0x100000)"
SHIM = DISK + "/\\EFI\\debian\\shimx64.efi"
STUB = DISK + "/\\EFI\\Linux\\debian.efi"
USB = "PciRoot(0x0)/Pci(0x1D,0x0)/USB(0x1,0x0)"


def run(*args, check_exit=None):
    result = subprocess.run([TOOL, *args], capture_output=True)
    if check_exit is not None and result.returncode != check_exit:
        raise AssertionError(f"devpath {' '.join(args)} exited {result.returncode}: "
                             f"{result.stdout!r} {result.stderr!r}")
    return result


def run_merged(*args):
    """Standard error in its place among the lines of standard output."""
    result = subprocess.run([TOOL, *args], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    return result.returncode, result.stdout.decode("utf-8").splitlines()


def errors(result):
    """Each "devpath: error: ..." of standard error, from "error: " on."""
    return [line[len("devpath: "):] for line in result.stderr.decode("utf-8").splitlines()
            if line.startswith("devpath: error: ")]


def lines(result):
    return result.stdout.decode("utf-8").splitlines()


def ucs2(text):
    return text.encode("utf-16-le")


def make_option(*paths, description, extra=()):
    """The load option's bytes, as make-load-option prints them."""
    out = run("make-load-option", "--description", description, *extra, *paths, check_exit=0)
    return bytes.fromhex(lines(out)[0])


def line_text(text):
    """Text as the tool writes it on a line: control characters as \\xHH."""
    return "".join(f"\\x{ord(c):02X}" if ord(c) < 0x20 or ord(c) == 0x7F else c for c in text)


class Fixture:
    """An efivarfs directory: NAME-GUID files of 4 attribute bytes and the data."""

    def __init__(self, path):
        self.path = path

    def write(self, name, data, guid=GUID, attributes=EFIVARFS_ATTRIBUTES):
        with open(os.path.join(self.path, f"{name}-{guid}"), "wb") as f:
            f.write(attributes + data)

    def option(self, name, *paths, description, extra=()):
        """Writes the option through make-load-option --efivarfs -o, as a user would."""
        run("make-load-option", "--efivarfs", "-o", os.path.join(self.path, f"{name}-{GUID}"),
            "--description", description, *extra, *paths, check_exit=0)

    def numbers(self, name, *values):
        self.write(name, struct.pack(f"<{len(values)}H", *values))


# Each malformed entry: its file's bytes past the attributes, and the error line's reason.
# Offsets in the reasons count bytes of the file, attributes included.
def malformed_entries():
    good = make_option(SHIM, description="debian")
    description_end = 6 + len(ucs2("debian")) + 2  # where the file path list starts
    past_end = bytearray(good)
    struct.pack_into("<H", past_end, 4, len(good) - description_end + 1)
    short_node = bytearray(good)
    struct.pack_into("<H", short_node, description_end + 2, 2)
    return {
        "Boot0010": (good[:5], "load option shorter than its 6-byte header at byte 4"),
        "Boot0011": (bytes(past_end), "file path list runs past the end of the option at "
                     f"byte {4 + description_end}"),
        "Boot0012": (bytes(short_node),
                     f"node length below 4 at byte {4 + description_end} (length 2)"),
        "Boot0013": (good[:6] + ucs2("debian"),
                     "description without its zero terminator at byte 10"),
        "Boot0015": (b"\x01" * ((1 << 20) + 1), "variable larger than 1 MiB"),
    }


class BootEntries(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.temp = tempfile.TemporaryDirectory(prefix="devpath_boot_entries_")
        cls.dir = os.path.join(cls.temp.name, "efivars")
        os.mkdir(cls.dir)
        fx = Fixture(cls.dir)
        fx.numbers("BootCurrent", 0x0003)
        fx.numbers("Timeout", 5)
        # Boot0007 is in the order but has no variable; Boot0001 is named twice.
        fx.numbers("BootOrder", 0x0003, 0x0001, 0x0012, 0x0007, 0x0001)
        fx.numbers("DriverOrder", 0x0000)
        fx.option("Boot0001", SHIM, description='Debian "12"\t\\ caf\u00e9')
        fx.option("Boot0002", USB, description="USB stick", extra=("--attributes", "0"))
        fx.option("Boot0003", STUB, description="Linux stub",
                  extra=("--optional-data-text", "root=/dev/sda2 quiet splash"))
        # A command line as stub loaders store it: with its zero character.
        fx.option("Boot0004", STUB, description="Linux stub, terminated",
                  extra=("--optional-data-hex", ucs2("init=/bin/sh\0").hex()))
        fx.option("Boot0005", DISK + "/\\EFI\\Microsoft\\Boot\\bootmgfw.efi",
                  description="Windows Boot Manager",
                  extra=("--optional-data-hex", "9C2E6E0E4A7D5D4A9A1B3C2D1E0F4A5B"))
        fx.option("Boot0006", "BBS(HD,ST1000 disk,0x0)", description="Legacy disk",
                  extra=("--attributes", "0x9"))
        fx.option("Boot0008", SHIM, USB, description="two paths")
        fx.option("Driver0000", DISK + "/\\EFI\\drivers\\ext4.efi", description="ext4 driver")
        cls.malformed = malformed_entries()
        for name, (data, _) in cls.malformed.items():
            fx.write(name, data)
        with open(os.path.join(cls.dir, f"Boot0014-{GUID}"), "wb") as f:
            f.write(b"\x07\x00")  # shorter than the attributes
        cls.malformed["Boot0014"] = (None, "file shorter than the 4-byte variable attributes")
        # Near-miss names, another GUID's variable, other global variables: not entries.
        fx.option("Boot000a", USB, description="near miss")
        fx.option("Boot00001", USB, description="near miss")
        fx.write("Boot0009", make_option(USB, description="other vendor"), guid=OTHER_GUID)
        fx.write("BootOptionSupport", b"\x03\x00\x00\x00")
        fx.write("ConOut", b"\x7f\xff\x04\x00")

        cls.text = run("boot-entries", "--dir", cls.dir)
        cls.merged = run_merged("boot-entries", "--dir", cls.dir)
        cls.json = run("boot-entries", "--dir", cls.dir, "--json")

    @classmethod
    def tearDownClass(cls):
        cls.temp.cleanup()

    def test_text_output(self):
        m = self.malformed
        self.assertEqual(self.text.returncode, 1)
        # Each malformed entry's error goes to standard error, in its place in the order.
        self.assertEqual(self.merged, (1, [
            "BootCurrent: 0003",
            "Timeout: 5",
            "BootOrder: 0003,0001,0012,0007,0001 (0007: no such entry)",
            "Boot0003*\tLinux stub\t" + STUB + '\t"root=/dev/sda2 quiet splash"',
            "Boot0001*\t" + 'Debian "12"\\x09\\ caf\u00e9\t' + SHIM,
            "devpath: error: Boot0012: " + m["Boot0012"][1],
            "Boot0002\tUSB stick\t" + USB,
            "Boot0004*\tLinux stub, terminated\t" + STUB + '\t"init=/bin/sh"',
            "Boot0005*\tWindows Boot Manager\t" + DISK + "/\\EFI\\Microsoft\\Boot\\bootmgfw.efi"
            "\thex:9C2E6E0E4A7D5D4A9A1B3C2D1E0F4A5B",
            "Boot0006*\tLegacy disk\tBBS(HD,ST1000 disk,0x0)",
            "Boot0008*\ttwo paths\t" + SHIM + "\t" + USB,
            "devpath: error: Boot0010: " + m["Boot0010"][1],
            "devpath: error: Boot0011: " + m["Boot0011"][1],
            "devpath: error: Boot0013: " + m["Boot0013"][1],
            "devpath: error: Boot0014: " + m["Boot0014"][1],
            "devpath: error: Boot0015: " + m["Boot0015"][1],
            "DriverOrder: 0000",
            "Driver0000*\text4 driver\t" + DISK + "/\\EFI\\drivers\\ext4.efi",
        ]))
        self.assertEqual(lines(self.text),
                         [l for l in self.merged[1] if not l.startswith("devpath: error: ")])

    def test_json_holds_the_facts_of_the_text(self):
        self.assertEqual(self.json.returncode, 1)
        doc = json.loads(self.json.stdout.decode("utf-8"))
        # The lines the text output gives, rebuilt from the JSON document alone.
        rebuilt = []
        for name in ("BootCurrent", "BootNext"):
            if doc[name] is not None:
                rebuilt.append(f"{name}: {doc[name]}")
        if doc["Timeout"] is not None:
            rebuilt.append(f"Timeout: {doc['Timeout']}")
        for prefix in ("Boot", "Driver", "SysPrep"):
            order = doc[prefix + "Order"]
            if order is not None:
                missing = [m[len(prefix):] for m in doc["missing"] if m.startswith(prefix)]
                rebuilt.append(f"{prefix}Order: " + ",".join(order) +
                               (f" ({', '.join(missing)}: no such entry)" if missing else ""))
            for e in doc["entries"]:
                if not (e["name"].startswith(prefix) and len(e["name"]) == len(prefix) + 4):
                    continue
                if e["error"] is not None:
                    rebuilt.append(f"devpath: error: {e['name']}: {e['error']}")
                    continue
                line = e["name"] + ("*" if e["active"] else "")
                line += "\t" + line_text(e["description"])
                line += "".join("\t" + line_text(p) for p in e["paths"])
                if e["optional_data_text"] is not None:
                    line += '\t"' + e["optional_data_text"] + '"'
                elif e["optional_data_hex"]:
                    line += "\thex:" + e["optional_data_hex"]
                rebuilt.append(line)
        self.assertEqual(rebuilt, self.merged[1])

    def test_json_fields(self):
        doc = json.loads(self.json.stdout.decode("utf-8"))
        self.assertEqual(doc["BootCurrent"], "0003")
        self.assertIsNone(doc["BootNext"])
        self.assertEqual(doc["Timeout"], 5)
        self.assertEqual(doc["BootOrder"], ["0003", "0001", "0012", "0007", "0001"])
        self.assertEqual(doc["DriverOrder"], ["0000"])
        self.assertIsNone(doc["SysPrepOrder"])
        self.assertEqual(doc["ignored"], ["Boot00001", "Boot000a"])
        self.assertEqual(doc["missing"], ["Boot0007"])
        self.assertEqual(doc["errors"], [])
        entries = {e["name"]: e for e in doc["entries"]}
        self.assertNotIn("Boot0009", entries)  # another vendor's variable

        self.assertEqual(entries["Boot0001"]["description"], 'Debian "12"\t\\ caf\u00e9')
        self.assertEqual(entries["Boot0001"]["optional_data_hex"], "")
        self.assertIsNone(entries["Boot0001"]["optional_data_text"])
        self.assertEqual((entries["Boot0002"]["attributes"], entries["Boot0002"]["active"]),
                         (0, False))
        self.assertEqual((entries["Boot0006"]["attributes"], entries["Boot0006"]["active"]),
                         (9, True))
        self.assertEqual(entries["Boot0003"]["optional_data_hex"],
                         ucs2("root=/dev/sda2 quiet splash").hex().upper())
        self.assertEqual(entries["Boot0004"]["optional_data_text"], "init=/bin/sh")
        self.assertIsNone(entries["Boot0005"]["optional_data_text"])
        self.assertEqual(entries["Boot0008"]["paths"], [SHIM, USB])

        # Each malformed entry says why, with the fields before its fault.
        for name, (_, reason) in self.malformed.items():
            self.assertEqual(entries[name]["error"], reason, name)
            self.assertIsNone(entries[name]["optional_data_hex"], name)
        self.assertEqual(entries["Boot0010"]["attributes"], 1)
        self.assertIsNone(entries["Boot0010"]["description"])
        # The list's length runs one byte past the option; its whole path is still read.
        self.assertEqual((entries["Boot0011"]["description"], entries["Boot0011"]["paths"]),
                         ("debian", [SHIM]))
        self.assertEqual((entries["Boot0012"]["active"], entries["Boot0012"]["description"]),
                         (True, "debian"))
        self.assertEqual((entries["Boot0013"]["attributes"], entries["Boot0013"]["description"]),
                         (1, None))
        self.assertIsNone(entries["Boot0014"]["attributes"])

    def test_good_directory_exits_zero_and_missing_directory_is_one_error(self):
        good = os.path.join(self.temp.name, "good")
        os.mkdir(good)
        Fixture(good).option("Boot0000", USB, description="only")
        for args in ((), ("--json",)):
            result = run("boot-entries", "--dir", good, *args)
            self.assertEqual(result.returncode, 0, args)
        doc = json.loads(run("boot-entries", "--dir", good, "--json").stdout)
        self.assertEqual([e["name"] for e in doc["entries"]], ["Boot0000"])
        self.assertIsNone(doc["BootOrder"])
        self.assertEqual(lines(run("boot-entries", "--dir", good)), ["Boot0000*\tonly\t" + USB])

        missing = os.path.join(self.temp.name, "absent")
        result = run("boot-entries", "--dir", missing)
        self.assertEqual((result.returncode, lines(result)), (1, []))
        self.assertEqual(errors(result), [
            f'error: cannot read directory "{missing}": {os.strerror(errno.ENOENT)}'])
        # As JSON: the error and the system's cause, nothing else.
        result = run("boot-entries", "--dir", missing, "--json")
        self.assertEqual(result.returncode, 1)
        self.assertEqual(json.loads(result.stdout), {
            "error": f'cannot read directory "{missing}"', "cause": os.strerror(errno.ENOENT)})

    def test_malformed_global_variables(self):
        bad = os.path.join(self.temp.name, "bad_globals")
        os.mkdir(bad)
        fx = Fixture(bad)
        fx.write("BootOrder", b"\x01\x00\x02")
        fx.write("Timeout", b"\x05")
        fx.option("Boot0002", USB, description="two")
        fx.option("Boot0001", USB, description="one")
        self.assertEqual(run_merged("boot-entries", "--dir", bad), (1, [
            "devpath: error: Timeout: 1 bytes of data, not a 2-byte number",
            "devpath: error: BootOrder: 3 bytes of data, not a list of 2-byte numbers",
            "Boot0001*\tone\t" + USB,
            "Boot0002*\ttwo\t" + USB,
        ]))
        doc = json.loads(run("boot-entries", "--dir", bad, "--json").stdout)
        self.assertEqual((doc["Timeout"], doc["BootOrder"]), (None, None))
        self.assertEqual([e["name"] for e in doc["errors"]], ["Timeout", "BootOrder"])


    def test_every_cut_and_every_list_length_is_an_entry_or_its_error(self):
        sweep = os.path.join(self.temp.name, "sweep")
        os.mkdir(sweep)
        fx = Fixture(sweep)
        option = make_option(SHIM, USB, description="cut", extra=("--optional-data-hex", "AB"))
        list_at = 6 + len(ucs2("cut")) + 2
        list_length = len(option) - list_at - 1
        names = []
        for size in range(len(option)):  # every cut: an error
            names.append(f"Boot{len(names):04X}")
            fx.write(names[-1], option[:size])
        good = set()
        for length in range(len(option) - list_at + 2):  # every list length
            patched = bytearray(option)
            struct.pack_into("<H", patched, 4, length)
            names.append(f"Boot{len(names):04X}")
            fx.write(names[-1], bytes(patched))
            if length == list_length:
                good.add(names[-1])
        result = run("boot-entries", "--dir", sweep, "--json")
        self.assertEqual(result.returncode, 1)
        entries = json.loads(result.stdout)["entries"]
        self.assertEqual([e["name"] for e in entries], names)
        for e in entries:
            if e["name"] in good:
                self.assertIsNone(e["error"])
                self.assertEqual((e["paths"], e["optional_data_hex"]), ([SHIM, USB], "AB"))
            elif e["error"] is None:
                # A shorter list that ends on a path's end: the rest is optional data.
                self.assertIn(e["paths"], ([SHIM], [SHIM, USB]), e)
            else:
                self.assertIsNone(e["optional_data_hex"], e)
        text = run("boot-entries", "--dir", sweep)
        self.assertEqual(len(lines(text)) + len(errors(text)), len(names))

    def test_memory_stays_bounded_however_large_the_directory(self):
        # Each entry a valid option whose optional data runs to the 1 MiB bound, as sparse
        # files: the peak memory with 64 such entries is within 16 MiB of that with 8.
        option = EFIVARFS_ATTRIBUTES + make_option(USB, description="big")
        directories = {}
        for count in (8, 64):
            directories[count] = os.path.join(self.temp.name, f"big{count}")
            os.mkdir(directories[count])
            for number in range(count):
                with open(os.path.join(directories[count], f"Boot{number:04X}-{GUID}"), "wb") as f:
                    f.write(option)
                    f.truncate(4 + (1 << 20))
        # The peak of the tool alone, measured by a process that runs nothing else.
        measure = ("import resource, subprocess, sys\n"
                   "r = subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL)\n"
                   "print(r.returncode, resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)")
        # A sanitizer's quarantine of freed blocks would count as the tool's own.
        env = dict(os.environ,
                   ASAN_OPTIONS="quarantine_size_mb=8:" + os.environ.get("ASAN_OPTIONS", ""))

        def peak_kib(count, *args):
            out = subprocess.run([sys.executable, "-c", measure, TOOL, "boot-entries", "--dir",
                                  directories[count], *args], capture_output=True, env=env,
                                 check=True)
            status, peak = map(int, out.stdout.split())
            self.assertEqual(status, 0, args)
            return peak
        for args in ((), ("--json",)):
            few, many = peak_kib(8, *args), peak_kib(64, *args)
            self.assertLess(many, few + 16 * 1024, (args, few, many))


class BootEntriesEdges(unittest.TestCase):
    """One directory per fault, each holding one good entry beside the case."""

    def setUp(self):
        self.temp = tempfile.TemporaryDirectory(prefix="devpath_boot_entries_edges_")
        self.count = 0

    def tearDown(self):
        self.temp.cleanup()

    def directory(self):
        self.count += 1
        path = os.path.join(self.temp.name, f"d{self.count}")
        os.mkdir(path)
        fx = Fixture(path)
        fx.option("Boot0000", USB, description="good")
        return path, fx

    def test_a_variable_of_exactly_the_bound_is_read(self):
        path, fx = self.directory()
        option = make_option(USB, description="big")
        fx.write("Boot0001", option + bytes((1 << 20) - len(option)))
        result = run("boot-entries", "--dir", path)
        self.assertEqual((result.returncode, errors(result)), (0, []))
        self.assertEqual(lines(result)[1], "Boot0001*\tbig\t" + USB + "\thex:" +
                         "00" * ((1 << 20) - len(option)))

    def test_global_variables_that_cannot_be_read_or_are_empty(self):
        cases = [
            ("BootOrder", "directory", "BootOrder: not a readable file"),
            ("BootCurrent", b"\x07\x00", "BootCurrent: file shorter than the 4-byte variable "
             "attributes"),
            ("Timeout", EFIVARFS_ATTRIBUTES, "Timeout: 0 bytes of data, not a 2-byte number"),
            # The only fault of the directory: the exit status still says it.
            ("BootOrder", EFIVARFS_ATTRIBUTES + b"\x00\x00\x01",
             "BootOrder: 3 bytes of data, not a list of 2-byte numbers"),
        ]
        for name, content, reason in cases:
            with self.subTest(name=name, content=content):
                path, _ = self.directory()
                file = os.path.join(path, f"{name}-{GUID}")
                if content == "directory":
                    os.mkdir(file)
                else:
                    with open(file, "wb") as f:
                        f.write(content)
                result = run("boot-entries", "--dir", path)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(lines(result), ["Boot0000*\tgood\t" + USB])
                self.assertEqual(errors(result), ["error: " + reason])
                doc = json.loads(run("boot-entries", "--dir", path, "--json").stdout)
                self.assertIsNone(doc[name])
                self.assertEqual(doc["errors"], [{"name": name, "error": reason.split(": ", 1)[1]}])

    def test_printable_ascii_ends_at_space_and_tilde(self):
        path, fx = self.directory()
        cases = {"Boot0001": ("a\x1f", None), "Boot0002": ("a\x7f", None),
                 "Boot0003": (" ~", " ~"), "Boot0004": ("a\x80", None)}
        for name, (data, _) in cases.items():
            fx.option(name, USB, description=name, extra=("--optional-data-hex", ucs2(data).hex()))
        listed = lines(run("boot-entries", "--dir", path, check_exit=0))[1:]
        entries = {e["name"]: e for e in json.loads(
            run("boot-entries", "--dir", path, "--json").stdout)["entries"]}
        for (name, (data, text)), line in zip(cases.items(), listed):
            shown = f'"{text}"' if text is not None else "hex:" + ucs2(data).hex().upper()
            self.assertEqual(line, f"{name}*\t{name}\t{USB}\t{shown}")
            self.assertEqual(entries[name]["optional_data_text"], text, name)

    def test_json_strings_of_other_characters(self):
        """Descriptions of any UCS-2 units are JSON strings that read back to those units:
        control characters escaped, a surrogate pair as its character, an unpaired half as
        its escape, DEL, U+0080 and the rest as UTF-8."""
        path, fx = self.directory()
        path_list = bytes.fromhex(lines(run("parse", USB, check_exit=0))[0])
        cases = {
            "Boot0001": ([0x61, 0x0A, 0x62, 0x0D], "a\nb\r"),
            "Boot0002": ([0x01, 0x1F, 0x09, 0x20], "\x01\x1f\t "),
            "Boot0003": ([0xD83D, 0xDE00], "\U0001F600"),
            "Boot0004": ([0xDBFF, 0xDFFF, 0xD800, 0xDC00], "\U0010FFFF\U00010000"),
            "Boot0005": ([0xD800, 0x61, 0xDC00], "\ud800a\udc00"),
            "Boot0006": ([0xDC00, 0xDC00, 0xDBFF, 0xDBFF], "\udc00\udc00\udbff\udbff"),
            "Boot0007": ([0x7F, 0x80, 0x7FF, 0x800, 0x22, 0x5C], "\x7f\x80\u07ff\u0800\"\\"),
        }
        for name, (units, _) in cases.items():
            description = struct.pack(f"<{len(units)}H", *units) + b"\0\0"
            fx.write(name, struct.pack("<IH", 1, len(path_list)) + description + path_list)
        # Strict UTF-8, as a JSON reader takes it.
        text = run("boot-entries", "--dir", path, "--json", check_exit=0).stdout.decode("utf-8")
        entries = {e["name"]: e for e in json.loads(text)["entries"]}
        for name, (_, description) in cases.items():
            self.assertEqual(entries[name]["description"], description, name)
        # A directory name that is not UTF-8: its bad byte is U+FFFD.
        result = subprocess.run([TOOL, "boot-entries", "--json", "--dir", b"/no/such\xff"],
                                capture_output=True, timeout=20)
        self.assertEqual(json.loads(result.stdout.decode("utf-8"))["error"],
                         'cannot read directory "/no/such\ufffd"')

    def test_order_numbers_without_an_entry_are_marked(self):
        path, fx = self.directory()
        fx.numbers("BootOrder", 0x0005, 0x0000, 0x0005, 0x0003)  # 0005 twice: marked once
        fx.numbers("DriverOrder", 0x0001)
        fx.option("Boot0003", DISK + "/\\broken.efi", description="cut")
        with open(os.path.join(path, f"Boot0003-{GUID}"), "r+b") as f:
            f.truncate(12)  # a malformed entry is an error, not a missing one
        result = run("boot-entries", "--dir", path)
        self.assertEqual(lines(result)[:2], ["BootOrder: 0005,0000,0005,0003 (0005: no such entry)",
                                             "Boot0000*\tgood\t" + USB])
        self.assertEqual(lines(result)[2], "DriverOrder: 0001 (0001: no such entry)")
        doc = json.loads(run("boot-entries", "--dir", path, "--json").stdout)
        self.assertEqual(doc["missing"], ["Boot0005", "Driver0001"])
        fx.numbers("BootOrder", 0x0007, 0x0000, 0x0008)
        self.assertEqual(lines(run("boot-entries", "--dir", path))[0],
                         "BootOrder: 0007,0000,0008 (0007, 0008: no such entry)")

    def test_short_lines_are_efibootmgrs(self):
        path, fx = self.directory()
        fx.option("Boot0001", SHIM, description="off", extra=("--attributes", "0"))
        fx.option("Boot0002", STUB, description="Linux", extra=("--optional-data-text", "quiet"))
        fx.option("Boot000B", USB, description="caf\u00e9 \u4e2d")
        fx.numbers("BootOrder", 0x0002, 0x0000)
        fx.numbers("Timeout", 3)
        result = run("boot-entries", "--short", "--dir", path, check_exit=0)
        self.assertEqual(lines(result), [
            "Timeout: 3", "BootOrder: 0002,0000", "Boot0002* Linux", "Boot0000* good",
            "Boot0001  off", "Boot000B* caf\u00e9 \u4e2d"])
        efibootmgr = shutil.which("efibootmgr")
        if efibootmgr is None:
            self.skipTest("efibootmgr is not installed (cmake/install-deps.sh installs it)")
        theirs = subprocess.run([efibootmgr], capture_output=True, check=True,
                                env={**os.environ, "EFIVARFS_PATH": path + "/"})
        entries = [l for l in theirs.stdout.decode().splitlines() if l.startswith("Boot0")]
        # The same lines; efibootmgr lists them by number, the order aside.
        self.assertEqual(sorted(entries), sorted(lines(result)[2:]))

    def test_near_miss_names(self):
        path, fx = self.directory()
        fx.option("Boot", USB, description="no digits")
        fx.option("Boot000f", USB, description="lower case")
        doc = json.loads(run("boot-entries", "--dir", path, "--json", check_exit=0).stdout)
        self.assertEqual(doc["ignored"], ["Boot000f"])
        self.assertEqual([e["name"] for e in doc["entries"]], ["Boot0000"])

    def test_every_entry_reads_with_few_descriptors(self):
        path, fx = self.directory()
        for number in range(1, 20):
            fx.write(f"Boot{number:04X}", make_option(USB, description=f"entry {number}"))
        result = subprocess.run(["sh", "-c", 'ulimit -n 12 && exec "$0" boot-entries --dir "$1"',
                                 TOOL, path], capture_output=True)
        self.assertEqual((result.returncode, errors(result)), (0, []))
        self.assertEqual(len(lines(result)), 20)



class MakeLoadOption(unittest.TestCase):
    def setUp(self):
        self.temp = tempfile.TemporaryDirectory(prefix="devpath_make_load_option_")

    def tearDown(self):
        self.temp.cleanup()

    def test_decodes_back_to_its_inputs(self):
        cases = [
            ("debian", [SHIM], (), b""),
            ("caf\u00e9 \u4e2d", [SHIM, USB], ("--attributes", "0x80000001"), b""),
            ("", [USB], ("--attributes", "0", "--optional-data-text", "a=b c"), ucs2("a=b c")),
            ("bin", ["BBS(HD,x,0x0)"], ("--optional-data-hex", "00ff10"), b"\x00\xff\x10"),
        ]
        for description, paths, extra, data in cases:
            with self.subTest(description=description):
                option = make_option(*paths, description=description, extra=extra)
                attributes = 1
                if "--attributes" in extra:
                    attributes = int(extra[extra.index("--attributes") + 1], 0)
                self.assertEqual(struct.unpack_from("<I", option)[0], attributes)
                self.assertTrue(option.endswith(data))
                binary = os.path.join(self.temp.name, "option.bin")
                run("make-load-option", "-o", binary, "--description", description, *extra,
                    *paths, check_exit=0)
                with open(binary, "rb") as f:
                    self.assertEqual(f.read(), option)
                decoded = run("load-option", binary, check_exit=0)
                self.assertEqual(lines(decoded),
                                 ["\t".join([description, *paths, str(len(data))])])
                efivarfs = os.path.join(self.temp.name, "efivarfs.bin")
                run("make-load-option", "--efivarfs", "-o", efivarfs, "--description",
                    description, *extra, *paths, check_exit=0)
                with open(efivarfs, "rb") as f:
                    self.assertEqual(f.read(), EFIVARFS_ATTRIBUTES + option)
                self.assertEqual(lines(run("load-option", "--efivarfs", efivarfs)),
                                 lines(decoded))

    def test_attributes(self):
        accepted = [("0X9", 9), ("0xA", 10), ("0xa", 10), ("0xF", 15), ("0xf", 15), ("010", 10),
                    ("0xFFFFFFFF", 0xFFFFFFFF), ("4294967295", 0xFFFFFFFF)]
        for text, value in accepted:
            option = make_option(USB, description="x", extra=("--attributes", text))
            self.assertEqual(struct.unpack_from("<I", option)[0], value, text)
        for text in ("", "0xZZ", "0x1g", "1a", "0x", "-1", " 1"):
            result = run("make-load-option", "--description", "x", "--attributes", text, USB)
            self.assertEqual((result.returncode, result.stdout), (2, b""), text)
            self.assertIn(b"--attributes", result.stderr, text)

    def test_file_path_list_limit(self):
        # Two generic nodes of odd data lengths, each path with its end node.
        def paths(total):
            first = 32759
            return [f"Msg(0x7E,{'AB' * first})", f"Msg(0x7E,{'CD' * (total - 16 - first)})"]
        option = make_option(*paths(0xFFFF), description="")
        self.assertEqual(struct.unpack_from("<H", option, 4)[0], 0xFFFF)
        self.assertEqual(len(option), 6 + 2 + 0xFFFF)
        output = os.path.join(self.temp.name, "too-long.bin")
        result = run("make-load-option", "--description", "", "-o", output, *paths(0x10000))
        self.assertEqual((result.returncode, result.stdout), (1, b""))
        self.assertEqual(errors(result), ["error: file path list of 65536 bytes, more than its "
                                          "16-bit length holds"])
        self.assertFalse(os.path.exists(output))

    def test_malformed_utf8_gives_its_character(self):
        bad = "\u00e9\u00e9".encode() + b"\xffb"
        cases = [
            (("--description", bad, USB), "description: malformed UTF-8 at character 2"),
            (("--description", "x", bad), "malformed UTF-8 at character 2"),
            (("--description", "x", "--optional-data-text", bad, USB),
             "optional data text: malformed UTF-8 at character 2"),
        ]
        for args, reason in cases:
            result = run("make-load-option", *args)
            self.assertEqual((result.returncode, result.stdout), (1, b""), args)
            self.assertEqual(errors(result), ["error: " + reason], args)

    def test_warns_as_parse_does_and_refuses_under_strict(self):
        path = "PciRoot(0x0)/Pci(1F,2)"
        parsed = run("parse", path)
        made = run("make-load-option", "--description", "x", path, check_exit=0)
        self.assertEqual(made.stderr, parsed.stderr)
        self.assertIn(b"warning: character 17: Pci:", made.stderr)
        self.assertIn(lines(parsed)[0], lines(made)[0])
        strict = run("make-load-option", "--strict", "--description", "x", USB, path)
        self.assertEqual((strict.returncode, lines(strict)), (1, []))
        self.assertEqual(errors(strict), ['error: path 2: Pci: "1F" is not a number with 0x; '
                                          "read as 0x1 at character 17"])
        # Good paths: no warning, strict or not.
        for extra in ((), ("--strict",)):
            self.assertEqual(run("make-load-option", *extra, "--description", "x", SHIM,
                                 check_exit=0).stderr, b"")

    def test_optional_data_from_a_file_or_standard_input(self):
        data = bytes(range(256)) * 3
        name = os.path.join(self.temp.name, "data.bin")
        with open(name, "wb") as f:
            f.write(data)
        expected = make_option(USB, description="x", extra=("--optional-data-hex", data.hex()))
        self.assertEqual(make_option(USB, description="x", extra=("--optional-data-file", name)),
                         expected)
        piped = subprocess.run([TOOL, "make-load-option", "--description", "x",
                                "--optional-data-file=-", USB], input=data, capture_output=True)
        self.assertEqual(bytes.fromhex(piped.stdout.decode()), expected)
        with open(name, "wb") as f:
            f.truncate((1 << 20) + 1)
        result = run("make-load-option", "--description", "x", "--optional-data-file", name, USB)
        self.assertEqual(errors(result), [f'error: optional data: "{name}" is larger than 1 MiB'])

    def test_an_output_file_that_cannot_be_written(self):
        for output in ("/dev/full", os.path.join(self.temp.name, "absent", "x")):
            if output == "/dev/full" and not os.access(output, os.W_OK):
                continue
            result = run("make-load-option", "--description", "x", "-o", output, USB)
            self.assertEqual(result.returncode, 1, output)
            self.assertEqual(errors(result), [f'error: cannot write "{output}"'], output)

    def test_errors(self):
        usage = [
            ("make-load-option", "Pci(0x0,0x0)"),  # no description
            ("make-load-option", "--description", "x"),  # no path
            ("make-load-option", "--description", "x", "--optional-data-text", "a",
             "--optional-data-hex", "00", "Pci(0x0,0x0)"),
            ("make-load-option", "--description", "x", "--description", "y", "Pci(0x0,0x0)"),
            ("make-load-option", "--description", "x", "--display-only", "Pci(0x0,0x0)"),
            ("make-load-option", "--description"),
            ("make-load-option", "--description", "x", "--attributes", "0x100000000",
             "Pci(0x0,0x0)"),
            ("make-load-option", "--description", "x", "--attributes", "1x", "Pci(0x0,0x0)"),
        ]
        for args in usage:
            result = run(*args)
            self.assertEqual(result.returncode, 2, args)
            self.assertEqual(result.stdout, b"", args)
        bad = [
            (("--optional-data-hex", "0"), "Pci(0x0,0x0)"),
            ((), "Pci(0x0,0x0)/Nope(1)"),
        ]
        for extra, path in bad:
            result = run("make-load-option", "--description", "x", *extra, path)
            self.assertEqual(result.returncode, 1, extra)
            self.assertEqual(lines(result), [], extra)
            self.assertEqual(len(errors(result)), 1, extra)
        self.assertEqual(errors(run("make-load-option", "--description", "x",
                                    "Pci(0x0,0x0)/Nope(1)")),
                         ['error: unknown keyword "Nope(1)" at character 13'])


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    known, rest = parser.parse_known_args()
    TOOL = known.tool
    unittest.main(argv=[sys.argv[0], *rest])
