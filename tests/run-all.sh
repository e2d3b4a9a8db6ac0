#!/bin/bash
# SPDX-License-Identifier: MIT
# Every test: the normal build, the builds for AArch64 and RISC-V 64 Linux, the sanitizer
# build, the ThreadSanitizer build of the C interface, the build for size, and a short run of
# every fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."
bash cmake/install-deps.sh
jobs=$(nproc 2>/dev/null || echo 2)
# Each build's seconds, printed at the end, so a slow step shows where it is.
timings=()
started=$SECONDS
took() { timings+=("$1: $((SECONDS - started)) s"); started=$SECONDS; }
trap 'printf "%s\n" "${timings[@]}"' EXIT
took "packages"

cmake --preset default
cmake --build --preset default -j "$jobs"
ctest --preset default
took "default build and tests"

# The host library, tool and tests built for AArch64 and RISC-V 64 Linux, run under
# qemu-user; each tool's answers compared with the default build's, and the AArch64 tool
# run against a real firmware's efivarfs.
for machine in aarch64 riscv64; do
  cmake --preset "linux-$machine"
  cmake --build --preset "linux-$machine" -j "$jobs"
  ctest --preset "linux-$machine"
  took "linux-$machine build and tests"
done

cmake --preset sanitize
cmake --build --preset sanitize -j "$jobs"
ctest --preset sanitize
took "sanitize build and tests"

# libdevpath.so and the C interface's tests (threads included) under ThreadSanitizer.
cmake --preset tsan
cmake --build --preset tsan -j "$jobs"
ctest --preset tsan
took "tsan build and tests"

# The host library, the tool and every host test built for size, as the images are, so the
# images' code path runs under the host tests too.
cmake --preset size
cmake --build --preset size -j "$jobs"
ctest --preset size
took "size build and tests"

if [ -f fuzz/CMakeLists.txt ]; then
  cmake --preset fuzz
  cmake --build --preset fuzz -j "$jobs"
  bash fuzz/run.sh smoke
  took "fuzz build and smoke run"
fi
