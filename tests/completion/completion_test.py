#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The bash completion of devpath, sourced into a plain bash: each row is the words of a
command line as bash splits them (the last one being completed) and the completions it
must give, over a fixture efivarfs directory of Boot0001, Boot0003, Boot00A0, Driver0002
and a near miss, Boot01 (exits 0 when every row holds)."""

import pathlib
import re
import subprocess
import sys
import tempfile

SCRIPT = pathlib.Path(sys.argv[1]).resolve()
TOOL = sys.argv[2] if len(sys.argv) > 2 else None  # the tool whose --help the options match
SUFFIX = "-8be4df61-93ca-11d2-aa0d-00e098032b8c"


def complete(words, cwd):
    program = ('source "$0"; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _devpath; '
               'printf "%s\\n" "${COMPREPLY[@]}"')
    result = subprocess.run(["bash", "--norc", "--noprofile", "-c", program, SCRIPT, *words],
                            capture_output=True, text=True, cwd=cwd)
    if result.returncode != 0 or result.stderr:
        return [f"(bash failed: {result.stderr.strip()})"]
    return sorted(line for line in result.stdout.splitlines() if line)


def main():
    with tempfile.TemporaryDirectory() as work:
        efivars = pathlib.Path(work) / "efivars"
        efivars.mkdir()
        for name in ("Boot0001", "Boot0003", "Boot00A0", "Driver0002", "Boot01", "BootOrder"):
            (efivars / (name + SUFFIX)).write_bytes(b"\x07\x00\x00\x00")
        (pathlib.Path(work) / "efi-copy").mkdir()
        d = str(efivars)
        commands = ["--help", "--version", "boot-entries", "load-option", "make-load-option",
                    "parse", "parse-node", "print", "print-node"]
        boot = ["0001", "0003", "00A0"]
        rows = [
            (["devpath", ""], commands),
            (["devpath", "pa"], ["parse", "parse-node"]),
            (["devpath", "print", "--"],
             ["--display-only", "--file", "--hex-file", "--round-trip", "--shortcuts"]),
            (["devpath", "boot-entries", ""],
             ["--dir", "--json", "--short", "add", "next", "order", "remove", "set", "timeout"]),
            (["devpath", "boot-entries", "add", "--n"], ["--no-order", "--number"]),
            (["devpath", "boot-entries", "add", "--label=x", "--opt"],
             ["--optional-data-file", "--optional-data-hex", "--optional-data-text"]),
            (["devpath", "make-load-option", "--st"], ["--strict"]),
            (["devpath", "make-load-option", "--optional-data-"],
             ["--optional-data-file", "--optional-data-hex", "--optional-data-text"]),
            (["devpath", "boot-entries", "order", "--c"], ["--clear"]),
            # Entry numbers, from --dir in each of its forms; --driver picks Driver####.
            (["devpath", "boot-entries", "remove", "--dir", d, ""], boot),
            (["devpath", "boot-entries", "--dir", "=", d, "set", "0"], boot),
            (["devpath", "boot-entries", "next", f"--dir={d}", "00"], boot),
            (["devpath", "boot-entries", "remove", "--driver", "--dir", d, ""], ["0002"]),
            (["devpath", "boot-entries", "set", "--dir", d, "0003", "--a"], ["--active"]),
            (["devpath", "boot-entries", "order", "--dir", d, "0003,"], ["0003,0001", "0003,00A0"]),
            (["devpath", "boot-entries", "order", "--dir", d, "0003,0001,00"], ["0003,0001,00A0"]),
            (["devpath", "boot-entries", "timeout", "--dir", d, ""], ["--clear", "--dir", "--dry-run"]),
            # Option values: directories for --dir, in both forms, nothing for a label.
            (["devpath", "boot-entries", "--dir", "efi"], ["efi-copy", "efivars"]),
            (["devpath", "boot-entries", "--dir=efi-"], ["--dir=efi-copy"]),
            (["devpath", "boot-entries", "--dir", "=", "efiv"], ["efivars"]),
            (["devpath", "boot-entries", "add", "--label", ""], []),
        ]
        failures = 0
        for words, expected in rows:
            got = complete(words, work)
            if got != sorted(expected):
                failures += 1
                print(f"FAIL: {' '.join(words)!r}: {got} instead of {sorted(expected)}")
        print(f"{len(rows) - failures} of {len(rows)} completions as expected")
        if TOOL is not None:
            # Every option the tool's help names is offered somewhere, and no other.
            text = subprocess.run([TOOL, "--help"], capture_output=True, text=True).stdout
            named = set(re.findall(r"(?<![\w-])--[a-z][a-z-]*", text)) - {"--option"}
            offered = set()
            for command in commands:
                offered.update(complete(["devpath", command, "--"], work))
            for verb in ("add", "remove", "set", "order", "next", "timeout"):
                offered.update(complete(["devpath", "boot-entries", verb, "--"], work))
            offered = {word for word in offered if word.startswith("--")}
            if not named or named != offered:
                failures += 1
                print(f"FAIL: options in --help only: {sorted(named - offered)}; "
                      f"completed only: {sorted(offered - named)}")
            else:
                print(f"the {len(named)} options of --help are the ones completed")
        return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
