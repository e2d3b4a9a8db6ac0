#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The RISC-V converter (cmake/elf_to_pe.py) on the linked payload driver ELF: what it
copies, the base relocations and exports it writes, and the relocation kinds it refuses.

usage: elf_to_pe_test.py payload-driver.efi.elf workdir"""
import os
import struct
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "cmake"))
import elf_to_pe  # noqa: E402

ELF_PATH = WORKDIR = None
TABLES = ["TextToNodeTable", "NodeToTextTable", "NodeTypeNameTable"]


def pe_sections(image):
    (pe,) = struct.unpack_from("<I", image, 0x3C)
    _, count, _, _, _, optional_size, _ = struct.unpack_from("<HHIIIHH", image, pe + 4)
    optional = pe + 24
    directories = [struct.unpack_from("<II", image, optional + 112 + 8 * i) for i in range(16)]
    table = optional + optional_size
    sections = {}
    for i in range(count):
        name, vsize, rva, raw_size, raw, *_ = struct.unpack_from("<8sIIII", image, table + 40 * i)
        sections[name.rstrip(b"\0").decode()] = (rva, vsize, image[raw:raw + raw_size])
    return sections, directories


def read_at(sections, rva, size):
    for start, vsize, raw in sections.values():
        if start <= rva and rva + size <= start + len(raw):
            return raw[rva - start:rva - start + size]
    raise AssertionError(f"RVA {rva:#x} is in no section")


class ConverterTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.elf_bytes = Path(ELF_PATH).read_bytes()
        cls.elf = elf_to_pe.Elf(cls.elf_bytes)
        cls.image = elf_to_pe.convert(cls.elf_bytes, 11, TABLES, "payload-driver.efi")
        cls.sections, cls.directories = pe_sections(cls.image)

    def test_carries_the_code_and_data_segments_and_nothing_of_the_dynamic_tables(self):
        self.assertEqual(sorted(self.sections), [".data", ".edata", ".reloc", ".text"])
        loads = [s for s in self.elf.segments if s[0] == elf_to_pe.PT_LOAD]
        code = [s for s in loads if s[1] & elf_to_pe.PF_X][0]
        rva, _, raw = self.sections[".text"]
        self.assertEqual(rva, code[3])
        self.assertEqual(raw[:code[5]], self.elf_bytes[code[2]:code[2] + code[5]])
        # The dynamic section, symbol and hash tables are nowhere in the image.
        dynamic = [s for s in self.elf.sections if s[1] == elf_to_pe.SHT_DYNAMIC][0]
        dynamic_bytes = self.elf_bytes[dynamic[4]:dynamic[4] + dynamic[5]]
        self.assertNotIn(dynamic_bytes, self.image)
        kept = sum(align_up(len(raw)) for _, _, raw in self.sections.values())
        self.assertEqual(len(self.image), 0x200 + kept)

    def test_every_relative_relocation_is_a_dir64_base_relocation_of_base_plus_addend(self):
        relocations = elf_to_pe.relative_relocations(self.elf)
        self.assertGreater(len(relocations), 100)
        rva, size = self.directories[elf_to_pe.DIRECTORY_BASERELOC]
        table = read_at(self.sections, rva, size)
        places = []
        at = 0
        while at < len(table):
            page, block = struct.unpack_from("<II", table, at)
            for (entry,) in struct.iter_unpack("<H", table[at + 8:at + block]):
                if entry >> 12 == elf_to_pe.REL_BASED_DIR64:
                    places.append(page + (entry & 0xFFF))
                else:
                    self.assertEqual(entry, 0, "only DIR64 entries and padding")
            at += block
        self.assertEqual(sorted(places), sorted(p for p, _ in relocations))
        for place, addend in relocations:
            (value,) = struct.unpack("<Q", read_at(self.sections, place, 8))
            self.assertEqual(value, elf_to_pe.IMAGE_BASE + addend, f"at {place:#x}")

    def test_exports_the_three_tables_by_name_in_sorted_order(self):
        rva, size = self.directories[elf_to_pe.DIRECTORY_EXPORT]
        directory = read_at(self.sections, rva, 40)
        _, _, _, _, _, base, functions, names, functions_rva, names_rva, ordinals_rva = \
            struct.unpack("<IIHHIIIIIII", directory)
        self.assertEqual((base, functions, names), (1, 3, 3))
        symbols = self.elf.symbols()
        exported = []
        for i in range(names):
            (name_rva,) = struct.unpack("<I", read_at(self.sections, names_rva + 4 * i, 4))
            name = read_at(self.sections, name_rva, 32).split(b"\0")[0].decode()
            (ordinal,) = struct.unpack("<H", read_at(self.sections, ordinals_rva + 2 * i, 2))
            (target,) = struct.unpack("<I", read_at(self.sections, functions_rva + 4 * ordinal, 4))
            self.assertEqual(target, symbols[name], name)
            exported.append(name)
        self.assertEqual(exported, sorted(TABLES))

    def test_refuses_any_other_relocation_kind(self):
        for kind, name in ((2, "R_RISCV_64"), (5, "R_RISCV_JUMP_SLOT"), (0, "R_RISCV_NONE")):
            data = bytearray(self.elf_bytes)
            rela = elf_to_pe.dynamic_entries(self.elf)[elf_to_pe.DT_RELA][0]
            at = elf_to_pe.file_offset(self.elf, rela) + 2 * 24 + 8  # the third entry's info
            struct.pack_into("<Q", data, at, (1 << 32) | kind)
            with self.assertRaisesRegex(elf_to_pe.ConversionError,
                                        f"relocation {name} at 0x[0-9a-f]+ .*only R_RISCV_RELATIVE"):
                elf_to_pe.convert(bytes(data), 11, TABLES, "payload-driver.efi")

    def test_refuses_a_missing_export_and_writes_no_output_on_error(self):
        with self.assertRaisesRegex(elf_to_pe.ConversionError, "no symbol NoSuchTable"):
            elf_to_pe.convert(self.elf_bytes, 11, ["NoSuchTable"], "payload-driver.efi")
        broken = Path(WORKDIR) / "broken.elf"
        output = Path(WORKDIR) / "broken.efi"
        broken.write_bytes(self.elf_bytes[:64] + bytes(16))
        output.write_bytes(b"stale")
        sys.argv = ["elf_to_pe.py", str(broken), str(output)]
        self.assertEqual(elf_to_pe.main(), 1)
        self.assertFalse(output.exists())


def align_up(value):
    return (value + 0x1FF) // 0x200 * 0x200


if __name__ == "__main__":
    ELF_PATH, WORKDIR = sys.argv[1], sys.argv[2]
    os.makedirs(WORKDIR, exist_ok=True)
    unittest.main(argv=sys.argv[:1], verbosity=2)
