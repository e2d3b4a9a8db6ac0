#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the seed corpora of the fuzz targets from the shared node case table
(tests/cases/*.inc), the table order in devpath/tables.cpp and the firmware test's
keyword paths (firmware_test/keyword_paths.inc)."""
import codecs
import re
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
SEEDS = ROOT / "fuzz" / "seeds"

def table_rows():
    text = (ROOT / "devpath" / "tables.cpp").read_text()
    keywords = re.findall(r'\{u"([^"]+)", Parse\w+\}', text)
    kinds = [(int(t, 16), int(s, 16)) for t, s in re.findall(r"\{0x([0-9A-F]{2}), 0x([0-9A-F]{2}), Print\w+\}", text)]
    return keywords, kinds

def cases():
    for inc in sorted((ROOT / "tests" / "cases").glob("*.inc")):
        for line in inc.read_text().splitlines():
            if not line.lstrip().startswith("{"):
                continue
            fields = dict(re.findall(r'\.(\w+) = "((?:[^"\\]|\\.)*)"', line))
            yield {k: codecs.decode(v, "unicode_escape").encode("latin-1", "ignore").decode("utf-8", "replace")
                   for k, v in fields.items()}

def text_bytes(text):
    out = bytearray()
    for ch in text:
        code = ord(ch)
        if code < 0xFF:
            out.append(code)
        elif code <= 0xFFFF:
            out += bytes([0xFF, code & 0xFF, code >> 8])
    return bytes(out)

def write(target, name, data):
    folder = SEEDS / target
    folder.mkdir(parents=True, exist_ok=True)
    (folder / name).write_bytes(data)

def main():
    keywords, kinds = table_rows()
    assert len(keywords) == 86 and len(kinds) == 49, (len(keywords), len(kinds))
    for folder in SEEDS.glob("*"):
        for f in folder.glob("case-*"):
            f.unlink()
    for n, case in enumerate(cases()):
        text = case.get("Text")
        if text and "(" in text and text.endswith(")"):
            keyword, params = text.split("(", 1)
            if keyword in keywords:
                write("parse_node_fuzz", f"case-{n:03d}", bytes([keywords.index(keyword), 0]) + text_bytes(params[:-1]))
        if text:
            write("path_fuzz", f"case-{n:03d}-text", bytes([1]) + text_bytes("PciRoot(0x0)/" + text))
        hexa = case.get("Hex", "").replace(" ", "")
        if len(hexa) >= 8:
            node = bytes.fromhex(hexa)
            write("path_fuzz", f"case-{n:03d}-bytes", bytes([n % 8 & 6]) + node + bytes.fromhex("7F0104000101060002017FFF0400"))
            write("protocols_fuzz", f"case-{n:03d}-bytes", bytes([n % 8 & 6]) + node + bytes.fromhex("7F0104000101060002017FFF0400"))
            if (node[0], node[1]) in kinds:
                write("print_node_fuzz", f"case-{n:03d}", bytes([0, kinds.index((node[0], node[1]))]) + node[4:])
        if text:
            write("protocols_fuzz", f"case-{n:03d}-text", bytes([1 | (n % 8 & 6)]) + text_bytes(text))
        if text and n % 3 == 0:
            write("converters_fuzz", f"case-{n:03d}", bytes([n % 34]) + text_bytes(text.split("(")[-1].rstrip(")")))
    # File names that are not well-formed UTF-16, and a surrogate pair, printed with round trip.
    for n, name in enumerate(["00D8", "00DC", "3DD800DE", "41003DD8"]):
        node = bytes.fromhex(name) + b"\0\0"
        write("path_fuzz", f"case-surrogate-{n}",
              bytes([8]) + bytes([4, 4, 4 + len(node), 0]) + node + bytes.fromhex("7FFF0400"))
    keyword_paths = re.findall(r'^u"((?:[^"\\]|\\.)*)",$', (ROOT / "firmware_test" / "keyword_paths.inc").read_text(), re.M)
    for n, text in enumerate(keyword_paths):
        write("protocols_fuzz", f"case-k{n:02d}", bytes([1 | (n % 8 & 6)]) + text_bytes(codecs.decode(text, "unicode_escape")))
    formats = ["Pci(0x%x,0x%x)", "%g", "HD(%d,%s,0x%08x,", "0x%lx,0x%lx)", "Uart(%ld,", "%,d|%-5d|%05d",
               "%.3a %.*s %t %r %c%%", "%+ d %u %p %X %lX\n\r", "AcpiEx(%s,%a,0x%x)", "%016lx %*d"]
    for n, fmt in enumerate(formats):
        write("format_fuzz", f"case-{n:03d}", bytes([n % 4, 40 + n, 0]) + fmt.encode() + b"\0\x01\x02\x80\xff\x10\x27\x00\x00")
    for n, text in enumerate(["0x1F", "  007abc", "18446744073709551616", "992C52C8-BC01-4ECD-20BF-F957160E9EF7",
                              "192.168.0.1/24", "1::2", "::ffff:1.2.3.4", "0aFF", "1:2:3:4:5:6:7:8"]):
        write("converters_fuzz", f"case-x{n:02d}", bytes([4 + n]) + text.encode())

if __name__ == "__main__":
    main()
