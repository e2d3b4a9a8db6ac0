#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The devpath tool's boot-entries verbs, run as a program.

Each verb runs on a copy of one fixture directory, and Debian's efibootmgr does the same
request on another copy (EFIVARFS_PATH makes it use a plain directory); the two
directories must then hold the same files with the same bytes. efibootmgr rewrites a file
in place without truncating it, so where a variable shrinks its file keeps the old tail:
that tail, and only that, is allowed to differ.

Disk images are built here, GPT and MBR; when losetup works (as root) they are also
attached as loop devices, which is what efibootmgr needs for -c.

usage: boot_entry_changes_test.py --tool devpath --fail-write libfail_write.so [unittest args]
"""
import argparse
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import uuid
import zlib

TOOL = None
FAIL_WRITE = None
GUID = "8be4df61-93ca-11d2-aa0d-00e098032b8c"
EFIVARFS_ATTRIBUTES = b"\x07\x00\x00\x00"
EFIBOOTMGR = shutil.which("efibootmgr")

PART1_GUID = "0E6E2E9C-7D4A-4A5D-9A1B-3C2D1E0F4A5B"
PART2_GUID = "11111111-2222-3333-4444-555555555555"
MBR_SIGNATURE = 0x12345678
USB = "PciRoot(0x0)/Pci(0x1D,0x0)/USB(0x1,0x0)"


def run(*args, env=None, input=None):
    return subprocess.run([TOOL, *args], capture_output=True, env=env, input=input)


def gpt_image(path, sector=512, sectors=8192):
    """A GPT disk: partition 1 at 2048..4095, partition 2 at 4096..6143 (in sectors)."""
    image = bytearray(sectors * sector)
    struct.pack_into("<4B4BII", image, 446, 0, 0, 2, 0, 0xEE, 0xFF, 0xFF, 0xFF, 1, sectors - 1)
    image[510:512] = b"\x55\xaa"
    entries = bytearray(128 * 128)
    esp = uuid.UUID("C12A7328-F81F-11D2-BA4B-00A0C93EC93B").bytes_le
    for i, (first, last, guid) in enumerate([(2048, 4095, PART1_GUID),
                                             (4096, 6143, PART2_GUID)]):
        entries[i * 128:(i + 1) * 128] = (esp + uuid.UUID(guid).bytes_le +
                                          struct.pack("<QQQ", first, last, 0) + bytes(72))
    header = bytearray(struct.pack("<8sIIIIQQQQ16sQIII", b"EFI PART", 0x10000, 92, 0, 0, 1,
                                   sectors - 1, 34, sectors - 34, bytes(range(16)), 2, 128,
                                   128, zlib.crc32(entries)))
    struct.pack_into("<I", header, 16, zlib.crc32(header))
    image[sector:sector + 92] = header
    image[2 * sector:2 * sector + len(entries)] = entries
    with open(path, "wb") as f:
        f.write(image)


def mbr_image(path):
    """An MBR disk: partition 1 at 2048 (2048 sectors), partition 2 at 4096 (4000)."""
    image = bytearray(8192 * 512)
    struct.pack_into("<I", image, 440, MBR_SIGNATURE)
    struct.pack_into("<B3sB3sII", image, 446, 0x80, bytes(3), 0xEF, bytes(3), 2048, 2048)
    struct.pack_into("<B3sB3sII", image, 462, 0, bytes(3), 0x83, bytes(3), 4096, 4000)
    image[510:512] = b"\x55\xaa"
    with open(path, "wb") as f:
        f.write(image)


def attach(image):
    """A loop device for the image, or None when losetup does not work here."""
    if os.geteuid() != 0 or shutil.which("losetup") is None:
        return None
    result = subprocess.run(["losetup", "-f", "--show", image], capture_output=True)
    return result.stdout.decode().strip() if result.returncode == 0 else None


def files(directory):
    out = {}
    for name in sorted(os.listdir(directory)):
        with open(os.path.join(directory, name), "rb") as f:
            out[name] = f.read()
    return out


def write_variable(directory, name, data, attributes=EFIVARFS_ATTRIBUTES):
    with open(os.path.join(directory, f"{name}-{GUID}"), "wb") as f:
        f.write(attributes + data)


def numbers(*values):
    return struct.pack(f"<{len(values)}H", *values)


def option(description, path, attributes=1):
    out = run("make-load-option", "--attributes", str(attributes), "--description",
              description, path)
    assert out.returncode == 0, out
    return bytes.fromhex(out.stdout.decode().strip())


def make_fixture(directory):
    """Three boot entries in an order, BootNext and Timeout set, one driver."""
    os.mkdir(directory)
    disk = f"HD(1,GPT,{PART1_GUID},0x800,0x800)"
    write_variable(directory, "Boot0000", option("debian", disk + "/\\EFI\\debian\\shimx64.efi"))
    write_variable(directory, "Boot0001", option("usb", USB))
    write_variable(directory, "Boot0003", option("off", USB, attributes=0))
    # Numbers with digits at the edges of 0-9, A-F: entry numbers are hexadecimal.
    for number in ("0009", "000A", "000F"):
        write_variable(directory, "Boot" + number, option("n" + number, USB))
    write_variable(directory, "BootOrder", numbers(3, 0, 1))
    write_variable(directory, "BootNext", numbers(0))
    write_variable(directory, "Timeout", numbers(5))
    write_variable(directory, "Driver0000", option("driver", disk + "/\\d.efi"))
    write_variable(directory, "DriverOrder", numbers(0))


class Verbs(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.temp = tempfile.TemporaryDirectory(prefix="devpath_boot_entry_changes_")
        cls.fixture = os.path.join(cls.temp.name, "fixture")
        make_fixture(cls.fixture)
        cls.gpt = os.path.join(cls.temp.name, "gpt.img")
        cls.mbr = os.path.join(cls.temp.name, "mbr.img")
        gpt_image(cls.gpt)
        mbr_image(cls.mbr)
        cls.data = os.path.join(cls.temp.name, "data.bin")
        with open(cls.data, "wb") as f:
            f.write(b"\x00\x01binary\xff\n")
        cls.loops = {}
        for name, image in (("gpt", cls.gpt), ("mbr", cls.mbr)):
            device = attach(image)
            if device is not None:
                cls.loops[name] = device
        cls.count = 0

    @classmethod
    def tearDownClass(cls):
        for device in cls.loops.values():
            subprocess.run(["losetup", "-d", device])
        cls.temp.cleanup()

    def copy(self):
        Verbs.count += 1
        target = os.path.join(self.temp.name, f"copy{Verbs.count}")
        shutil.copytree(self.fixture, target)
        return target

    def ours(self, *args, start=None, input=None, result=None):
        directory = self.copy() if start is None else start
        done = run("boot-entries", *args, "--dir", directory, input=input)
        self.assertEqual(done.returncode, 0, (args, done))
        if result is not None:
            result.append(done)
        return directory

    def theirs(self, *requests, input=None, result=None):
        directory = self.copy()
        for request in requests:
            done = subprocess.run([EFIBOOTMGR, *request], capture_output=True, input=input,
                                  env={**os.environ, "EFIVARFS_PATH": directory + "/"})
            self.assertEqual(done.returncode, 0, (request, done))
            if result is not None:
                result.append(done)
        return directory

    def assertSameVariables(self, ours, theirs, context):
        before, mine, other = files(self.fixture), files(ours), files(theirs)
        self.assertEqual(sorted(mine), sorted(other), context)
        for name in mine:
            a, b = mine[name], other[name]
            if len(b) > len(a) and name in before:
                # efibootmgr's untruncated rewrite: the old file's tail stays.
                self.assertEqual(b[len(a):], before[name][len(a):len(b)], (context, name))
                b = b[:len(a)]
            self.assertEqual(a, b, (context, name))

    def test_verbs_write_the_bytes_efibootmgr_writes(self):
        if EFIBOOTMGR is None:
            self.skipTest("efibootmgr is not installed (cmake/install-deps.sh installs it)")
        cases = [
            (["remove", "0001"], [["-B", "-b", "0001"]]),
            (["remove", "0003"], [["-B", "-b", "0003"]]),
            (["--driver", "remove", "0000"], [["-r", "-B", "-b", "0000"]]),
            (["set", "0000", "--inactive"], [["-b", "0000", "-A"]]),
            (["set", "0003", "--active"], [["-b", "0003", "-a"]]),
            (["order", "0001,0000,0003"], [["-o", "0001,0000,0003"]]),
            (["order", "1,3"], [["-o", "0001,0003"]]),
            (["next", "0001"], [["-n", "0001"]]),
            (["next", "--clear"], [["-N"]]),
            (["timeout", "7"], [["-t", "7"]]),
            (["timeout", "65535"], [["-t", "65535"]]),
            (["timeout", "--clear"], [["-T"]]),
            (["timeout", "0000000005"], [["-t", "0000000005"]]),  # ten digits
            (["next", "000A"], [["-n", "000A"]]),
            (["next", "000f"], [["-n", "000F"]]),
            (["next", "9"], [["-n", "0009"]]),
            (["order", "000F,000a,0009"], [["-o", "000F,000A,0009"]]),
            (["order", "--clear"], [["-O"]]),  # BootNext names Boot0000, which exists
            (["--driver", "order", "0000"], [["-r", "-o", "0000"]]),
            (["--driver", "set", "0000", "--inactive"], [["-r", "-b", "0000", "-A"]]),
            # Already so: neither tool changes a byte (ours writes nothing at all).
            (["set", "0000", "--active"], [["-b", "0000", "-a"]]),
        ]
        for ours, theirs in cases:
            with self.subTest(ours=ours):
                self.assertSameVariables(self.ours(*ours), self.theirs(*theirs), ours)

    def test_add_from_a_loop_device_writes_the_bytes_efibootmgr_writes(self):
        if EFIBOOTMGR is None:
            self.skipTest("efibootmgr is not installed (cmake/install-deps.sh installs it)")
        if "gpt" not in self.loops:
            self.skipTest("losetup does not work here (needs root and loop devices)")
        gpt, mbr = self.loops["gpt"], self.loops["mbr"]
        shim = "/EFI/debian/shimx64.efi"
        cases = [
            (["add", "--label", "Debian", "--disk", gpt, "--part", "1", "--loader", shim],
             [["-c", "-L", "Debian", "-d", gpt, "-p", "1", "-l", shim]]),
            (["add", "--label", "Linux", "--disk", gpt, "--part", "2", "--loader",
              "\\EFI\\Linux\\vmlinuz.efi", "--optional-data-text", "root=/dev/sda2 quiet"],
             [["-c", "-L", "Linux", "-d", gpt, "-p", "2", "-l", "\\EFI\\Linux\\vmlinuz.efi",
               "-u", "root=/dev/sda2 quiet"]]),
            (["add", "--label", "MBR", "--disk", mbr, "--part", "2", "--loader", "\\m.efi"],
             [["-c", "-L", "MBR", "-d", mbr, "-p", "2", "-l", "\\m.efi"]]),
            (["add", "--label", "numbered", "--number", "0010", "--disk", gpt, "--part", "1",
              "--loader", shim],
             [["-c", "-b", "0010", "-L", "numbered", "-d", gpt, "-p", "1", "-l", shim]]),
            (["add", "--label", "off", "--inactive", "--disk", gpt, "--part", "1", "--loader",
              shim],
             [["-c", "-L", "off", "-d", gpt, "-p", "1", "-l", shim], ["-b", "0002", "-A"]]),
            (["add", "--driver", "--label", "drv", "--disk", gpt, "--part", "1", "--loader",
              "\\x.efi"],
             [["-r", "-c", "-L", "drv", "-d", gpt, "-p", "1", "-l", "\\x.efi"]]),
            (["add", "--sysprep", "--label", "sp", "--disk", gpt, "--part", "1", "--loader",
              "\\s.efi"],
             [["-y", "-c", "-L", "sp", "-d", gpt, "-p", "1", "-l", "\\s.efi"]]),
            (["add", "--no-order", "--label", "Debian", "--disk", gpt, "--part", "1", "--loader",
              shim],
             [["-C", "-L", "Debian", "-d", gpt, "-p", "1", "-l", shim]]),
            (["add", "--label", "data", "--disk", gpt, "--part", "1", "--loader", shim,
              "--optional-data-file", self.data],
             [["-c", "-L", "data", "-d", gpt, "-p", "1", "-l", shim, "-@", self.data]]),
        ]
        for ours, theirs in cases:
            with self.subTest(ours=ours):
                self.assertSameVariables(self.ours(*ours), self.theirs(*theirs), ours)
        # Optional data from standard input, and an exact duplicate of Boot0000: both tools
        # warn of it, naming the entry, and write it all the same.
        with open(self.data, "rb") as f:
            data = f.read()
        for extra, label in (([], "debian"), (["--optional-data-file", "-"], "stdin")):
            with self.subTest(label=label):
                mine, other = [], []
                ours = self.ours("add", "--label", label, "--disk", gpt, "--part", "1",
                                 "--loader", shim, *extra, input=data, result=mine)
                theirs = self.theirs(["-c", "-L", label, "-d", gpt, "-p", "1", "-l", shim,
                                      *(["-@", "-"] if extra else [])], input=data,
                                     result=other)
                self.assertSameVariables(ours, theirs, label)
                if label == "debian":
                    self.assertIn(b"Boot0000 has same label debian", other[0].stderr)
                    self.assertEqual(mine[0].stderr.decode().splitlines(), [
                        'devpath: warning: Boot0000 has the same label "debian" and the same '
                        'paths; adding another all the same'])
        # The image file itself gives the same bytes as its loop device.
        for name, image in (("gpt", self.gpt), ("mbr", self.mbr)):
            args = ["add", "--label", "x", "--part", "1", "--loader", shim]
            self.assertEqual(files(self.ours(*args, "--disk", image)),
                             files(self.ours(*args, "--disk", self.loops[name])), name)

    def test_add_from_an_image_file(self):
        shim = "\\EFI\\debian\\shimx64.efi"
        cases = [
            (self.gpt, "1", (), f"HD(1,GPT,{PART1_GUID},0x800,0x800)"),
            (self.gpt, "2", (), f"HD(2,GPT,{PART2_GUID},0x1000,0x800)"),
            (self.mbr, "2", (), "HD(2,MBR,0x12345678,0x1000,0xFA0)"),
        ]
        image4k = os.path.join(self.temp.name, "gpt4k.img")
        gpt_image(image4k, sector=4096)
        cases.append((image4k, "1", ("--sector-size", "4096"),
                      f"HD(1,GPT,{PART1_GUID},0x800,0x800)"))
        for image, part, extra, disk in cases:
            with self.subTest(image=image, part=part):
                from_disk = self.ours("add", "--label", "x", "--disk", image, "--part", part,
                                      *extra, "--loader", "/EFI/debian/shimx64.efi")
                from_text = self.ours("add", "--label", "x", disk + "/" + shim)
                self.assertEqual(files(from_disk), files(from_text))
                listing = run("boot-entries", "--dir", from_disk).stdout.decode()
                self.assertIn(f"Boot0002*\tx\t{disk}/{shim}\n", listing)
                self.assertIn("BootOrder: 0002,0003,0000,0001\n", listing)
        blank = os.path.join(self.temp.name, "blank.img")
        with open(blank, "wb") as f:
            f.write(bytes(4096))
        refused = [
            (self.gpt, "3", "GPT partition 3 is unused"),
            (self.mbr, "5", "no partition 5 in an MBR's 4 entries"),
            (blank, "1", "has no partition table"),
            (self.fixture + "/BootOrder-" + GUID, "1", "cannot read the partition table"),
        ]
        for image, part, reason in refused:
            directory = self.copy()
            result = run("boot-entries", "add", "--dir", directory, "--label", "x", "--disk",
                         image, "--part", part, "--loader", "\\x.efi")
            self.assertEqual(result.returncode, 1, reason)
            self.assertIn(reason, result.stderr.decode())
            self.assertEqual(files(directory), files(self.fixture))
        # A table whose CRC does not match is refused, not read.
        corrupt = os.path.join(self.temp.name, "corrupt.img")
        gpt_image(corrupt)
        with open(corrupt, "r+b") as f:
            f.seek(2 * 512 + 32)
            f.write(b"\x01")
        result = run("boot-entries", "add", "--dir", self.copy(), "--label", "x", "--disk",
                     corrupt, "--part", "1", "--loader", "\\x.efi")
        self.assertEqual(result.returncode, 1)
        self.assertIn("the GPT entries' CRC does not match", result.stderr.decode())

    def test_add_places_and_numbers_the_entry(self):
        directory = self.ours("add", "--label", "a", USB)
        directory = self.ours("add", "--label", "b", "--last", USB, start=directory)
        directory = self.ours("add", "--label", "c", "--number", "00a0", USB, "BBS(HD,x,0x0)",
                              "--optional-data-hex", "AB CD".replace(" ", ""), start=directory)
        result = run("boot-entries", "--dir", directory)
        self.assertEqual(result.returncode, 0)
        listing = result.stdout.decode().splitlines()
        self.assertIn("BootOrder: 00A0,0002,0003,0000,0001,0004", listing)
        self.assertIn(f"Boot0002*\ta\t{USB}", listing)
        self.assertIn(f"Boot0004*\tb\t{USB}", listing)
        self.assertIn(f"Boot00A0*\tc\t{USB}\tBBS(HD,x,0x0)\thex:ABCD", listing)
        # An order that already names the free number: it is named once, first.
        directory = self.copy()
        write_variable(directory, "BootOrder", numbers(3, 0, 1, 2))
        self.ours("add", "--label", "y", USB, start=directory)
        self.assertEqual(files(directory)[f"BootOrder-{GUID}"],
                         EFIVARFS_ATTRIBUTES + numbers(2, 3, 0, 1))

    def test_remove_takes_the_entry_out_of_the_order_and_boot_next(self):
        directory = self.ours("remove", "0000")
        after = files(directory)
        self.assertNotIn(f"Boot0000-{GUID}", after)
        self.assertNotIn(f"BootNext-{GUID}", after)
        self.assertEqual(after[f"BootOrder-{GUID}"], EFIVARFS_ATTRIBUTES + numbers(3, 1))
        # The last entry of an order: the order goes too.
        directory = self.ours("--driver", "remove", "0000")
        self.assertNotIn(f"DriverOrder-{GUID}", files(directory))

    def test_refusals_change_nothing(self):
        cases = [
            (["order", "0000,0001,0000"], 1, "Boot0000 is named twice"),
            (["order", "0000,0002"], 1, "Boot0002 does not exist"),
            (["remove", "0002"], 1, "Boot0002 does not exist"),
            (["next", "0002"], 1, "Boot0002 does not exist"),
            (["set", "0002", "--active"], 1, "Boot0002 does not exist"),
            (["add", "--label", "x", "--number", "0001", USB], 1, "Boot0001 already exists"),
            (["add", "--label", "x", "Pci(0x0,0x0)/Nope(1)"], 1, 'unknown keyword "Nope(1)"'),
            (["timeout", "65536"], 2, "timeout takes seconds from 0 to 65535"),
            (["timeout", "-1"], 2, "timeout takes seconds"),
            (["order", "0000,xyz"], 2, "order takes entry numbers"),
            (["remove", "10000"], 2, "up to 4 hexadecimal digits"),
            (["set", "0000"], 2, "needs --active or --inactive"),
            (["--driver", "next", "0000"], 2, "applies to Boot entries only"),
            (["add", USB], 2, "needs --label"),
            (["add", "--label", "x", "--disk", "d", "--part", "1"], 2, "go together"),
            (["add", "--label", "x", "--disk", "d", "--part", "0", "--loader", "x"], 2,
             "--part takes a partition number"),
            (["next", "0000", "--clear"], 2, "--clear and a value together"),
            (["frobnicate"], 2, 'unknown boot-entries verb "frobnicate"'),
            (["--dry-run"], 2, "need a boot-entries verb"),
            # Each refusal of the request is a usage error, never an abort of the tool.
            (["remove", "0000", "--clear"], 2, "--clear is for boot-entries order, next and "
             "timeout"),
            (["set", "0000", "--clear"], 2, "--clear is for"),
            (["add", "--clear", "--label", "x", USB], 2, "--clear is for"),
            (["remove", "0000", "--label", "x"], 2, "are for boot-entries add"),
            (["remove", "0000", "--no-order"], 2, "are for boot-entries add"),
            (["order", "0000", "--strict"], 2, "are for boot-entries add"),
            (["remove", "0000", "--active"], 2, "--active is for boot-entries set"),
            (["remove", "0000", "--inactive"], 2, "--active is for boot-entries set"),
            (["add", "--active", "--label", "x", USB], 2, "--active is for boot-entries set"),
            (["add", "--label", "x", "--optional-data-text", "a", "--optional-data-hex", "00",
              USB], 2, "only one of --optional-data-text, --optional-data-hex and "
             "--optional-data-file"),
            (["add", "--label", "x", "--optional-data-file", "-", "--optional-data-hex", "00",
              USB], 2, "only one of"),
            (["add", "--label", "x", "--number", "xyz", USB], 2,
             '--number takes up to 4 hexadecimal digits: "xyz"'),
            (["add", "--label", "x", "--disk", "d", "--part", "1", "--loader", "x", USB], 2,
             "--disk and a device path text together"),
            (["add", "--label", "x", "--disk", "d", "--part", "1", "--loader", "x",
              "--sector-size", "1000"], 2, "--sector-size takes a power of two from 512 to "
             '65536: "1000"'),
            (["add", "--label", "x", "--sector-size", "512", USB], 2,
             "--sector-size goes with --disk"),
            (["add", "--label", "x"], 2, "boot-entries add needs --disk, --part and --loader, "
             "or a device path text"),
            (["add", "--label", "x", "--no-order", "--last", USB], 2,
             "--no-order and --last together"),
            # The operand count, each verb's own words.
            (["remove"], 2, "boot-entries remove takes one entry number\n"),
            (["set", "--active"], 2, "boot-entries set takes one entry number\n"),
            (["order"], 2, "boot-entries order takes one list HHHH,HHHH,..., or --clear\n"),
            (["next"], 2, "boot-entries next takes one entry number, or --clear\n"),
            (["timeout", "1", "2"], 2, "boot-entries timeout takes one number of seconds, or "
             "--clear\n"),
            (["--driver", "timeout", "5"], 2, "boot-entries timeout applies to Boot entries "
             "only"),
            # Decimal operands: digits only, at most ten of them.
            (["timeout", "1a"], 2, 'timeout takes seconds from 0 to 65535: "1a"'),
            (["timeout", "00000000005"], 2, "timeout takes seconds"),
            (["timeout", "000000000005"], 2, "timeout takes seconds"),
            (["timeout", ""], 2, "timeout takes seconds"),
            (["next", "000G"], 2, "an entry number is up to 4 hexadecimal digits"),
            # Path parameters that do not fit their fields, under --strict.
            (["add", "--strict", "--label", "x", "PciRoot(0x0)/Pci(1F,2)"], 1,
             'Pci: "1F" is not a number with 0x; read as 0x1 at character 17'),
            (["add", "--strict", "--label", "x", USB, "Pci(0x0,0x100)"], 1,
             'path 2: Pci: "0x100" is wider than 8 bits'),
            (["add", "--label", "x", "--optional-data-file", "/nonexistent", USB], 1,
             'optional data: cannot read "/nonexistent"'),
            (["add", "--label", "a\udcffb", USB], 1, "description: malformed UTF-8 at character 1"),
            (["add", "--label", "x", "--optional-data-hex", "ABC", USB], 1,
             "optional data: odd number of hexadecimal digits"),
            (["add", "--label", "x", "--disk", self.gpt, "--part", "1", "--loader",
              "\\" + "x" * 32764], 1, "loader path too long for one node"),
        ]
        for args, status, reason in cases:
            with self.subTest(args=args):
                directory = self.copy()
                result = run("boot-entries", *args, "--dir", directory)
                self.assertEqual(result.returncode, status, result)
                self.assertIn(reason, result.stderr.decode())
                self.assertEqual(files(directory), files(self.fixture))
        # Variables the verb cannot use: refused before anything is written.
        short = EFIVARFS_ATTRIBUTES + b"\x00\x00\x01"
        broken = [
            ("BootOrder", short, ["add", "--label", "x", USB],
             "BootOrder: 3 bytes of data, not a list of 2-byte numbers"),
            ("BootOrder", None, ["add", "--label", "x", USB], "BootOrder: not a readable file"),
            ("BootOrder", short, ["remove", "0001"], "BootOrder: 3 bytes of data"),
            ("Boot0001", None, ["set", "0001", "--inactive"], "Boot0001: not a readable file"),
            ("BootNext", EFIVARFS_ATTRIBUTES + numbers(0x0002), ["order", "--clear"],
             "BootNext names Boot0002, which does not exist; BootOrder is kept, so that the "
             "firmware has an entry to boot"),
            ("BootNext", EFIVARFS_ATTRIBUTES + b"\x00", ["order", "--clear"],
             "BootNext cannot be read; BootOrder is kept"),
        ]
        for name, content, args, reason in broken:
            with self.subTest(name=name, args=args):
                directory = self.copy()
                path = os.path.join(directory, f"{name}-{GUID}")
                os.remove(path)
                if content is None:
                    os.mkdir(path)
                else:
                    with open(path, "wb") as f:
                        f.write(content)
                result = run("boot-entries", *args, "--dir", directory)
                self.assertEqual(result.returncode, 1, result)
                self.assertIn(reason, result.stderr.decode())
                if content is not None:
                    with open(path, "rb") as f:
                        self.assertEqual(f.read(), content)
                self.assertEqual(sorted(os.listdir(directory)), sorted(os.listdir(self.fixture)))
        # An entry that does not decode is not rewritten by set.
        directory = self.copy()
        write_variable(directory, "Boot0001", b"\x01\x00")
        result = run("boot-entries", "set", "0001", "--inactive", "--dir", directory)
        self.assertEqual(result.returncode, 1)
        self.assertIn("does not decode", result.stderr.decode())

    def test_dry_run_prints_each_change_and_writes_nothing(self):
        directory = self.copy()
        result = run("boot-entries", "remove", "0000", "--dry-run", "--dir", directory)
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stdout.decode().splitlines(), [
            "would write BootOrder: 0003,0001",
            f"would write BootOrder-{GUID} attributes 0x00000007 data 03000100",
            f"would delete BootNext-{GUID}",
            f"would delete Boot0000-{GUID}",
        ])
        # Each variable in words (an entry's attributes, label, paths and optional data),
        # then its bytes.
        cases = [
            (["add", "--label", "a", USB], [
                f'would write Boot0002, attributes 0x00000001 (active), label "a", path {USB}, '
                "no optional data",
                f"would write Boot0002-{GUID} attributes 0x00000007 data "
                + option("a", USB).hex().upper(),
                "would write BootOrder: 0002,0003,0000,0001",
                f"would write BootOrder-{GUID} attributes 0x00000007 data 0200030000000100"]),
            (["add", "--inactive", "--no-order", "--label", "t\tb", USB, "Pci(0x0,0x0)",
              "--optional-data-text", "quiet"], [
                'would write Boot0002, attributes 0x00000000 (inactive), label "t\\x09b", '
                f"path {USB}, path Pci(0x0,0x0), optional data \"quiet\"",
                f"would write Boot0002-{GUID} attributes 0x00000007 data 00000000"]),
            (["add", "--label", "h", "--number", "0abc", "--last", USB, "--optional-data-hex",
              "ABCD"], [
                f'would write Boot0ABC, attributes 0x00000001 (active), label "h", path {USB}, '
                "optional data hex:ABCD",
                f"would write Boot0ABC-{GUID} attributes 0x00000007 data 01000000",
                "would write BootOrder: 0003,0000,0001,0ABC",
                f"would write BootOrder-{GUID} attributes 0x00000007 data 030000000100BC0A"]),
            (["set", "0003", "--active"], [
                f'would write Boot0003, attributes 0x00000001 (active), label "off", path {USB}, '
                "no optional data",
                f"would write Boot0003-{GUID} attributes 0x00000007 data 01000000"]),
            (["next", "000A"], ["would write BootNext: Boot000A",
                                f"would write BootNext-{GUID} attributes 0x00000007 data 0A00"]),
            (["timeout", "300"], ["would write Timeout: 300 seconds",
                                  f"would write Timeout-{GUID} attributes 0x00000007 data 2C01"]),
            (["--driver", "order", "0000"], [
                "would write DriverOrder: 0000",
                f"would write DriverOrder-{GUID} attributes 0x00000007 data 0000"]),
            (["order", "--clear"], [f"would delete BootOrder-{GUID}"]),
        ]
        for args, expected in cases:
            with self.subTest(args=args):
                result = run("boot-entries", *args, "--dry-run", "--dir", directory)
                self.assertEqual(result.returncode, 0, result)
                out = result.stdout.decode().splitlines()
                self.assertEqual(len(out), len(expected), out)
                for line, start in zip(out, expected):
                    # The bytes of an entry are checked by their start: the words say the rest.
                    self.assertTrue(line.startswith(start), (line, start))
        self.assertEqual(files(directory), files(self.fixture))

    def test_success_says_what_changed(self):
        cases = [
            (["remove", "0000"], ["wrote BootOrder", "deleted BootNext", "deleted Boot0000"]),
            (["add", "--label", "a", USB], ["wrote Boot0002", "wrote BootOrder"]),
            (["add", "--no-order", "--label", "a", USB], ["wrote Boot0002"]),
            (["set", "0000", "--inactive"], ["wrote Boot0000"]),
            (["order", "0001,0000"], ["wrote BootOrder"]),
            (["order", "--clear"], ["deleted BootOrder"]),
            (["--driver", "order", "--clear"], ["deleted DriverOrder"]),
            (["--sysprep", "order", "--clear"], ["SysPrepOrder is not set; nothing changed"]),
            (["next", "0001"], ["wrote BootNext"]),
            (["next", "--clear"], ["deleted BootNext"]),
            (["timeout", "7"], ["wrote Timeout"]),
            (["timeout", "--clear"], ["deleted Timeout"]),
            # Already so: nothing is written at all, and the tool says so.
            (["set", "0000", "--active"], ["Boot0000 is already active; nothing changed"]),
            (["set", "0003", "--inactive"], ["Boot0003 is already inactive; nothing changed"]),
        ]
        for args, expected in cases:
            with self.subTest(args=args):
                directory = self.copy()
                before = {n: os.stat(os.path.join(directory, n)) for n in os.listdir(directory)}
                result = run("boot-entries", *args, "--dir", directory)
                self.assertEqual((result.returncode, result.stdout.decode().splitlines()),
                                 (0, expected), result)
                if "nothing changed" in expected[0]:
                    for name, stat in before.items():
                        now = os.stat(os.path.join(directory, name))
                        self.assertEqual((now.st_ino, now.st_mtime_ns),
                                         (stat.st_ino, stat.st_mtime_ns), name)
        # Clearing what is not set, twice.
        directory = self.ours("timeout", "--clear")
        result = run("boot-entries", "timeout", "--clear", "--dir", directory)
        self.assertEqual((result.returncode, result.stdout.decode().splitlines()),
                         (0, ["Timeout is not set; nothing changed"]))

    def test_accepted_option_forms(self):
        # Options that a verb takes, each form of value, --option=value.
        cases = [
            (["add", "--label", "x", "--disk", self.gpt, "--part", "1", "--sector-size", "512",
              "--loader", "\\x.efi"], "Boot0002", f"HD(1,GPT,{PART1_GUID},0x800,0x800)/\\x.efi"),
            (["add", "--label=x", "--number=0ABC", "--optional-data-hex=AB", USB], "Boot0ABC",
             USB + "\thex:AB"),
            (["add", "--label", "x", "--disk", self.gpt, "--part", "1", "--loader",
              "\\EFI\\caf\u00e9\u4e2d.efi"], "Boot0002",
             f"HD(1,GPT,{PART1_GUID},0x800,0x800)/\\EFI\\caf\u00e9\u4e2d.efi"),
        ]
        for args, name, shown in cases:
            with self.subTest(args=args):
                directory = self.copy()
                result = run("boot-entries", *args, "--dir=" + directory)
                self.assertEqual(result.returncode, 0, result)
                listing = run("boot-entries", f"--dir={directory}").stdout.decode()
                self.assertIn(f"{name}*\tx\t{shown}\n", listing)
        # The partition number up to ten digits: read, and found absent.
        result = run("boot-entries", "add", "--label", "x", "--disk", self.gpt, "--part",
                     "4294967295", "--loader", "\\x.efi", "--dir", self.copy())
        self.assertEqual(result.returncode, 1, result)
        self.assertIn(b"4294967295", result.stderr)
        # The attached form counts as the option given: twice is refused, a switch takes none.
        for args, reason in ((["--dir=a", "--dir", "b"], b"--dir given twice"),
                             (["--clear=yes"], b"--clear takes no value")):
            result = run("boot-entries", "next", *args)
            self.assertEqual((result.returncode, result.stderr.splitlines()[0]),
                             (2, b"devpath: " + reason))

    def test_add_warns_as_parse_does_and_of_the_same_entry(self):
        directory = self.copy()
        path = "PciRoot(0x0)/Pci(1F,2)"
        parsed = subprocess.run([TOOL, "parse", path], capture_output=True)
        result = run("boot-entries", "add", "--label", "x", path, "--dir", directory)
        self.assertEqual(result.returncode, 0, result)
        self.assertEqual(result.stderr, parsed.stderr)
        self.assertEqual(result.stderr.decode(), 'devpath: warning: character 17: Pci: "1F" is not '
                         "a number with 0x; read as 0x1\n")
        # The entry holds the firmware's reading, as parse gives it.
        entry = files(directory)[f"Boot0002-{GUID}"]
        self.assertIn(bytes.fromhex(parsed.stdout.decode().strip()), entry)
        # Added again: the same warning, and the first entry named; a third names both.
        result = run("boot-entries", "add", "--label", "x", path, "--dir", directory)
        self.assertEqual(result.stderr.decode().splitlines()[1:], [
            'devpath: warning: Boot0002 has the same label "x" and the same paths; adding '
            "another all the same"])
        result = run("boot-entries", "add", "--label", "x", path, "--dir", directory)
        self.assertEqual([l.split()[2] for l in result.stderr.decode().splitlines()[1:]],
                         ["Boot0002", "Boot0004"])
        # Another label, other paths, or another kind: no warning.
        for args in (["--label", "y", path], ["--label", "x", path, USB],
                     ["--driver", "--label", "x", path]):
            result = run("boot-entries", "add", *args, "--dir", directory)
            self.assertEqual(result.returncode, 0, result)
            self.assertNotIn(b"same label", result.stderr, args)

    def test_entry_numbers_run_out(self):
        directory = self.copy()
        # Hard links to two entries (a file takes at most 65000 links on ext4).
        entries = [os.path.join(directory, f"Boot000{n}-{GUID}") for n in (0, 1)]
        for number in range(2, 0xFFFF):
            name = os.path.join(directory, f"Boot{number:04X}-{GUID}")
            if not os.path.exists(name):
                os.link(entries[number % 2], name)
        entry = entries[0]
        result = run("boot-entries", "add", "--dry-run", "--no-order", "--label", "new", USB,
                     "--dir", directory)
        self.assertEqual(result.returncode, 0, result)
        self.assertTrue(result.stdout.startswith(b"would write BootFFFF, "), result.stdout[:80])
        os.link(entry, os.path.join(directory, f"BootFFFF-{GUID}"))
        result = run("boot-entries", "add", "--no-order", "--label", "new", USB, "--dir",
                     directory)
        self.assertEqual(result.returncode, 1, result)
        self.assertIn(b"no free entry number", result.stderr)
        shutil.rmtree(directory)

    def interrupted(self, plan, *args):
        directory = self.copy()
        env = {**os.environ, "LD_PRELOAD": FAIL_WRITE, "DEVPATH_TEST_FAIL": plan}
        result = run("boot-entries", *args, "--dir", directory, env=env)
        self.assertEqual(result.returncode, 1, result)
        listing = run("boot-entries", "--dir", directory)
        self.assertEqual(listing.returncode, 0, listing)
        return directory, result.stderr.decode().splitlines(), listing.stdout.decode()

    def test_an_interrupted_add_or_remove_leaves_a_consistent_directory(self):
        # add: the entry is written, then writing the order fails.
        directory, message, listing = self.interrupted("renameat:2", "add", "--label", "new",
                                                       USB)
        self.assertEqual(message, [
            "devpath: cannot write BootOrder: Input/output error",
            "devpath: changed: wrote Boot0002",
            "devpath: not changed: BootOrder",
        ])
        self.assertIn("BootOrder: 0003,0000,0001\n", listing)
        self.assertIn(f"Boot0002*\tnew\t{USB}\n", listing)  # listed after the ordered ones
        self.assertEqual(sorted(os.listdir(directory)),
                         sorted(os.listdir(self.fixture) + [f"Boot0002-{GUID}"]))
        # remove: the order and BootNext no longer name the entry, then deleting it fails.
        directory, message, listing = self.interrupted("unlinkat:2", "remove", "0000")
        self.assertEqual(message, [
            "devpath: cannot delete Boot0000: Input/output error",
            "devpath: changed: wrote BootOrder, deleted BootNext",
            "devpath: not changed: Boot0000",
        ])
        self.assertIn("BootOrder: 0003,0001\n", listing)
        self.assertNotIn("BootNext", listing)
        self.assertIn("Boot0001*\tusb\t" + USB + "\nBoot0000*\tdebian\t", listing)
        # The first write fails: nothing changed, and the temporary file is gone.
        directory, message, _ = self.interrupted("renameat:1", "add", "--label", "new", USB)
        self.assertEqual(message[1:], ["devpath: changed: nothing",
                                       "devpath: not changed: Boot0002, BootOrder"])
        self.assertEqual(files(directory), files(self.fixture))

    def test_a_failed_write_or_delete_is_reported(self):
        cases = [
            ("unlinkat:1", ["next", "--clear"], "cannot delete BootNext"),
            ("unlinkat:1", ["timeout", "--clear"], "cannot delete Timeout"),
            ("unlinkat:1", ["order", "--clear"], "cannot delete BootOrder"),
            ("renameat:1", ["remove", "0001"], "cannot write BootOrder"),
            ("renameat:1", ["set", "0000", "--inactive"], "cannot write Boot0000"),
            ("renameat:1", ["order", "0001,0000"], "cannot write BootOrder"),
            ("renameat:1", ["next", "0001"], "cannot write BootNext"),
            ("renameat:1", ["timeout", "7"], "cannot write Timeout"),
        ]
        for plan, args, reason in cases:
            with self.subTest(args=args):
                directory, message, _ = self.interrupted(plan, *args)
                self.assertEqual(message[0], f"devpath: {reason}: Input/output error")
                self.assertEqual(files(directory), files(self.fixture))
        # The order is written, then deleting BootNext fails: what changed is said.
        directory, message, listing = self.interrupted("unlinkat:1", "remove", "0000")
        self.assertEqual(message[:2], ["devpath: cannot delete BootNext: Input/output error",
                                       "devpath: changed: wrote BootOrder"])
        self.assertIn("BootOrder: 0003,0001\n", listing)

    def test_immutable_attribute_is_cleared_only_on_the_changed_file(self):
        directory = self.copy()
        names = [f"{n}-{GUID}" for n in ("Boot0000", "Boot0001", "BootOrder", "Timeout")]
        paths = [os.path.join(directory, n) for n in names]
        probe = subprocess.run(["chattr", "+i", paths[0]], capture_output=True)
        if probe.returncode != 0:
            self.skipTest("this filesystem takes no chattr +i: " + probe.stderr.decode())
        try:
            subprocess.run(["chattr", "+i", *paths[1:]], check=True)
            result = run("boot-entries", "set", "0001", "--inactive", "--dir", directory)
            self.assertEqual(result.returncode, 0, result)
            result = run("boot-entries", "remove", "0000", "--dir", directory)
            self.assertEqual(result.returncode, 0, result)
            after = files(directory)
            self.assertNotIn(names[0], after)
            self.assertEqual(after[names[1]], EFIVARFS_ATTRIBUTES + option("usb", USB, 0))
            self.assertEqual(after[names[2]], EFIVARFS_ATTRIBUTES + numbers(3, 1))
            for path in paths[1:]:  # changed or not, each remaining file is immutable again
                flags = subprocess.run(["lsattr", "-d", path], capture_output=True,
                                       check=True).stdout.decode().split()[0]
                self.assertIn("i", flags, path)
        finally:
            subprocess.run(["chattr", "-i", *[p for p in paths if os.path.exists(p)]])

    def test_missing_directory_is_one_line(self):
        missing = os.path.join(self.temp.name, "absent")
        result = run("boot-entries", "remove", "0000", "--dir", missing)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr.decode().splitlines(),
                         [f'devpath: cannot open directory "{missing}": No such file or directory'])

    def assertRefused(self, directory, cause, user=()):
        """remove 0000 and its dry run, where no write is taken: the cause, what was and was
        not changed; the dry run says it would fail; both exit 1 and change nothing."""
        before = files(directory)
        result = subprocess.run([*user, TOOL, "boot-entries", "remove", "0000", "--dir", directory],
                                capture_output=True)
        self.assertEqual(result.returncode, 1, result)
        refusal = f'devpath: cannot change variables in "{directory}": {cause}'
        self.assertEqual(result.stderr.decode().splitlines(), [
            refusal, "devpath: changed: nothing",
            "devpath: not changed: BootOrder, BootNext, Boot0000"])
        result = subprocess.run([*user, TOOL, "boot-entries", "remove", "0000", "--dry-run",
                                 "--dir", directory], capture_output=True)
        self.assertEqual(result.returncode, 1, result)
        self.assertEqual(result.stdout, b"")
        self.assertEqual(result.stderr.decode().splitlines(),
                         [refusal.replace("devpath: ", "devpath: would fail: ", 1)])
        self.assertEqual(files(directory), before)

    def test_no_permission_refuses_every_write_and_says_so(self):
        if os.geteuid() != 0 or shutil.which("setpriv") is None:
            self.skipTest("needs root and setpriv to run as another user")
        directory = self.copy()
        os.chmod(self.temp.name, 0o755)
        self.assertRefused(directory, "Permission denied (run as root)",
                           ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"])
        self.assertEqual(files(directory), files(self.fixture))

    def test_read_only_mount_refuses_every_write_and_says_so(self):
        mount = os.path.join(self.temp.name, "read-only")
        os.mkdir(mount)
        if os.geteuid() != 0 or subprocess.run(["mount", "-t", "tmpfs", "none", mount],
                                               capture_output=True).returncode != 0:
            self.skipTest("needs root and a tmpfs mount")
        try:
            directory = os.path.join(mount, "vars")
            shutil.copytree(self.fixture, directory)
            subprocess.run(["mount", "-o", "remount,ro", mount], check=True)
            self.assertRefused(directory, "Read-only file system")
            self.assertEqual(files(directory), files(self.fixture))
        finally:
            subprocess.run(["umount", mount])

    def test_the_machines_directory_without_efivarfs_is_a_usage_error(self):
        default = "/sys/firmware/efi/efivars"
        with open("/proc/self/mounts") as mounts:
            if any(line.split()[1:3] == [default, "efivarfs"] for line in mounts):
                self.skipTest("this machine has its efivarfs mounted")
        message = (f"no efivarfs at {default} (not booted with UEFI, or not mounted: "
                   f"mount -t efivarfs none {default})")
        for args in (["remove", "0000"], ["remove", "0000", "--dry-run"],
                     ["add", "--label", "x", USB], ["timeout", "--clear"],
                     ["order", "0000"], ["next", "0000"], ["set", "0000", "--active"]):
            with self.subTest(args=args):
                result = run("boot-entries", *args)
                self.assertEqual(result.returncode, 2, result)
                self.assertEqual(result.stdout, b"")
                self.assertEqual(result.stderr.decode().splitlines(), [f"devpath: {message}"])
        result = run("boot-entries")
        self.assertEqual((result.returncode, result.stdout), (2, b""), result)
        self.assertEqual(result.stderr.decode().splitlines(), [f"devpath: error: {message}"])
        result = run("boot-entries", "--json")
        self.assertEqual(result.returncode, 2, result)
        self.assertEqual(json.loads(result.stdout), {"error": message})
        # The same directory named with --dir is still the machine's.
        result = run("boot-entries", "--dir", default)
        self.assertEqual(result.returncode, 2, result)

if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    parser.add_argument("--fail-write", required=True)
    known, rest = parser.parse_known_args()
    TOOL = known.tool
    FAIL_WRITE = known.fail_write
    unittest.main(argv=[sys.argv[0], *rest])
