#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Checks a built EFI image's headers: the expected machine (AMD64, ARM64 or RISCV64) and
subsystem, no import directory, base relocations present. The code's instructions are
checked in the link-time object (check_float.py, check_stack.py).

usage: check_image.py image readobj machine subsystem"""
import re
import subprocess
import sys

MACHINES = {"AMD64": 0x8664, "ARM64": 0xAA64, "RISCV64": 0x5064}


def main():
    image, readobj, machine, subsystem = sys.argv[1:5]
    if not subsystem.startswith("IMAGE_SUBSYSTEM_"):
        subsystem = "IMAGE_SUBSYSTEM_" + subsystem.upper()
    headers = subprocess.run([readobj, "--file-headers", "--coff-imports", image],
                             capture_output=True, text=True, check=True).stdout
    problems = []
    found = re.search(r"^\s*Machine: .*?\((0x[0-9A-Fa-f]+)\)$|^\s*Machine: (0x[0-9A-Fa-f]+)$",
                      headers, re.M)
    value = int(found.group(1) or found.group(2), 16) if found else None
    if value != MACHINES[machine]:
        problems.append(f"machine is {value:#x}, not {machine} ({MACHINES[machine]:#x})"
                        if value is not None else "no machine field")
    if not re.search(r"^\s*Subsystem: " + subsystem + r"\b", headers, re.M):
        problems.append(f"subsystem is not {subsystem}")
    if re.search(r"^\s*Import \{", headers, re.M):
        problems.append("the image has imports")
    if not re.search(r"ImportTableRVA: 0x0\b", headers):
        problems.append("the import directory is not empty")
    if not re.search(r"BaseRelocationTableRVA: 0x[1-9A-F]", headers):
        problems.append("the image has no base relocations")
    for p in problems:
        print(f"error: {image}:", p)
    if not problems:
        print(f"-- {image}: {machine}, {subsystem}, no imports, relocations present")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
