#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The same answers on every host: this build's tool (another machine's, under qemu-user)
and the build machine's tool must print and parse a corpus byte for byte alike.

The corpus: the Linux boot paths of the benchmarks, the node case table's texts and bytes,
and the firmware test's keyword paths (every keyword). Each path's bytes (parsed by the
build machine's tool, and each node case's bytes with an end node) are printed under every
set of flags, and each again cut short by two bytes, which is malformed; every text is
parsed, with and without --strict. Standard output, standard error and the exit status
must be identical."""
import argparse
import glob
import itertools
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
LITERAL = re.compile(r'"((?:[^"\\]|\\.)*)"')
END_NODE = "7FFF0400"


def unescape(text):
    return re.sub(r"\\(.)", r"\1", text)


def corpus_texts():
    texts = []
    for path in sorted(glob.glob(os.path.join(SOURCE, "bench", "corpus", "*.txt"))):
        with open(path, encoding="utf-8") as f:
            texts += [line.strip() for line in f if line.strip() and not line.startswith("#")]
    with open(os.path.join(SOURCE, "firmware_test", "keyword_paths.inc"), encoding="utf-8") as f:
        texts += [unescape(m.group(1)) for line in f if not line.lstrip().startswith("//")
                  for m in LITERAL.finditer(line)]
    hexes = []
    for path in sorted(glob.glob(os.path.join(HERE, "cases", "*.inc"))):
        with open(path, encoding="utf-8") as f:
            for line in f:
                text = re.search(r'\.Text = "((?:[^"\\]|\\.)*)"', line)
                data = re.search(r'\.Hex = "([0-9A-Fa-f]*)"', line)
                if text:
                    texts.append(unescape(text.group(1)))
                if data:
                    hexes.append(data.group(1) + END_NODE)
    return [t for t in texts if "\n" not in t], hexes


def run(tool, args, items):
    result = subprocess.run([tool, *args], input="".join(i + "\n" for i in items).encode(),
                            capture_output=True, timeout=120)
    return result.stdout, result.stderr, result.returncode


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tool", required=True, help="this build's tool")
    parser.add_argument("--reference", required=True, help="the build machine's tool")
    args = parser.parse_args()
    if not os.path.exists(args.reference):
        print(f"FAILED: {args.reference} is missing: build the default preset first "
              "(cmake --preset default && cmake --build --preset default)")
        return 1
    texts, case_hexes = corpus_texts()
    parsed = run(args.reference, ["parse"], texts)[0].decode().splitlines()
    hexes = [h for h in parsed if h] + case_hexes
    hexes += [h[:-4] for h in hexes]  # each cut short by two bytes
    runs = [(["parse"], texts), (["parse", "--strict"], texts)]
    flags = ["--display-only", "--shortcuts", "--round-trip"]
    for count in range(len(flags) + 1):
        runs += [(["print", *chosen], hexes) for chosen in itertools.combinations(flags, count)]
    failures = 0
    for command, items in runs:
        ours, theirs = run(args.tool, command, items), run(args.reference, command, items)
        lines = theirs[0].decode().split("\n")[:-1]
        answered = sum(1 for line in lines if line)
        # A run that answers nothing, or not one line per item, proves nothing.
        if len(lines) != len(items) or answered < len(items) // 3 or theirs[2] not in (0, 1):
            print(f"FAILED: {' '.join(command)}: the build machine's tool gave {len(lines)} lines "
                  f"({answered} answers) for {len(items)} items, exit {theirs[2]}")
            failures += 1
            continue
        if ours == theirs:
            print(f"same: {' '.join(command)} ({len(items)} items, {answered} answered, "
                  f"{theirs[1].count(b'error:')} errors)")
            continue
        failures += 1
        print(f"FAILED: {' '.join(command)}: exit {ours[2]}, the build machine's {theirs[2]}")
        for stream, mine, other in (("output", ours[0], theirs[0]), ("errors", ours[1], theirs[1])):
            for number, (a, b) in enumerate(itertools.zip_longest(
                    mine.split(b"\n"), other.split(b"\n")), 1):
                if a != b:
                    print(f"  {stream} line {number}:\n    here:  {a!r}\n    build: {b!r}")
                    break
    print(f"{len(runs)} runs, {failures} differ")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
