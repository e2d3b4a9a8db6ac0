#!/bin/bash
# Builds everything (both driver images, host library, tools, tests, benchmarks), then
# shows the image's headers and converts one device path each way with the tool.
set -euo pipefail
cd "$(dirname "$0")"
bash cmake/install-deps.sh
cmake --preset default
cmake --build --preset default -j "$(nproc 2>/dev/null || echo 2)"
echo "build/bin/payload-driver.efi: $(stat -c %s build/bin/payload-driver.efi) bytes"
echo "build/bin/devpath-protocols.efi: $(stat -c %s build/bin/devpath-protocols.efi) bytes"
llvm-readobj --file-headers build/bin/payload-driver.efi | grep -E 'Machine|Subsystem:'
bytes=$(build/bin/devpath parse 'PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0xFFFF,0x0)')
echo "$bytes"
build/bin/devpath print "$bytes"
