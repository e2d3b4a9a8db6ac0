#!/bin/bash
# Times our path printer and parser against libefivar's printer on the same binary
# paths, in one program, from a Release build: bash bench/compare-efivar.sh [REPETITIONS]
# Its last line is the ratio line (each of ours per node over efivar's print per node).
set -euo pipefail
Log=$(mktemp)
trap 'rm -f "$Log"' EXIT
cd "$(dirname "$0")/.."
Build=${BUILD_DIR:-build-release}
Repetitions=${1:-11}

if ! pkg-config --exists efivar 2>/dev/null; then
  if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
    echo "installing libefivar-dev" >&2
    DEBIAN_FRONTEND=noninteractive apt-get install -y libefivar-dev >&2
  else
    echo "libefivar is missing: install Debian's libefivar-dev (apt-get install libefivar-dev) and run again" >&2
    exit 1
  fi
fi

cmake -S . -B "$Build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=clang++ \
  -DBUILD_IMAGE=OFF -DBUILD_EFIVAR_COMPARISON=ON >"$Log" 2>&1 ||
  { cat "$Log" >&2; exit 1; }
cmake --build "$Build" -j "${JOBS:-6}" --target compare_efivar >"$Log" 2>&1 || { cat "$Log" >&2; exit 1; }

Pin=()
if command -v taskset >/dev/null; then
  # The last core this process may run on: the one least likely to hold the shell.
  Core=$(taskset -pc $$ | sed 's/.*: //' | tr ',' '\n' | tail -1 | sed 's/.*-//')
  Pin=(taskset -c "$Core")
  echo "pinned to core $Core"
else
  echo "taskset not found: running unpinned"
fi
"${Pin[@]}" "$Build/bin/compare_efivar" bench/corpus/linux-paths.txt bench/corpus/path-100.txt \
  "$Repetitions"
