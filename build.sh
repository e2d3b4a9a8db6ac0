#!/bin/bash
# SPDX-License-Identifier: MIT
# Builds everything (both driver images for each machine, host library, tools, tests,
# benchmarks), then shows the images' sizes and machines and converts one device path
# each way with the tool.
set -euo pipefail
cd "$(dirname "$0")"
bash cmake/install-deps.sh
cmake --preset default
cmake --build --preset default -j "$(nproc 2>/dev/null || echo 2)"
for machine in "" aa64/ riscv64/; do
  for image in payload-driver devpath-protocols; do
    file="build/bin/${machine}${image}.efi"
    echo "$file: $(stat -c %s "$file") bytes, $(llvm-readobj --file-headers "$file" | grep -m1 'Machine:' | sed 's/^ *//')"
  done
done
bytes=$(build/bin/devpath parse 'PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0xFFFF,0x0)')
echo "$bytes"
build/bin/devpath print "$bytes"
