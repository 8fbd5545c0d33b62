#!/bin/bash
# make release on a machine without the cross compilers: it names the
# packages to install, fails, and leaves no release folder behind.
# Usage: missing_toolchain.sh SOURCE-DIR WORK-DIR
set -euo pipefail
source_dir=$1
work=$2
rm -rf "$work"
mkdir -p "$work/bin"
# Only what the script itself runs on, and the host's own compiler.
for tool in bash dirname realpath nproc git cmake g++ objcopy sha256sum cat; do
  ln -s "$(command -v "$tool")" "$work/bin/$tool"
done
status=0
PATH="$work/bin" "$source_dir/release/build-release" "$work/dist" "$work/build" 2>"$work/said" || status=$?
cat "$work/said"
[ "$status" -ne 0 ] || { echo "make release succeeded without its toolchains" >&2; exit 1; }
for package in g++-aarch64-linux-gnu g++-mingw-w64-x86-64-posix emscripten; do
  grep -q -- " $package" "$work/said" || { echo "make release did not name $package" >&2; exit 1; }
done
[ ! -e "$work/dist" ] || { echo "make release left a release folder" >&2; exit 1; }
echo "make release named the missing packages and made no folder"
