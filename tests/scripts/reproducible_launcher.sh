#!/usr/bin/env bash
# Builds the launcher a second time, from the same sources and key, in another folder and later than
# the first, and compares the two executables byte for byte: no link time and no build folder may
# reach the file.
#   reproducible_launcher.sh SOURCE_DIR TOOLCHAIN PUBLIC_KEY FIRST_EXE WORK_DIR
set -euo pipefail
source_dir=$1 toolchain=$2 public_key=$3 first=$4 work=$5

rm -rf "$work"
tree=$work/a/deeper/tree # another path, of another length
cmake -S "$source_dir" -B "$tree" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
  -DTARNWICK_BENCH=OFF -DTARNWICK_RELEASE=ON -DTARNWICK_PUBLIC_KEY="$public_key" >"$work.log" 2>&1 ||
  { cat "$work.log"; exit 1; }
cmake --build "$tree" -j 2 --target launcher >>"$work.log" 2>&1 || { cat "$work.log"; exit 1; }
second=$tree/app/tarnwick.exe
if cmp "$first" "$second"; then
  echo "same bytes: $first and $second ($(stat -c %s "$first") bytes)"
  rm -rf "$work"
else
  echo "the two builds differ; kept in $work" >&2
  exit 1
fi
