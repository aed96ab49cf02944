#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, `fuzz` preset, address sanitizer) and runs them.
#   tools/fuzz.sh --brief   bounded runs, as part of the test command
#   tools/fuzz.sh [SECONDS] longer runs (default 600 seconds per target)
# Findings (crash-*, leak-*, timeout-*) are written to build/fuzz/findings/.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" = "--brief" ]; then
  limits=(-runs=200000 -max_total_time=60)
else
  limits=(-max_total_time="${1:-600}")
fi

cmake --preset fuzz >/dev/null
cmake --build build/fuzz --target fuzz_opened_block -j2

mkdir -p build/fuzz/findings build/fuzz/corpus/opened_block
build/fuzz/tests/package/fuzz/fuzz_opened_block "${limits[@]}" -max_len=1100 \
  -artifact_prefix=build/fuzz/findings/ -print_final_stats=1 build/fuzz/corpus/opened_block 2>&1 | tail -n 12
