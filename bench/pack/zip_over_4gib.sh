#!/usr/bin/env bash
# The packager's ZIP writer past 4 GiB: a 4.5 GiB entry stored (the entries after it and the directory
# then lie past 4 GiB), deflated (only its sizes pass 4 GiB) and incompressible (deflated, then stored
# over it), each read back whole by the launcher's reader, Python's zipfile and libzip. It takes
# minutes and about 5 GB of disk at a time, so it is not part of the test command.
#
# zip_over_4gib.sh [BUILD_DIR [SCRATCH_DIR]]   defaults: build/native, $TMPDIR or /tmp
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/native}
scratch=${2:-${TMPDIR:-/tmp}}
tests="$build/tests/tools/pack/zip_archive_writer_tests"

[ -x "$tests" ] || { echo "no $tests: build the target zip_archive_writer_tests first" >&2; exit 1; }
needed_kib=$((6 * 1024 * 1024))
free_kib=$(df -Pk "$scratch" | awk 'NR == 2 { print $4 }')
if ((free_kib < needed_kib)); then
  echo "$scratch has $((free_kib / 1024)) MiB free; this needs 6 GiB: name another folder" >&2
  exit 1
fi
start=$(date +%s)
TMPDIR="$scratch" "$tests" --gtest_also_run_disabled_tests --gtest_filter='*EntriesPast4GiB*'
echo "zip_over_4gib: $(($(date +%s) - start)) s"
