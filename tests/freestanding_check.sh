#!/bin/sh
# Compiles the show and the console core as the DOS build does (16-bit code,
# freestanding, no exceptions, RTTI or thread-safe statics) and fails when the
# objects need anything from outside but the four memory functions a
# freestanding C++ compiler may call, and the console the backend supplies.
# Usage: freestanding_check.sh C++-COMPILER SOURCE-DIR WORK-DIR
set -eu
compiler=$1
source_dir=$2
work=$3
rm -rf "$work"
mkdir -p "$work/include/gnu"
# libstdc++'s headers want the 32-bit C library's stubs file; none is needed.
: > "$work/include/gnu/stubs-32.h"
objects=""
for source in "$source_dir"/console/*.cpp "$source_dir"/release_screen/*.cpp; do
  object="$work/$(basename "$source" .cpp).o"
  "$compiler" -std=c++20 -m16 -march=i386 -Os -ffreestanding -fno-exceptions -fno-rtti \
    -fno-threadsafe-statics -fno-pie -fno-pic -fno-stack-protector -fno-asynchronous-unwind-tables \
    -Wall -Wextra -Wpedantic -Werror -isystem "$work/include" -I "$source_dir" -c "$source" -o "$object"
  objects="$objects $object"
done
ld -m elf_i386 -r -o "$work/core.o" $objects
needed=$(nm -u "$work/core.o" | awk '{ print $2 }' |
  grep -v -x -e memcpy -e memmove -e memset -e memcmp -e _ZN7console13SystemConsoleEv || true)
if [ -n "$needed" ]; then
  echo "The freestanding objects need:" >&2
  echo "$needed" | c++filt >&2
  exit 1
fi
echo "freestanding: the core needs nothing but memcpy, memmove, memset, memcmp and its console"
