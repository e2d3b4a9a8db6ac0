#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Makes a PE32+ EFI image of a RISC-V 64 static position-independent ELF executable
linked with cmake/riscv64_image.ld (each address is its RVA).

It copies the loadable segments of code and data, turns every dynamic relocation
R_RISCV_RELATIVE into a DIR64 base relocation (writing base + addend into its place),
writes an export directory for the symbols named with --export, and carries nothing else:
not the ELF dynamic tables, symbols or section headers. Any other relocation kind, a
needed library, or a segment that is both writable and executable stops it with an error,
and it writes no output then.

usage: elf_to_pe.py [--subsystem N] [--export SYMBOL]... input.elf output.efi"""
import argparse
import os
import struct
import sys

EM_RISCV = 243
ET_DYN = 3
PT_LOAD, PT_DYNAMIC, PT_INTERP, PT_TLS = 1, 2, 3, 7
PF_X, PF_W = 1, 2
SHT_SYMTAB, SHT_STRTAB, SHT_RELA, SHT_HASH, SHT_DYNAMIC, SHT_REL, SHT_DYNSYM = 2, 3, 4, 5, 6, 9, 11
SHT_GNU_HASH = 0x6FFFFFF6
# Sections that only an ELF loader reads: a segment of nothing else is not copied.
DYNAMIC_TABLE_TYPES = {SHT_RELA, SHT_REL, SHT_DYNAMIC, SHT_DYNSYM, SHT_STRTAB, SHT_HASH,
                       SHT_GNU_HASH}
DT_NULL, DT_NEEDED, DT_PLTRELSZ, DT_RELA, DT_RELASZ, DT_RELAENT = 0, 1, 2, 7, 8, 9
DT_REL, DT_RELSZ, DT_JMPREL, DT_RELRSZ, DT_RELR = 17, 18, 23, 35, 36
R_RISCV_RELATIVE = 3
RISCV_RELOCATION_NAMES = {0: "R_RISCV_NONE", 1: "R_RISCV_32", 2: "R_RISCV_64",
                          3: "R_RISCV_RELATIVE", 4: "R_RISCV_COPY", 5: "R_RISCV_JUMP_SLOT",
                          6: "R_RISCV_TLS_DTPMOD32", 7: "R_RISCV_TLS_DTPMOD64",
                          8: "R_RISCV_TLS_DTPREL32", 9: "R_RISCV_TLS_DTPREL64",
                          10: "R_RISCV_TLS_TPREL32", 11: "R_RISCV_TLS_TPREL64",
                          58: "R_RISCV_IRELATIVE"}

MACHINE_RISCV64 = 0x5064
IMAGE_BASE = 0x10000000
SECTION_ALIGNMENT = 0x1000
FILE_ALIGNMENT = 0x200
HEADERS_SIZE = 0x200
PE_OFFSET = 0x40
OPTIONAL_HEADER_SIZE = 240
FILE_CHARACTERISTICS = 0x0022  # executable image, large address aware
DLL_CHARACTERISTICS = 0x0160  # dynamic base, high entropy address space, NX compatible
SCN_CODE, SCN_DATA = 0x20, 0x40
SCN_DISCARDABLE, SCN_EXECUTE, SCN_READ, SCN_WRITE = 0x02000000, 0x20000000, 0x40000000, 0x80000000
REL_BASED_ABSOLUTE, REL_BASED_DIR64 = 0, 10
DIRECTORY_EXPORT, DIRECTORY_BASERELOC = 0, 5


class ConversionError(Exception):
    pass


def align(value, alignment):
    return (value + alignment - 1) // alignment * alignment


class Elf:
    def __init__(self, data):
        self.data = data
        if data[:4] != b"\x7fELF" or data[4] != 2 or data[5] != 1:
            raise ConversionError("not a 64-bit little-endian ELF file")
        (self.type, self.machine, _, self.entry, phoff, shoff, _, _, phentsize, phnum,
         shentsize, shnum, shstrndx) = struct.unpack_from("<HHIQQQIHHHHHH", data, 16)
        if self.machine != EM_RISCV:
            raise ConversionError(f"ELF machine {self.machine} is not RISC-V")
        if self.type != ET_DYN:
            raise ConversionError("not a position-independent executable (link with -pie)")
        self.segments = [struct.unpack_from("<IIQQQQQQ", data, phoff + i * phentsize)
                         for i in range(phnum)]
        self.sections = [struct.unpack_from("<IIQQQQIIQQ", data, shoff + i * shentsize)
                         for i in range(shnum)]

    def bytes_at(self, offset, size):
        if offset + size > len(self.data):
            raise ConversionError(f"the ELF file ends before offset {offset + size:#x}")
        return self.data[offset:offset + size]

    def symbols(self):
        """Defined symbols of the static symbol table: name -> address."""
        result = {}
        for _, kind, _, _, offset, size, link, _, _, entsize in self.sections:
            if kind != SHT_SYMTAB:
                continue
            strings = self.sections[link]
            for at in range(offset, offset + size, entsize):
                name, _, _, index, value, _ = struct.unpack_from("<IBBHQQ", self.data, at)
                if index == 0:
                    continue
                end = self.data.index(b"\0", strings[4] + name)
                result[self.data[strings[4] + name:end].decode()] = value
        return result


def loadable_segments(elf):
    """The PT_LOAD segments the image needs: every one but those holding only dynamic tables."""
    for kind, *_ in elf.segments:
        if kind in (PT_INTERP, PT_TLS):
            raise ConversionError("the ELF file needs a program interpreter or thread-local "
                                  "storage, which an EFI image cannot have")
    kept = []
    for kind, flags, offset, vaddr, _, filesz, memsz, _ in elf.segments:
        if kind != PT_LOAD or memsz == 0:
            continue
        inside = [s for s in elf.sections
                  if s[2] & 2 and vaddr <= s[3] < vaddr + memsz]  # SHF_ALLOC
        if inside and all(s[1] in DYNAMIC_TABLE_TYPES for s in inside):
            continue
        if flags & PF_X and flags & PF_W:
            raise ConversionError(f"the segment at {vaddr:#x} is both writable and executable")
        if vaddr % SECTION_ALIGNMENT or vaddr < HEADERS_SIZE:
            raise ConversionError(f"the segment at {vaddr:#x} is not page-aligned after the "
                                  "headers (link with cmake/riscv64_image.ld)")
        kept.append({"flags": flags, "vaddr": vaddr, "memsz": memsz,
                     "data": bytearray(elf.bytes_at(offset, filesz))})
    if not any(s["flags"] & PF_X for s in kept):
        raise ConversionError("the ELF file has no executable segment")
    kept.sort(key=lambda s: s["vaddr"])
    for before, after in zip(kept, kept[1:]):
        if before["vaddr"] + before["memsz"] > after["vaddr"]:
            raise ConversionError(f"the segments at {before['vaddr']:#x} and "
                                  f"{after['vaddr']:#x} overlap")
    return kept


def dynamic_entries(elf):
    entries = {}
    for kind, _, offset, _, _, filesz, _, _ in elf.segments:
        if kind != PT_DYNAMIC:
            continue
        for at in range(offset, offset + filesz, 16):
            tag, value = struct.unpack_from("<qQ", elf.data, at)
            if tag == DT_NULL:
                break
            entries.setdefault(tag, []).append(value)
    return entries


def file_offset(elf, address):
    for kind, _, offset, vaddr, _, filesz, _, _ in elf.segments:
        if kind == PT_LOAD and vaddr <= address < vaddr + filesz:
            return offset + address - vaddr
    raise ConversionError(f"address {address:#x} is in no segment of the file")


def relative_relocations(elf):
    """Every dynamic relocation as (place, addend); only R_RISCV_RELATIVE is accepted."""
    dynamic = dynamic_entries(elf)
    if DT_NEEDED in dynamic:
        raise ConversionError("the ELF file needs a shared library: an EFI image has no imports")
    if DT_REL in dynamic or DT_RELR in dynamic:
        raise ConversionError("the ELF file has REL or RELR relocations; only RELA is converted")
    tables = []
    if DT_RELA in dynamic:
        entry_size = dynamic.get(DT_RELAENT, [24])[0]
        if entry_size != 24:
            raise ConversionError(f"RELA entries of {entry_size} bytes")
        tables.append((dynamic[DT_RELA][0], dynamic.get(DT_RELASZ, [0])[0]))
    if DT_JMPREL in dynamic:
        tables.append((dynamic[DT_JMPREL][0], dynamic.get(DT_PLTRELSZ, [0])[0]))
    relocations = []
    for address, size in tables:
        table = elf.bytes_at(file_offset(elf, address), size) if size else b""
        for at in range(0, size, 24):
            place, info, addend = struct.unpack_from("<QQq", table, at)
            kind = info & 0xFFFFFFFF
            if kind != R_RISCV_RELATIVE:
                name = RISCV_RELOCATION_NAMES.get(kind, f"type {kind}")
                symbol = info >> 32
                raise ConversionError(
                    f"relocation {name} at {place:#x}" + (f" (symbol {symbol})" if symbol else "")
                    + ": only R_RISCV_RELATIVE becomes a base relocation; an EFI image must "
                    "not import or bind symbols at load time")
            relocations.append((place, addend))
    return relocations


def apply_relocations(segments, relocations):
    for place, addend in relocations:
        for segment in segments:
            start = segment["vaddr"]
            if start <= place and place + 8 <= start + len(segment["data"]):
                struct.pack_into("<Q", segment["data"], place - start, IMAGE_BASE + addend)
                break
        else:
            raise ConversionError(f"relocation at {place:#x} is outside the copied data")


def base_relocation_table(places):
    """DIR64 entries in blocks of one 4 KiB page each, every block 4-byte aligned."""
    table = bytearray()
    pages = {}
    for place in sorted(set(places)):
        pages.setdefault(place & ~0xFFF, []).append(place & 0xFFF)
    for page, offsets in sorted(pages.items()):
        entries = [(REL_BASED_DIR64 << 12) | offset for offset in offsets]
        if len(entries) % 2:
            entries.append(REL_BASED_ABSOLUTE << 12)
        table += struct.pack("<II", page, 8 + 2 * len(entries))
        table += struct.pack(f"<{len(entries)}H", *entries)
    return table


def export_directory(rva, image_name, exports):
    """An export directory at rva: the names in sorted order, ordinals from 1."""
    names = sorted(exports)
    count = len(names)
    functions_rva = rva + 40
    names_rva = functions_rva + 4 * count
    ordinals_rva = names_rva + 4 * count
    strings_rva = ordinals_rva + 2 * count
    strings = bytearray(image_name.encode() + b"\0")
    name_rvas = []
    for name in names:
        name_rvas.append(strings_rva + len(strings))
        strings += name.encode() + b"\0"
    directory = struct.pack("<IIHHIIIIIII", 0, 0, 0, 0, strings_rva, 1, count, count,
                            functions_rva, names_rva, ordinals_rva)
    directory += struct.pack(f"<{count}I", *(exports[name] for name in names))
    directory += struct.pack(f"<{count}I", *name_rvas)
    directory += struct.pack(f"<{count}H", *range(count))
    return directory + strings


def convert(data, subsystem, export_names, image_name):
    elf = Elf(data)
    segments = loadable_segments(elf)
    relocations = relative_relocations(elf)
    if not relocations:
        raise ConversionError("the ELF file has no R_RISCV_RELATIVE relocation to make base "
                              "relocations of")
    apply_relocations(segments, relocations)
    code = [s for s in segments if s["flags"] & PF_X]
    if not any(s["vaddr"] <= elf.entry < s["vaddr"] + s["memsz"] for s in code):
        raise ConversionError(f"the entry point {elf.entry:#x} is not in the code")

    symbols = elf.symbols() if export_names else {}
    exports = {}
    for name in export_names:
        if name not in symbols:
            raise ConversionError(f"no symbol {name} to export")
        exports[name] = symbols[name]

    # Sections: each copied segment, then the export directory and the base relocations.
    sections = []
    for segment in segments:
        executable = segment["flags"] & PF_X
        characteristics = (SCN_CODE | SCN_EXECUTE | SCN_READ if executable
                           else SCN_DATA | SCN_READ | (SCN_WRITE if segment["flags"] & PF_W else 0))
        sections.append([b".text" if executable else b".data", segment["vaddr"], segment["memsz"],
                         bytes(segment["data"]), characteristics])
    next_rva = align(segments[-1]["vaddr"] + segments[-1]["memsz"], SECTION_ALIGNMENT)
    directories = [(0, 0)] * 16
    if exports:
        edata = export_directory(next_rva, image_name, exports)
        sections.append([b".edata", next_rva, len(edata), edata, SCN_DATA | SCN_READ])
        directories[DIRECTORY_EXPORT] = (next_rva, len(edata))
        next_rva = align(next_rva + len(edata), SECTION_ALIGNMENT)
    reloc = base_relocation_table(place for place, _ in relocations)
    sections.append([b".reloc", next_rva, len(reloc), bytes(reloc),
                     SCN_DATA | SCN_READ | SCN_DISCARDABLE])
    directories[DIRECTORY_BASERELOC] = (next_rva, len(reloc))
    size_of_image = align(next_rva + len(reloc), SECTION_ALIGNMENT)

    headers_end = PE_OFFSET + 4 + 20 + OPTIONAL_HEADER_SIZE + 40 * len(sections)
    if headers_end > HEADERS_SIZE:
        raise ConversionError("too many sections for the headers")
    raw_offset = HEADERS_SIZE
    section_table = bytearray()
    body = bytearray()
    size_of_code = size_of_data = 0
    for name, rva, virtual_size, raw, characteristics in sections:
        raw_size = align(len(raw), FILE_ALIGNMENT)
        pointer = raw_offset if raw_size else 0
        section_table += struct.pack("<8sIIIIIIHHI", name, virtual_size, rva, raw_size, pointer,
                                     0, 0, 0, 0, characteristics)
        body += raw + bytes(raw_size - len(raw))
        raw_offset += raw_size
        if characteristics & SCN_CODE:
            size_of_code += raw_size
        else:
            size_of_data += raw_size

    dos = bytearray(PE_OFFSET)
    dos[0:2] = b"MZ"
    struct.pack_into("<I", dos, 0x3C, PE_OFFSET)
    file_header = struct.pack("<HHIIIHH", MACHINE_RISCV64, len(sections), 0, 0, 0,
                              OPTIONAL_HEADER_SIZE, FILE_CHARACTERISTICS)
    optional = struct.pack("<HBBIIIIIQIIHHHHHHIIIIHHQQQQII", 0x20B, 14, 0, size_of_code,
                           size_of_data, 0, elf.entry, code[0]["vaddr"], IMAGE_BASE,
                           SECTION_ALIGNMENT, FILE_ALIGNMENT, 0, 0, 0, 0, 0, 0, 0,
                           size_of_image, HEADERS_SIZE, 0, subsystem, DLL_CHARACTERISTICS,
                           0x100000, 0x1000, 0x100000, 0x1000, 0, 16)
    optional += b"".join(struct.pack("<II", rva, size) for rva, size in directories)
    assert len(optional) == OPTIONAL_HEADER_SIZE
    headers = dos + b"PE\0\0" + file_header + optional + section_table
    return bytes(headers + bytes(HEADERS_SIZE - len(headers)) + body)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--subsystem", type=int, default=11,
                        help="PE subsystem: 10 application, 11 boot service driver")
    parser.add_argument("--export", action="append", default=[], help="a symbol to export")
    parser.add_argument("input")
    parser.add_argument("output")
    args = parser.parse_args()
    with open(args.input, "rb") as f:
        data = f.read()
    try:
        image = convert(data, args.subsystem, args.export, os.path.basename(args.output))
    except (ConversionError, struct.error, IndexError, ValueError) as error:
        if not isinstance(error, ConversionError):
            error = f"the ELF file is cut short or malformed ({error})"
        print(f"elf_to_pe: error: {args.input}: {error}", file=sys.stderr)
        if os.path.exists(args.output):
            os.remove(args.output)
        return 1
    with open(args.output + ".tmp", "wb") as f:
        f.write(image)
    os.replace(args.output + ".tmp", args.output)
    return 0


if __name__ == "__main__":
    sys.exit(main())
