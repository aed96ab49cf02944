#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, `fuzz` preset, address sanitizer) and runs them: the opened-block
# checks and the ZIP reader.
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
cmake --build build/fuzz --target fuzz_opened_block fuzz_zip_reader zip_fuzz_seeds -j2

mkdir -p build/fuzz/findings build/fuzz/corpus/opened_block build/fuzz/corpus/zip_reader build/fuzz/seeds/zip_reader
build/fuzz/tests/package/fuzz/fuzz_opened_block "${limits[@]}" -max_len=1100 \
  -artifact_prefix=build/fuzz/findings/ -print_final_stats=1 build/fuzz/corpus/opened_block 2>&1 | tail -n 12

# The ZIP reader starts from small archives written by the tests' ZIP writer; new inputs go to corpus/.
build/fuzz/tests/package/zip/fuzz/zip_fuzz_seeds build/fuzz/seeds/zip_reader
build/fuzz/tests/package/zip/fuzz/fuzz_zip_reader "${limits[@]}" -max_len=8192 -timeout=10 -rss_limit_mb=1024 \
  -artifact_prefix=build/fuzz/findings/ -print_final_stats=1 \
  build/fuzz/corpus/zip_reader build/fuzz/seeds/zip_reader 2>&1 | tail -n 12
