#!/bin/bash
# SPDX-License-Identifier: MIT
# Instructions per node for print and parse of the 100-node path, counted by callgrind
# inside the work loop only, from a Release build: bash bench/count-instructions.sh
# A count does not drift with the machine's load the way a clock does.
set -euo pipefail
cd "$(dirname "$0")/.."
Build=${BUILD_DIR:-build-release}
Passes=${PASSES:-200}
Corpus=${1:-bench/corpus/path-100.txt}
Out=$(mktemp -d)
Log=$Out/build.log
trap 'rm -rf "$Out"' EXIT

cmake -S . -B "$Build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=clang++ \
  -DBUILD_IMAGE=OFF >"$Log" 2>&1 ||
  { cat "$Log" >&2; exit 1; }
cmake --build "$Build" -j "${JOBS:-6}" --target path_instructions >"$Log" 2>&1 || { cat "$Log" >&2; exit 1; }

for Mode in print shortcuts roundtrip parse; do
  Nodes=$(valgrind --tool=callgrind --callgrind-out-file="$Out/$Mode.out" \
    --toggle-collect='*RunPasses*' "$Build/bin/path_instructions" "$Mode" "$Passes" "$Corpus" \
    2>"$Out/$Mode.log" | sed -n 's/^nodes //p')
  Instructions=$(sed -n 's/^summary: //p' "$Out/$Mode.out")
  awk -v M="$Mode" -v I="$Instructions" -v N="$Nodes" \
    'BEGIN { printf "%-10s %10.0f instructions/node\n", M, I / N }'
done
