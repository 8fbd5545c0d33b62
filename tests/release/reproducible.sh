#!/bin/bash
# Builds the release folder twice, from two copies of the source tree in
# folders of different names and at different times, and fails unless both
# hold the same files with the same bytes, every checksum right.
# Usage: reproducible.sh SOURCE-DIR WORK-DIR
set -euo pipefail
source_dir=$1
work=$2
rm -rf "$work"
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "$source_dir" log -1 --format=%ct)}
copy() {  # DESTINATION
  mkdir -p "$1"
  git -C "$source_dir" ls-files -z --cached --others --exclude-standard |
    (cd "$source_dir" && xargs -0 cp --parents -t "$1")
}
copy "$work/first/src"
copy "$work/second-build/source-tree"
"$work/first/src/release/build-release" "$work/first/dist" "$work/first/build"
sleep 2
"$work/second-build/source-tree/release/build-release" "$work/second-build/dist" "$work/second-build/build"
(cd "$work/first/dist" && sha256sum --quiet -c SHA256SUMS)
if ! diff -r "$work/first/dist" "$work/second-build/dist"; then
  echo "The two release folders differ." >&2
  exit 1
fi
echo "Both release folders hold the same $(find "$work/first/dist" -type f | wc -l) files, byte for byte."
