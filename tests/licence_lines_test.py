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
        listed = []
        for d, _, files in os.walk(root):
            top = os.path.relpath(d, root).split(os.sep)[0]
            if top == ".git" or top.startswith("build"):
                continue  # the build folders' own files are not the tree's sources
            listed += [os.path.relpath(os.path.join(d, f), root) for f in files]
    for name in filter(None, listed):
        if name.startswith(DATA_DIRS) or os.path.basename(name) in NOT_SOURCE:
            continue
        if name.endswith((".md", ".json")):
            continue
        yield name


def missing(root):
    """The source files without the line; None when no source file was found at all."""
    names = list(source_files(root))
    if not names:
        return None
    lacking = []
    for name in names:
        with open(os.path.join(root, name), "rb") as f:
            head = f.read(400)
        if LINE.encode() not in head:
            lacking.append(name)
    return lacking


def main():
    if sys.argv[1:] == ["--self-test"]:
        with tempfile.TemporaryDirectory() as parent:
            # The tree lies below a folder named like a build folder, as a checkout may.
            root = os.path.join(parent, "build-area", "src")
            for name, text in (("a.cpp", "// " + LINE + "\nint a;\n"), ("b.py", "print(1)\n"),
                               ("README.md", "prose\n"), ("build/c.py", "print(2)\n")):
                os.makedirs(os.path.dirname(os.path.join(root, name)), exist_ok=True)
                with open(os.path.join(root, name), "w") as f:
                    f.write(text)
            found = missing(root)
            if found != ["b.py"]:
                print("the check found", found, "where only b.py lacks the line")
                return 1
            if missing(os.path.join(parent, "empty-tree")) is not None:
                print("the check passed a tree without a source file")
                return 1
            print("the check names the one file without the line, and no tree passes empty")
            return 0
    lacking = missing(sys.argv[1])
    if lacking is None:
        print(f"no source file found in {sys.argv[1]}")
        return 1
    for name in lacking:
        print(f"{name}: no '{LINE}' line in its first 400 bytes")
    if not lacking:
        print("every source file names its licence")
    return 1 if lacking else 0


sys.exit(main())
