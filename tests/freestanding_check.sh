#!/bin/sh
# Compiles the show and the console core with the DOS build's flags (16-bit
# code, freestanding, no exceptions, RTTI or thread-safe statics) and fails
# when the objects need anything from outside but the four memory functions
# a freestanding C++ compiler may call, and the console the backend supplies.
# Usage: freestanding_check.sh C++-COMPILER SOURCE-DIR WORK-DIR DOS-FLAGS...
set -eu
compiler=$1
source_dir=$2
work=$3
shift 3
rm -rf "$work"
mkdir -p "$work"
objects=""
for source in "$source_dir"/console/*.cpp "$source_dir"/release_screen/*.cpp; do
  # The POSIX and Windows programs' stand-ins for their C++ library's
  # failure paths, on malloc and abort: no part of the show.
  [ "$(basename "$source")" != runtime_aborts.cpp ] || continue
  object="$work/$(basename "$source" .cpp).o"
  "$compiler" -std=c++20 -Os "$@" -Wall -Wextra -Wpedantic -Werror -I "$source_dir" \
    -c "$source" -o "$object"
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
