#!/bin/bash
# SPDX-License-Identifier: MIT
# Our printer and parser side by side with libefivar's printer, in one program, from a
# Release build installed into a prefix: the program links that prefix's libdevpath.a and
# calls the C interface a C program calls.
#   bash bench/compare-efivar.sh [ROUNDS]      the table; its last line is the ratio line
#   bash bench/compare-efivar.sh --instructions
#                                             instructions per node (per call for one node),
#                                             counted by callgrind inside the work loop only
set -euo pipefail
cd "$(dirname "$0")/.."
Build=${BUILD_DIR:-build-release}
Prefix=$PWD/$Build/bench-prefix
Bench=$Build/compare-efivar
Out=$(mktemp -d)
Log=$Out/build.log
trap 'rm -rf "$Out"' EXIT

if ! pkg-config --exists efivar 2>/dev/null; then
  if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
    echo "installing libefivar-dev" >&2
    DEBIAN_FRONTEND=noninteractive apt-get install -y libefivar-dev >&2
  else
    echo "libefivar is missing: install Debian's libefivar-dev (apt-get install libefivar-dev) and run again" >&2
    exit 1
  fi
fi

Step() { "$@" >"$Log" 2>&1 || { cat "$Log" >&2; exit 1; }; }
Step cmake -S . -B "$Build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=clang++ \
  -DBUILD_IMAGE=OFF
Step cmake --build "$Build" -j "${JOBS:-6}" --target devpath_static devpath_shared devpath
rm -rf "$Prefix"
Step cmake --install "$Build" --prefix "$Prefix"
Step cmake -S bench/efivar -B "$Bench" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_PREFIX_PATH="$Prefix"
Step cmake --build "$Bench"
Corpora=(bench/corpus/linux-paths.txt bench/corpus/path-100.txt bench/corpus/path-100-mix.txt)

Pin=()
if command -v taskset >/dev/null; then
  # The last core this process may run on: the one least likely to hold the shell.
  Core=$(taskset -pc $$ | sed 's/.*: //' | tr ',' '\n' | tail -1 | sed 's/.*-//')
  Pin=(taskset -c "$Core")
  echo "pinned to core $Core"
else
  echo "taskset not found: running unpinned"
fi

if [ "${1:-}" != --instructions ]; then
  "${Pin[@]}" "$Bench/compare_efivar" "${Corpora[@]}" "${1:-11}"
  exit 0
fi

command -v valgrind >/dev/null || { echo "valgrind is missing (apt-get install valgrind)" >&2; exit 1; }
printf '%-20s' work
Sets=(efivar-corpus text-corpus 100 100-mix one-node)
for Set in "${Sets[@]}"; do printf ' %14s' "$Set"; done
printf '\n'
for Work in efivar efivar-two-calls print shortcuts display-only round-trip parse internal-print \
  internal-parse; do
  printf '%-20s' "$Work"
  for Set in "${Sets[@]}"; do
    Passes=20
    [ "$Set" = one-node ] && Passes=2000
    Counts=$(valgrind --tool=callgrind --callgrind-out-file="$Out/cg.out" \
      --toggle-collect='*RunPasses*' "$Bench/compare_efivar" "${Corpora[@]}" --count "$Work" \
      "$Set" "$Passes" 2>"$Out/cg.log") || { cat "$Out/cg.log" >&2; exit 1; }
    Instructions=$(sed -n 's/^summary: //p' "$Out/cg.out")
    # Per node, but per call for the one-node path, whose end node is part of the call.
    Divisor=$(echo "$Counts" | awk -v S="$Set" '{ print (S == "one-node") ? $4 : $2 }')
    awk -v I="$Instructions" -v N="$Divisor" 'BEGIN { printf " %14.0f", I / N }'
  done
  printf '\n'
done
