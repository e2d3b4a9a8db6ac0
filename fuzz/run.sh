#!/bin/bash
# SPDX-License-Identifier: MIT
# Runs every fuzz target on its checked-in seed corpus.
#   fuzz/run.sh smoke           a few seconds each (CI)
#   fuzz/run.sh long SECONDS    SECONDS each, keeping what they find under build-fuzz/corpus
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:-smoke}
seconds=${2:-5}
[ "$mode" = smoke ] && seconds=5
bin=build-fuzz/bin
targets=(parse_node_fuzz print_node_fuzz format_fuzz converters_fuzz path_fuzz protocols_fuzz
         load_options_fuzz c_interface_fuzz)
status=0
# The targets are independent: all run at once, each into its own log, reported in order.
pids=()
for target in "${targets[@]}"; do
  if [ ! -x "$bin/$target" ]; then
    echo "error: $bin/$target was not built" >&2
    status=1
    pids+=("")
    continue
  fi
  seeds=fuzz/seeds/$target
  # The C interface's target reads the protocols target's inputs.
  [ "$target" = c_interface_fuzz ] && seeds=fuzz/seeds/protocols_fuzz
  work=build-fuzz/corpus/$target
  mkdir -p "$work" "$seeds"
  ASAN_OPTIONS=detect_leaks=1 "$bin/$target" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix=build-fuzz/$target- "$work" \
    "$seeds" >"build-fuzz/$target.log" 2>&1 &
  pids+=("$!")
done
for i in "${!targets[@]}"; do
  target=${targets[$i]}
  [ -n "${pids[$i]}" ] || continue
  log=build-fuzz/$target.log
  echo "== $target: ${seconds}s"
  if ! wait "${pids[$i]}"; then
    status=1
    tail -40 "$log"
  fi
  grep -E '^(stat::number_of_executed_units|stat::new_units_added)|cov: ' "$log" | tail -3 || true
done
exit $status
