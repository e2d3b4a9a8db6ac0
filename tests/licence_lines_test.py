#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Every source file of the tree names its licence in an SPDX-License-Identifier line
near its top. Data (fuzz seeds, benchmark corpora), prose and JSON carry none.

  licence_lines_test.py SOURCE_DIR   the files git tracks there (every file when it is
                                     not a git checkout)
  licence_lines_test.py --self-test  the check on a small tree of its own, one file
                                     without the line"""
import os
import subprocess
import sys
import tempfile

LINE = "SPDX-License-Identifier: MIT"
DATA_DIRS = ("fuzz/seeds/", "bench/corpus/")
NOT_SOURCE = {"LICENSE", ".gitignore"}


def source_files(root):
    try:
        listed = subprocess.run(["git", "-C", root, "ls-files"], capture_output=True,
                                text=True, check=True).stdout.split("\n")
    except (OSError, subprocess.CalledProcessError):
        listed = [os.path.relpath(os.path.join(d, f), root)
                  for d, _, files in os.walk(root) if "/.git" not in d and "/build" not in d
                  for f in files]
    for name in filter(None, listed):
        if name.startswith(DATA_DIRS) or os.path.basename(name) in NOT_SOURCE:
            continue
        if name.endswith((".md", ".json")):
            continue
        yield name


def missing(root):
    lacking = []
    for name in source_files(root):
        with open(os.path.join(root, name), "rb") as f:
            head = f.read(400)
        if LINE.encode() not in head:
            lacking.append(name)
    return lacking


def main():
    if sys.argv[1:] == ["--self-test"]:
        with tempfile.TemporaryDirectory() as root:
            for name, text in (("a.cpp", "// " + LINE + "\nint a;\n"), ("b.py", "print(1)\n"),
                               ("README.md", "prose\n")):
                with open(os.path.join(root, name), "w") as f:
                    f.write(text)
            found = missing(root)
            if found != ["b.py"]:
                print("the check found", found, "where only b.py lacks the line")
                return 1
            print("the check names the one file without the line")
            return 0
    lacking = missing(sys.argv[1])
    for name in lacking:
        print(f"{name}: no '{LINE}' line in its first 400 bytes")
    if not lacking:
        print("every source file names its licence")
    return 1 if lacking else 0


sys.exit(main())
