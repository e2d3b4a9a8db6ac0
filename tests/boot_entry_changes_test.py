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
import fcntl
import json
import os
import random
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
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


def gpt_image(path, sector=512, sectors=8192, parts=None, count=128, entry_size=128,
              header_size=92, signature=b"EFI PART", revision=0x10000, usable=None,
              entries_lba=2, mbr_slot=0):
    """A GPT disk: by default partition 1 at 2048..4095, partition 2 at 4096..6143 (in
    sectors); parts gives (first, last, unique GUID[, type GUID]) instead."""
    image = bytearray(sectors * sector)
    struct.pack_into("<4B4BII", image, 446 + 16 * mbr_slot, 0, 0, 2, 0, 0xEE, 0xFF, 0xFF, 0xFF,
                     1, sectors - 1)
    image[510:512] = b"\x55\xaa"
    entries = bytearray(count * entry_size)
    esp = uuid.UUID("C12A7328-F81F-11D2-BA4B-00A0C93EC93B").bytes_le
    if parts is None:
        parts = [(2048, 4095, PART1_GUID), (4096, 6143, PART2_GUID)]
    for i, (first, last, guid, *kind) in enumerate(parts):
        kind = uuid.UUID(kind[0]).bytes_le if kind else esp
        entries[i * entry_size:i * entry_size + 128] = (
            kind + uuid.UUID(guid).bytes_le + struct.pack("<QQQ", first, last, 0) + bytes(72))
    first_usable, last_usable = usable or (34, sectors - 34)
    header = bytearray(struct.pack("<8sIIIIQQQQ16sQIII", signature, revision, header_size, 0,
                                   0, 1, sectors - 1, first_usable, last_usable,
                                   bytes(range(16)), entries_lba, count, entry_size,
                                   zlib.crc32(entries)))
    header += bytes(header_size - len(header)) if header_size > len(header) else b""
    struct.pack_into("<I", header, 16, zlib.crc32(header[:header_size]))
    image[sector:sector + len(header)] = header
    # A table the header places outside the disk, or over the header, is kept at LBA 2.
    inside = 2 <= entries_lba and entries_lba * sector + len(entries) <= len(image)
    at = (entries_lba if inside else 2) * sector
    image[at:at + len(entries)] = entries
    with open(path, "wb") as f:
        f.write(image)


def mbr_image(path, parts=None, size=8192 * 512, boot_signature=b"\x55\xaa"):
    """An MBR disk: by default partition 1 at 2048 (2048 sectors), partition 2 at 4096
    (4000); parts gives (slot, type, start, size) instead."""
    image = bytearray(size)
    struct.pack_into("<I", image, 440, MBR_SIGNATURE)
    for slot, kind, start, count in parts or [(0, 0xEF, 2048, 2048), (1, 0x83, 4096, 4000)]:
        struct.pack_into("<B3sB3sII", image, 446 + 16 * slot, 0x80 if slot == 0 else 0,
                         bytes(3), kind, bytes(3), start, count)
    image[510:512] = boot_signature
    with open(path, "wb") as f:
        f.write(image)


def attach(image, sector=512):
    """A loop device for the image, or None when losetup does not work here."""
    if os.geteuid() != 0 or shutil.which("losetup") is None:
        return None
    result = subprocess.run(["losetup", "-f", "--show", "--sector-size", str(sector), image],
                            capture_output=True)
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


