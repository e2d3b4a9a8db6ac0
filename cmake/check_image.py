#!/usr/bin/env python3
"""Checks a built EFI image: machine AMD64, the expected subsystem, no import
directory, base relocations present, and not one SSE/AVX register in its code."""
import re
import subprocess
import sys

def main():
    image, readobj, objdump, subsystem = sys.argv[1:5]
    headers = subprocess.run([readobj, "--file-headers", "--coff-imports", image],
                             capture_output=True, text=True, check=True).stdout
    problems = []
    if "IMAGE_FILE_MACHINE_AMD64" not in headers:
        problems.append("machine is not AMD64")
    if subsystem not in headers:
        problems.append(f"subsystem is not {subsystem}")
    if re.search(r"^\s*Import \{", headers, re.M):
        problems.append("the image has imports")
    if not re.search(r"ImportTableRVA: 0x0\b", headers):
        problems.append("the import directory is not empty")
    if re.search(r"BaseRelocationTableRVA: 0x0\b", headers):
        problems.append("the image has no base relocations")
    code = subprocess.run([objdump, "-d", image], capture_output=True, text=True, check=True).stdout
    vector = [l for l in code.splitlines() if re.search(r"%[xyz]mm\d", l)]
    if vector:
        problems.append(f"{len(vector)} instructions use SSE/AVX registers, first: {vector[0].strip()}")
    if "__chkstk" in code:
        problems.append("the image calls __chkstk")
    for p in problems:
        print("error:", p)
    if not problems:
        print(f"{image}: AMD64, {subsystem}, no imports, relocations present, no vector registers")
    return 1 if problems else 0

if __name__ == "__main__":
    sys.exit(main())
