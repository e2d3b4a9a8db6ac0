#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""No floating-point or vector instruction in an image, read from the object link-time
optimisation made of it (the code the image holds). The image itself is not read: it
keeps its read-only data in the code section, and data disassembles as any instruction.

usage: check_float.py object objdump"""
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from machine_code import read_functions  # noqa: E402


def main():
    path, objdump = sys.argv[1], sys.argv[2]
    machine, functions = read_functions(path, objdump)
    count = sum(len(f.instructions) for f in functions)
    found = [(f.name, mnemonic, operands) for f in functions
             for mnemonic, operands in f.instructions if machine.is_float(mnemonic, operands)]
    if count == 0:
        print(f"error: no instruction read from {path}")
        return 1
    for name, mnemonic, operands in found[:10]:
        print(f"error: {name}: floating-point or vector instruction: {mnemonic} {operands}")
    unreadable = [(f.name, f.unreadable) for f in functions if f.unreadable]
    for name, count in unreadable[:10]:
        print(f"error: {name}: {count} instructions the disassembler does not know")
    if found or unreadable:
        print(f"error: {len(found)} floating-point or vector instructions and "
              f"{sum(c for _, c in unreadable)} unknown ones in {path} ({machine.name})")
        return 1
    print(f"-- float ({machine.name}): {count} instructions of {len(functions)} functions, "
          "no floating-point or vector instruction")
    return 0


if __name__ == "__main__":
    sys.exit(main())