def copy_fixture(owner):
    """A fresh copy of the fixture directory of a test class (its temp, fixture, count)."""
    owner.count += 1
    target = os.path.join(owner.temp.name, f"copy{owner.count}")
    shutil.copytree(owner.fixture, target)
    return target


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
        cls.gpt4k = os.path.join(cls.temp.name, "gpt4k-loop.img")
        gpt_image(cls.gpt4k, sector=4096)
        cls.data = os.path.join(cls.temp.name, "data.bin")
        with open(cls.data, "wb") as f:
            f.write(b"\x00\x01binary\xff\n")
        cls.loops = {}
        for name, image, sector in (("gpt", cls.gpt, 512), ("mbr", cls.mbr, 512),
                                    ("gpt4k", cls.gpt4k, 4096)):
            device = attach(image, sector)
            if device is not None:
                cls.loops[name] = device
        cls.count = 0

    @classmethod
    def tearDownClass(cls):
        for device in cls.loops.values():
            subprocess.run(["losetup", "-d", device])
        cls.temp.cleanup()

    def copy(self):
        return copy_fixture(type(self))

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
        # A loader path not from the partition's root is written, with a warning.
        for loader, warning in [("EFI\\x.efi", ['devpath: warning: the loader path '
                                                  '"EFI\\x.efi" does not start with \\ or /']),
                                ("/EFI/x.efi", []), ("\\EFI\\x.efi", [])]:
            directory, result = self.add_from_disk(self.gpt, "1", loader=loader)
            self.assertEqual(result.returncode, 0, result)
            self.assertEqual(result.stderr.decode().splitlines(), warning)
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

    def image(self, name, build, **options):
        path = os.path.join(self.temp.name, name)
        build(path, **options)
        return path

    def add_from_disk(self, image, part, *extra, loader="\\x.efi"):
        directory = self.copy()
        result = run("boot-entries", "add", "--dir", directory, "--label", "x", "--disk", image,
                     "--part", part, *extra, "--loader", loader)
        return directory, result

    def test_partition_tables_at_their_limits_give_the_entry(self):
        one = "22222222-3333-4444-5555-666666666666"
        first_byte = "01000000-0000-0000-0000-000000000000"
        last_byte = "00000000-0000-0000-0000-000000000001"
        gpt_cases = [  # image options, part, the HD node expected
            ({"count": 1024, "usable": (258, 8158)}, "1",
             f"HD(1,GPT,{PART1_GUID},0x800,0x800)"),
            ({"count": 4, "entry_size": 4096, "usable": (34, 8158)}, "2",
             f"HD(2,GPT,{PART2_GUID},0x1000,0x800)"),
            ({"header_size": 512}, "1", f"HD(1,GPT,{PART1_GUID},0x800,0x800)"),
            ({"revision": 0x10001}, "1", f"HD(1,GPT,{PART1_GUID},0x800,0x800)"),
            ({"count": 2}, "2", f"HD(2,GPT,{PART2_GUID},0x1000,0x800)"),
            ({"parts": [(34, 34, one)]}, "1", f"HD(1,GPT,{one},0x22,0x1)"),
            ({"parts": [(8158, 8158, one)]}, "1", f"HD(1,GPT,{one},0x1FDE,0x1)"),
            ({"parts": [(2048, 4095, one, first_byte)]}, "1", f"HD(1,GPT,{one},0x800,0x800)"),
            ({"parts": [(2048, 4095, one, last_byte)]}, "1", f"HD(1,GPT,{one},0x800,0x800)"),
            ({"mbr_slot": 3}, "1", f"HD(1,GPT,{PART1_GUID},0x800,0x800)"),
        ]
        cases = [(self.image(f"limit{i}.img", gpt_image, **options), part, node)
                 for i, (options, part, node) in enumerate(gpt_cases)]
        cases += [
            (self.image("mbr4.img", mbr_image, parts=[(3, 0x0C, 100, 8092)]), "4",
             "HD(4,MBR,0x12345678,0x64,0x1F9C)"),
            (self.image("mbr1.img", mbr_image, parts=[(0, 0x01, 1, 8191)]), "1",
             "HD(1,MBR,0x12345678,0x1,0x1FFF)"),
        ]
        for image, part, node in cases:
            with self.subTest(image=image, node=node):
                directory, result = self.add_from_disk(image, part)
                self.assertEqual(result.returncode, 0, result)
                listing = run("boot-entries", "--dir", directory).stdout.decode()
                self.assertIn(f"Boot0002*\tx\t{node}/\\x.efi\n", listing)

    def test_mutated_gpts_give_only_partitions_inside_the_disk(self):
        # Header and entry fields set to edge values, both CRCs right: whatever the tool
        # accepts lies inside the image, past the GPT, inside the usable sectors.
        rng = random.Random(28)
        edges = [0, 1, 2, 33, 34, 2047, 2048, 8158, 8159, 8191, 8192, 2**31, 2**32 - 1,
                 2**63, 2**64 - 1]
        accepted = 0
        for round_ in range(80):
            # A good table's first, last, usable first and last, and entry table LBA, each
            # changed to an edge value a third of the time.
            fields = [v if rng.random() > 0.3 else rng.choice(edges)
                      for v in (2048, 4095, 34, 8158, 2)]
            guid = PART1_GUID if rng.random() > 0.1 else "00000000-0000-0000-0000-000000000000"
            usable = (fields[2], fields[3])
            image = self.image(f"mutated{round_}.img", gpt_image,
                               parts=[(fields[0], fields[1], guid)], usable=usable,
                               entries_lba=fields[4])
            result = run("boot-entries", "add", "--dry-run", "--dir", self.fixture, "--label",
                         "x", "--disk", image, "--part", "1", "--loader", "\\x.efi")
            if result.returncode != 0:
                self.assertIn(b"GPT", result.stderr, result)
                continue
            accepted += 1
            node = result.stdout.decode().splitlines()[0]
            found = re.search(r", path HD\(1,GPT,[0-9A-F-]+,0x([0-9A-F]+),0x([0-9A-F]+)\)", node)
            self.assertIsNotNone(found, node)
            start, size = int(found[1], 16), int(found[2], 16)
            self.assertGreaterEqual(start, max(34, usable[0]), node)
            self.assertLessEqual(start + size, min(8192, usable[1] + 1), node)
            self.assertNotIn("00000000-0000-0000-0000-000000000000", node)
        self.assertGreater(accepted, 8)

    def test_a_block_device_reads_at_its_own_sector_size(self):
        if "gpt4k" not in self.loops:
            self.skipTest("losetup does not work here (needs root and loop devices)")
        node = f"HD(1,GPT,{PART1_GUID},0x800,0x800)"
        for disk, extra, reason in [(self.loops["gpt4k"], (), None),
                                    (self.loops["gpt"], ("--sector-size", "512"), None),
                                    (self.loops["gpt"], ("--sector-size", "4096"),
                                     "--sector-size 4096 differs from the device's 512")]:
            with self.subTest(disk=disk, extra=extra):
                directory, result = self.add_from_disk(disk, "1", *extra)
                if reason is not None:
                    self.assertEqual(result.returncode, 1, result)
                    self.assertIn(reason, result.stderr.decode())
                    continue
                self.assertEqual(result.returncode, 0, result)
                listing = run("boot-entries", "--dir", directory).stdout.decode()
                self.assertIn(f"Boot0002*\tx\t{node}/\\x.efi\n", listing)

    def test_partition_tables_out_of_range_are_refused_naming_the_field(self):
        one = "22222222-3333-4444-5555-666666666666"
        zero = "00000000-0000-0000-0000-000000000000"
        gpt_cases = [  # image options, part, the refusal
            ({"parts": [(0, 2**64 - 1, one)], "usable": (0, 2**64 - 1)}, "1",
             "the GPT's usable sectors, FirstUsableLBA 0x0"),
            ({"parts": [(0, 2**64 - 1, one)], "usable": (34, 2**64 - 1)}, "1",
             "GPT partition 1's size wraps to 0 (StartingLBA 0x0, EndingLBA 0xFFFFFFFFFFFFFFFF)"),
            ({"parts": [(2048, 2**31, one)], "usable": (34, 2**40)}, "1",
             "GPT partition 1 runs past the end of the disk of 0x2000 sectors"),
            ({"parts": [(0, 33, one)]}, "1", "GPT partition 1 lies outside the usable sectors, "
             "FirstUsableLBA 0x22 to LastUsableLBA 0x1FDE (StartingLBA 0x0, EndingLBA 0x21)"),
            ({"parts": [(2048, 8190, one)]}, "1", "lies outside the usable sectors"),
            ({"entries_lba": 2**55}, "1", "the GPT's PartitionEntryLBA 0x80000000000000 puts "
             "its entry table of 16384 bytes outside the disk's sectors 2 to 0x1FFF"),
            ({"entries_lba": 8190}, "1", "PartitionEntryLBA 0x1FFE"),
            ({"entries_lba": 1}, "1", "PartitionEntryLBA 0x1 "),
            ({"usable": (8158, 34)}, "1", "are empty or overlap its header or entry table"),
            ({"usable": (20, 8158)}, "1", "are empty or overlap its header or entry table"),
            ({"parts": [(2048, 4095, zero)]}, "1",
             "GPT partition 1 has a zero UniquePartitionGUID"),
            ({"parts": [(2048, 4095, one, zero)]}, "1", "GPT partition 1 is unused"),
            ({"parts": [(4095, 2048, one)]}, "1", "GPT partition 1 ends before it starts"),
            ({}, "129", "no partition 129 in a GPT of 128 entries"),
            ({"count": 1025, "usable": (300, 8158)}, "1",
             "GPT entry table of 1025 entries of 128 bytes is out of range"),
            ({"count": 2, "entry_size": 4104}, "1", "2 entries of 4104 bytes is out of range"),
            ({"header_size": 91}, "1", "GPT header size 91 is out of range"),
            ({"header_size": 513}, "1", "GPT header size 513 is out of range"),
            ({"signature": b"EFI PARX"}, "1", "no GPT header at sector 1 (sector size 512)"),
            # One past each limit that the rows of the accepted tables stand at.
            ({"entries_lba": 8161}, "1", "the GPT's PartitionEntryLBA 0x1FE1 puts"),
            ({"usable": (33, 8158)}, "1", "are empty or overlap its header or entry table"),
            ({"parts": [(2048, 8192, one)], "usable": (34, 8192)}, "1",
             "GPT partition 1 runs past the end of the disk of 0x2000 sectors"),
            ({"entry_size": 120}, "1", "128 entries of 120 bytes is out of range"),
            ({"entry_size": 132}, "1", "128 entries of 132 bytes is out of range"),
            # A table of no entries overlaps nothing: it has no partition 1.
            ({"count": 0, "entries_lba": 100, "parts": []}, "1",
             "no partition 1 in a GPT of 0 entries"),
        ]
        cases = [(self.image(f"bad{i}.img", gpt_image, **options), part, reason)
                 for i, (options, part, reason) in enumerate(gpt_cases)]
        mbr_cases = [
            ({}, "3", "MBR partition 3 is unused"),
            ({"parts": [(0, 0x05, 2048, 2048)]}, "1",
             "MBR partition 1 is an extended partition (OSType 0x5)"),
            ({"parts": [(1, 0x0F, 2048, 2048)]}, "2", "extended partition (OSType 0xF)"),
            ({"parts": [(2, 0x85, 2048, 2048)]}, "3", "extended partition (OSType 0x85)"),
            ({"parts": [(0, 0x83, 2048, 0)]}, "1",
             "MBR partition 1 is empty (StartingLBA 0x800, SizeInLBA 0x0)"),
            ({"parts": [(0, 0x83, 0, 2048)]}, "1", "MBR partition 1 starts at the MBR's own"),
            ({"parts": [(0, 0x83, 2048, 6145)]}, "1",
             "MBR partition 1 runs past the end of the disk of 0x2000 sectors"),
            ({"parts": [(0, 0x83, 0xFFFFFFFF, 0xFFFFFFFF)]}, "1", "runs past the end"),
            ({"size": 512}, "1", "MBR partition 1 runs past the end of the disk of 0x1 sectors"),
            ({"boot_signature": b"\x55\x00"}, "1", "has no partition table"),
            ({"boot_signature": b"\x00\xaa"}, "1", "has no partition table"),
        ]
        cases += [(self.image(f"badmbr{i}.img", mbr_image, **options), part, reason)
                  for i, (options, part, reason) in enumerate(mbr_cases)]
        fifo = os.path.join(self.temp.name, "fifo")
        os.mkfifo(fifo)
        cases += [(fifo, "1", f'"{fifo}" is not a regular file or a block device'),
                  (self.temp.name, "1", "is not a regular file or a block device")]
        for image, part, reason in cases:
            with self.subTest(image=image, reason=reason):
                directory = self.copy()
                result = subprocess.run(
                    [TOOL, "boot-entries", "add", "--dir", directory, "--label", "x", "--disk",
                     image, "--part", part, "--loader", "\\x.efi"], capture_output=True,
                    timeout=20)
                self.assertEqual(result.returncode, 1, result)
                self.assertIn(reason, result.stderr.decode())
                self.assertEqual(files(directory), files(self.fixture))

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
        # A description character beyond U+FFFF is written as a surrogate pair.
        directory = self.ours("add", "--label", "A\U0001F600", "--number", "00b0", USB,
                              start=directory)
        self.assertEqual(files(directory)[f"Boot00B0-{GUID}"],
                         EFIVARFS_ATTRIBUTES + option("x", USB)[:6] +
                         bytes.fromhex("41003DD800DE0000") + option("x", USB)[10:])
        self.assertIn(f"Boot00B0*\tA\U0001F600\t{USB}", run("boot-entries", "--dir",
                                                              directory).stdout.decode())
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

    def test_an_entry_as_large_as_a_variable_may_be(self):
        # An entry of exactly 1 MiB is written and read back; one byte more is refused, as
        # its listing and set would refuse it.
        room = (1 << 20) - len(option("x", USB))
        data = os.path.join(self.temp.name, "data.bin")
        for extra, status in ((0, 0), (1, 1)):
            with self.subTest(extra=extra):
                with open(data, "wb") as f:
                    f.truncate(room + extra)
                directory = self.copy()
                result = run("boot-entries", "add", "--label", "x", "--no-order", "--number",
                             "0FF0", "--optional-data-file", data, USB, "--dir", directory)
                self.assertEqual(result.returncode, status, result)
                if status == 0:
                    self.assertEqual(len(files(directory)[f"Boot0FF0-{GUID}"]), 4 + (1 << 20))
                    self.assertEqual(run("boot-entries", "--dir", directory).returncode, 0)
                else:
                    self.assertEqual(result.stderr.decode().splitlines()[:2], [
                        f"devpath: the entry would be {(1 << 20) + 1} bytes, more than the 1 MiB "
                        "a variable may hold", "devpath: changed: nothing"])
                    self.assertEqual(files(directory), files(self.fixture))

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
            (["add", "--label", "x", ""], 2, 'a device path text names no node: ""'),
            (["add", "--label", "x", ","], 2, 'a device path text names no node: ","'),
            (["add", "--label", "x", USB, ",/,"], 2, "names no node"),
            (["add", "--label", "x", "--disk", "d", "--part", "1", "--loader", ""], 2,
             "--loader takes the loader's file path"),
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
            # A BootNext that remove cannot read might name the entry: remove stops.
            ("BootNext", EFIVARFS_ATTRIBUTES + b"\x00", ["remove", "0000"],
             "devpath: BootNext: 1 bytes of data, not one 2-byte number; nothing changed\n"),
            ("BootNext", EFIVARFS_ATTRIBUTES + numbers(0, 1), ["remove", "0000"],
             "devpath: BootNext: 4 bytes of data, not one 2-byte number; nothing changed\n"),
            ("BootNext", None, ["remove", "0000"],
             "devpath: BootNext: not a readable file; nothing changed\n"),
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
                    self.assertEqual(files(directory),
                                     {**files(self.fixture), f"{name}-{GUID}": content})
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
            # A delete that fails leaves the file immutable again.
            env = {**os.environ, "LD_PRELOAD": FAIL_WRITE, "DEVPATH_TEST_FAIL": "unlinkat:1"}
            result = run("boot-entries", "remove", "0001", "--dir", directory, env=env)
            self.assertEqual(result.returncode, 1, result)
            self.assertIn("devpath: cannot delete Boot0001: Input/output error",
                          result.stderr.decode())
            flags = subprocess.run(["lsattr", "-d", paths[1]], capture_output=True,
                                   check=True).stdout.decode().split()[0]
            self.assertIn("i", flags)
            # Setting the attribute back fails: the write is done, and said, but the verb
            # stops with the cause.
            env = {**os.environ, "LD_PRELOAD": FAIL_WRITE, "DEVPATH_TEST_FAIL": "setflags:2"}
            result = run("boot-entries", "order", "0001,0003", "--dir", directory, env=env)
            self.assertEqual(result.returncode, 1, result)
            self.assertEqual(result.stderr.decode().splitlines(), [
                "devpath: wrote BootOrder, but could not set its immutable attribute back: "
                "Input/output error",
                "devpath: changed: wrote BootOrder"])
            self.assertEqual(files(directory)[names[2]], EFIVARFS_ATTRIBUTES + numbers(1, 3))
            self.assertNotIn("i", subprocess.run(["lsattr", "-d", paths[2]], capture_output=True,
                                                 check=True).stdout.decode().split()[0])
        finally:
            subprocess.run(["chattr", "-i", *[p for p in paths if os.path.exists(p)]])

    def test_missing_directory_is_one_line(self):
        # The store's directory may be descriptor 0, when standard input is closed.
        directory = self.copy()
        result = subprocess.run(f'exec 0<&- "{TOOL}" boot-entries remove 0001 --dir "{directory}"',
                                shell=True, capture_output=True)
        self.assertEqual(result.returncode, 0, result)
        self.assertNotIn(f"Boot0001-{GUID}", os.listdir(directory))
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
        nobody = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]
        # A checkout below a folder only root may enter: the emulator's start script, which
        # its shell must read, is out of that user's reach.
        probe = subprocess.run([*nobody, TOOL, "--version"], capture_output=True)
        if probe.returncode != 0:
            self.skipTest(f"user 65534 cannot start the tool here: {probe.stderr.decode().strip()}")
        self.assertRefused(directory, "Permission denied (run as root)", nobody)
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

