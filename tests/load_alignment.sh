#!/bin/bash
# An ELF program loads on kernels of pages up to ALIGN bytes (64 KiB for
# 64-bit ARM, whose kernels come with 4, 16 or 64 KiB pages): each of its
# loaded segments is aligned to ALIGN or more, and its place in the file
# falls on the same place in a page as its address.
# Usage: load_alignment.sh READELF PROGRAM ALIGN
set -euo pipefail
readelf=$1
program=$2
align=$3
loads=0
faults=0
# Each LOAD row: type, offset, address, physical address, sizes, flags, alignment.
while read -r -a fields; do
  [ "${fields[0]:-}" = LOAD ] || continue
  offset=${fields[1]} address=${fields[2]} segment_align=${fields[-1]}
  loads=$((loads + 1))
  if ((segment_align < align || offset % align != address % align)); then
    echo "the segment at $address (file offset $offset) is aligned to $segment_align, not $align"
    faults=$((faults + 1))
  fi
done < <("$readelf" -lW "$program")
[ "$loads" -gt 0 ] || { echo "$program has no loaded segment" >&2; exit 1; }
[ "$faults" -eq 0 ] || exit 1
echo "$loads loaded segments, each aligned to $align bytes or more"
