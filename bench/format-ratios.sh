#!/bin/bash
# SPDX-License-Identifier: MIT
# The format engine against the C library's snprintf on the printers' formats, from a
# Release build, repetitions interleaved at random, one pinned core when taskset is there:
# bash bench/format-ratios.sh [REPETITIONS]. Prints each engine variant's median time over
# snprintf's for the same format; only ratios from one run mean anything.
# bash bench/format-ratios.sh --instructions counts instructions per call with callgrind
# instead, the same formats and variants, which a busy machine cannot blur.
set -euo pipefail
cd "$(dirname "$0")/.."
Build=${BUILD_DIR:-build-release}
Repetitions=${1:-9}
Log=$(mktemp)
Json=$(mktemp)
trap 'rm -f "$Log" "$Json"' EXIT

cmake -S . -B "$Build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=clang++ \
  -DBUILD_IMAGE=OFF >"$Log" 2>&1 || { cat "$Log" >&2; exit 1; }
if [ "$Repetitions" = --instructions ]; then
  cmake --build "$Build" -j "${JOBS:-6}" --target format_instructions >"$Log" 2>&1 ||
    { cat "$Log" >&2; exit 1; }
  Calls=10000
  Sides=(Engine EngineUcs2 EngineUcs2Format EnginePrinter Snprintf)
  printf '%-10s' format
  for Side in "${Sides[@]}"; do printf ' %17s' "$Side"; done
  printf '   (instructions per call; engine / snprintf)\n'
  for Format in Pci Guid HardDrive TwoWide Uart; do
    printf '%-10s' "$Format"
    declare -A Count=()
    for Side in "${Sides[@]}"; do
      valgrind --tool=callgrind --callgrind-out-file="$Json" --toggle-collect='*RunCalls*' \
        "$Build/bin/format_instructions" "$Format" "$Side" "$Calls" >/dev/null 2>"$Log" ||
        { cat "$Log" >&2; exit 1; }
      Count[$Side]=$(( $(sed -n 's/^summary: //p' "$Json") / Calls ))
    done
    for Side in "${Sides[@]}"; do
      if [ "$Side" = Snprintf ]; then
        printf ' %17s' "${Count[$Side]}"
      else
        printf ' %17s' "${Count[$Side]} ($(awk -v A="${Count[$Side]}" -v B="${Count[Snprintf]}" 'BEGIN { printf "%.2f", A / B }'))"
      fi
    done
    printf '\n'
  done
  exit 0
fi
cmake --build "$Build" -j "${JOBS:-6}" --target format_bench >"$Log" 2>&1 || { cat "$Log" >&2; exit 1; }

Pin=()
if command -v taskset >/dev/null; then
  Core=$(taskset -pc $$ | sed 's/.*: //' | tr ',' '\n' | tail -1 | sed 's/.*-//')
  Pin=(taskset -c "$Core")
fi
"${Pin[@]}" "$Build/bin/format_bench" --benchmark_repetitions="$Repetitions" \
  --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
  --benchmark_format=json --benchmark_out="$Json" --benchmark_out_format=json >/dev/null
python3 - "$Json" <<'PY'
import json, sys
medians = {}
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b.get("aggregate_name") == "median":
        medians[b["run_name"]] = b["real_time"]
rows = {}
for name, time in medians.items():
    _, format_name, side = name.split("_", 2)
    rows.setdefault(format_name, {})[side] = time
print(f"{'format':10s} {'snprintf ns':>12s}  engine / snprintf")
for format_name, sides in rows.items():
    base = sides.get("Snprintf")
    ratios = "  ".join(f"{side} {time / base:.2f}" for side, time in sides.items() if side != "Snprintf")
    print(f"{format_name:10s} {base:12.1f}  {ratios}")
PY