def listing_json(directory):
    out = run("boot-entries", "--json", "--dir", directory)
    return json.loads(out.stdout.decode())


def held_up(*args):
    """boot-entries ARGS started under strace, which holds it 0.3 s in its first write."""
    # LeakSanitizer cannot run under ptrace.
    env = {**os.environ, "ASAN_OPTIONS": os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0"}
    return subprocess.Popen(["strace", "-o", "/dev/null", "-e", "trace=write", "-e",
                             "inject=write:delay_enter=300000:when=1", TOOL, "boot-entries",
                             *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)


class Races(unittest.TestCase):
    """Several devpath processes changing one directory at once. Each round starts them
    together on a fresh copy; afterwards every "wrote" line must be true, no order may name
    a missing entry and no file may mix two writers' bytes. The figures of each race (rounds
    that broke one of these) are printed, then each must be 0."""
    ROUNDS = 15

    @classmethod
    def setUpClass(cls):
        cls.temp = tempfile.TemporaryDirectory(prefix="devpath_races_")
        cls.fixture = os.path.join(cls.temp.name, "fixture")
        os.mkdir(cls.fixture)
        for number in range(4):
            write_variable(cls.fixture, f"Boot{number:04X}", option(f"e{number}", USB))
        write_variable(cls.fixture, "BootOrder", numbers(0, 1, 2, 3))
        cls.count = 0

    @classmethod
    def tearDownClass(cls):
        cls.temp.cleanup()

    def copy(self):
        return copy_fixture(type(self))

    @staticmethod
    def together(directory, *requests):
        processes = [subprocess.Popen([TOOL, "boot-entries", *request, "--dir", directory],
                                      stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                     for request in requests]
        return [(p.wait(), p.stdout.read().decode(), p.stderr.read().decode())
                for p, _ in zip(processes, requests)]

    def order_names_missing(self, document):
        names = {entry["name"] for entry in document["entries"]}
        order = [f"Boot{n}" for n in document["BootOrder"] or []]
        following = [f"Boot{document['BootNext']}"] if document["BootNext"] else []
        return any(name not in names for name in order + following)

    def report(self, figures):
        print(f"races over {self.ROUNDS} rounds: " +
              ", ".join(f"{name} {count}" for name, count in figures.items()), file=sys.stderr)
        self.assertEqual(figures, {name: 0 for name in figures})

    def test_parallel_adds_each_keep_their_entry(self):
        lost = failed = dangling = 0
        for _ in range(self.ROUNDS):
            directory = self.copy()
            labels = [f"p{i}" for i in range(4)]
            results = self.together(directory, *[["add", "--label", label, USB]
                                                 for label in labels])
            document = listing_json(directory)
            descriptions = {e["name"]: e["description"] for e in document["entries"]}
            for label, (status, out, _) in zip(labels, results):
                failed += status != 0
                for line in out.splitlines():
                    if line.startswith("wrote Boot") and line != "wrote BootOrder":
                        lost += descriptions.get(line[len("wrote "):]) != label
            dangling += self.order_names_missing(document)
            dangling += sorted(document["BootOrder"]) != sorted(
                e["name"][4:] for e in document["entries"])
        self.report({"adds whose entry is another's": lost, "adds that failed": failed,
                     "orders naming a missing entry or missing one": dangling})

    def test_remove_racing_order_and_next(self):
        figures = {"order": 0, "next": 0, "failed": 0}
        for _ in range(self.ROUNDS):
            for verb, request in (("order", ["order", "0000,0001,0002,0003"]),
                                  ("next", ["next", "0001"])):
                directory = self.copy()
                results = self.together(directory, request, ["remove", "0001"])
                # Coming second, order and next may find Boot0001 gone, and say so.
                figures["failed"] += any(status != 0 and "Boot0001 does not exist" not in err
                                         for status, _, err in results)
                figures[verb] += self.order_names_missing(listing_json(directory))
        self.report({"orders naming a removed entry": figures["order"],
                     "BootNext naming a removed entry": figures["next"],
                     "verbs that failed": figures["failed"]})

    def test_add_reads_its_inputs_before_it_takes_the_lock(self):
        # Optional data typed at a terminal (here a pipe kept open) holds no other verb off.
        directory = self.copy()
        adding = subprocess.Popen([TOOL, "boot-entries", "add", "--label", "typed",
                                   "--optional-data-file", "-", USB, "--dir", directory],
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        time.sleep(0.2)
        env = {**os.environ, "DEVPATH_LOCK_WAIT_MS": "200"}
        result = run("boot-entries", "timeout", "5", "--dir", directory, env=env)
        self.assertEqual((result.returncode, result.stdout), (0, b"wrote Timeout\n"), result)
        out, _ = adding.communicate(b"hi", timeout=20)
        self.assertEqual(adding.returncode, 0)
        self.assertEqual(out.decode().splitlines()[1:], ["wrote BootOrder"])

    def test_a_held_lock_is_waited_for_then_refused(self):
        directory = self.copy()
        before = files(directory)
        lock = os.open(directory, os.O_RDONLY)
        try:
            fcntl.flock(lock, fcntl.LOCK_EX)
            env = {**os.environ, "DEVPATH_LOCK_WAIT_MS": "200"}
            started = time.monotonic()
            result = run("boot-entries", "remove", "0001", "--dir", directory, env=env)
            self.assertGreaterEqual(time.monotonic() - started, 0.2)
            self.assertEqual(result.returncode, 1, result)
            self.assertEqual(result.stderr.decode().splitlines(), [
                f'devpath: another devpath is changing the variables in "{directory}" '
                "(waited 200 ms); nothing changed"])
            self.assertEqual(files(directory), before)
            # A dry run reads under the lock too: it waits as long, then is refused alike.
            result = run("boot-entries", "remove", "0001", "--dry-run", "--dir", directory,
                         env=env)
            self.assertEqual((result.returncode, result.stdout), (1, b""), result)
            self.assertEqual(result.stderr.decode().splitlines(), [
                f'devpath: another devpath is changing the variables in "{directory}" '
                "(waited 200 ms); nothing changed"])
            # Released within the wait: the verb goes on.
            waiting = subprocess.Popen([TOOL, "boot-entries", "remove", "0001", "--dir",
                                        directory], stdout=subprocess.PIPE)
            time.sleep(0.2)
            self.assertIsNone(waiting.poll())
            fcntl.flock(lock, fcntl.LOCK_UN)
            self.assertEqual(waiting.communicate()[0].decode().splitlines(),
                             ["wrote BootOrder", "deleted Boot0001"])
        finally:
            os.close(lock)

    def test_a_new_entry_never_replaces_one_made_meanwhile(self):
        # A writer that takes no lock (efibootmgr, say) makes Boot0010 while add is held up
        # in its first write: add must fail rather than replace it.
        if shutil.which("strace") is None:
            self.skipTest("strace is not installed (cmake/install-deps.sh installs it)")
        for extra in ([], ["--no-order"]):
            with self.subTest(extra=extra):
                directory = self.copy()
                slow = held_up("add", "--number", "0010", "--label", "late", USB, "--dir",
                               directory, *extra)
                time.sleep(0.1)
                write_variable(directory, "Boot0010", option("other", USB))
                _, err = slow.communicate()
                self.assertEqual(slow.returncode, 1, err)
                self.assertEqual(err.decode().splitlines()[:2],
                                 ["devpath: Boot0010 already exists", "devpath: changed: nothing"])
                self.assertEqual(files(directory)[f"Boot0010-{GUID}"],
                                 EFIVARFS_ATTRIBUTES + option("other", USB))
                self.assertEqual(sorted(os.listdir(directory)),
                                 sorted(os.listdir(self.fixture) + [f"Boot0010-{GUID}"]))

    def test_temporary_files_a_killed_writer_left_are_removed(self):
        directory = self.copy()
        left = [f".Boot0000-{GUID}.devpath-0123456789abcdef", f".BootOrder-{GUID}.devpath-new"]
        for name in left + [".keep"]:
            with open(os.path.join(directory, name), "wb") as f:
                f.write(b"\x07\x00\x00\x00\x01")
        # A FIFO at a temporary file's old name is never opened (it would hang the tool).
        os.mkfifo(os.path.join(directory, f".Timeout-{GUID}.devpath-new"))
        result = subprocess.run([TOOL, "boot-entries", "timeout", "3", "--dir", directory],
                                capture_output=True, timeout=20)
        self.assertEqual(result.returncode, 0, result)
        self.assertEqual(sorted(os.listdir(directory)),
                         sorted(os.listdir(self.fixture) + [f"Timeout-{GUID}", ".keep"]))

    def test_two_adds_of_one_number_leave_one_whole_entry(self):
        long_path = USB + "/" + "/".join(["Pci(0x1,0x2)"] * 20)
        wanted = {"short": option("short", USB), "long": option("long", long_path)}
        mixed = twice = 0
        for _ in range(self.ROUNDS):
            directory = self.copy()
            results = self.together(
                directory, ["add", "--number", "0010", "--label", "short", USB],
                ["add", "--number", "0010", "--label", "long", long_path])
            with open(os.path.join(directory, f"Boot0010-{GUID}"), "rb") as f:
                data = f.read()[4:]
            mixed += data not in wanted.values()
            twice += sum(status == 0 for status, _, _ in results) != 1
        self.report({"mixed Boot0010 files": mixed, "rounds where both adds succeeded": twice})

    def test_a_writer_held_up_mid_change_keeps_the_other_out(self):
        # strace holds the first process in its first write for 0.3 s; the second starts
        # 0.1 s in and must wait for it rather than change the directory under it.
        if shutil.which("strace") is None:
            self.skipTest("strace is not installed (cmake/install-deps.sh installs it)")
        long_path = USB + "/" + "/".join(["Pci(0x1,0x2)"] * 20)
        cases = [
            (["order", "0000,0001,0002,0003"], ["remove", "0001"], (0, 0),
             {"BootOrder": ["0000", "0002", "0003"], "Boot0001": None}),
            (["add", "--number", "0010", "--label", "long", long_path],
             ["add", "--number", "0010", "--label", "short", USB], (0, 1),
             {"Boot0010": "long"}),
        ]
        for first, second, statuses, expected in cases:
            with self.subTest(first=first, second=second):
                directory = self.copy()
                slow = held_up(*first, "--dir", directory)
                time.sleep(0.1)
                fast = run("boot-entries", *second, "--dir", directory)
                slow_out, slow_err = slow.communicate()
                self.assertEqual((slow.returncode, fast.returncode), statuses,
                                 (slow_err, fast.stderr))
                document = listing_json(directory)
                entries = {e["name"]: e["description"] for e in document["entries"]}
                for name, value in expected.items():
                    got = document[name] if name == "BootOrder" else entries.get(name)
                    self.assertEqual(got, value, name)
                self.assertFalse(self.order_names_missing(document))


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    parser.add_argument("--fail-write", required=True)
    known, rest = parser.parse_known_args()
    TOOL = known.tool
    FAIL_WRITE = known.fail_write
    unittest.main(argv=[sys.argv[0], *rest])
