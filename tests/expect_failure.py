#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Runs a command that must fail: passes only when it exits non-zero and its output
matches the expected text (a regular expression), so a check is seen to refuse the fault
it is given and not merely to stop.

usage: expect_failure.py REGEX command [arguments...]"""
import re
import subprocess
import sys


def main():
    expected, command = sys.argv[1], sys.argv[2:]
    result = subprocess.run(command, capture_output=True, text=True)
    output = result.stdout + result.stderr
    print(output, end="")
    if result.returncode == 0:
        print(f"FAILED: the command succeeded; it must refuse the fault")
        return 1
    if not re.search(expected, output, re.M):
        print(f"FAILED: exit status {result.returncode}, but no line matches {expected!r}")
        return 1
    print(f"refused as expected (exit status {result.returncode})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
