#!/bin/bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages the build and tests need (as root); lists them otherwise.
set -euo pipefail
PACKAGES=(clang lld llvm cmake ninja-build libgtest-dev libgmock-dev libbenchmark-dev
          libclang-rt-14-dev python3 python3-venv python3-setuptools python3-wheel python3-pip
          git pkg-config qemu-system-x86 qemu-system-arm qemu-system-misc u-boot-qemu mtools
          efibootmgr strace
          # The host builds for AArch64 and RISC-V 64 Linux: Debian's cross C and C++
          # libraries and linkers, qemu-user for their tests, busybox's static shell to start
          # their tool under it, dpkg-deb for the kernel the efivarfs test fetches.
          libc6-dev-arm64-cross libstdc++-12-dev-arm64-cross binutils-aarch64-linux-gnu
          libc6-dev-riscv64-cross libstdc++-12-dev-riscv64-cross binutils-riscv64-linux-gnu
          qemu-user-static busybox-static dpkg
          # The Debian package: dpkg-shlibdeps and dpkg-architecture, file and readelf for
          # CPack's dependency list.
          dpkg-dev file binutils)
missing=()
for p in "${PACKAGES[@]}"; do dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p"); done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -eq 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "missing packages (run as root to install them): ${missing[*]}" >&2
fi
