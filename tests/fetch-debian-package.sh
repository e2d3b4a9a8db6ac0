#!/bin/bash
# SPDX-License-Identifier: MIT
# Fetches Debian packages of one architecture with `apt-get download`, as a user would,
# and unpacks each with `dpkg -x`. Nothing is installed: apt's state is private to DEST,
# so fetching arm64 packages needs no `dpkg --add-architecture` on an amd64 machine.
#   fetch-debian-package.sh ARCH DEST PACKAGE...
# Each PACKAGE ends up unpacked in DEST/PACKAGE/ (kept: a second call fetches nothing).
# Exit status 77 when a package cannot be fetched, so a test can report itself skipped.
set -euo pipefail
arch=$1 dest=$2
shift 2
mkdir -p "$dest"
dest=$(cd "$dest" && pwd)
state=$dest/apt-state
options=(-o "APT::Architecture=$arch" -o "APT::Architectures::=$arch"
         -o "Dir::State=$state" -o "Dir::State::status=$state/status"
         -o "Dir::Cache=$state/cache" -o "Debug::NoLocking=1" -o "APT::Sandbox::User=root")
missing=()
for package in "$@"; do [ -d "$dest/$package" ] || missing+=("$package"); done
[ ${#missing[@]} -eq 0 ] && exit 0
mkdir -p "$state/lists/partial" "$state/cache/archives/partial" "$dest/debs"
touch "$state/status"
if ! apt-get "${options[@]}" update -qq >"$dest/apt.log" 2>&1; then
  echo "cannot fetch the $arch package lists (see $dest/apt.log)" >&2
  exit 77
fi
for package in "${missing[@]}"; do
  if ! (cd "$dest/debs" && apt-get "${options[@]}" download "$package:$arch") >>"$dest/apt.log" 2>&1; then
    echo "cannot fetch $package:$arch (see $dest/apt.log)" >&2
    exit 77
  fi
  deb=$(ls "$dest/debs/${package}_"*"_$arch.deb" "$dest/debs/${package}_"*"_all.deb" 2>/dev/null | head -n1 || true)
  rm -rf "$dest/$package.partial"
  dpkg -x "$deb" "$dest/$package.partial"
  mv "$dest/$package.partial" "$dest/$package"
done
