#!/usr/bin/env bash
# The test command: installs what is missing, then configures, builds and tests every
# configuration (native, native with sanitizers, Windows under Wine) and runs the fuzzers briefly,
# after checking that the sources are formatted as .clang-format says.
# Exits non-zero on the first failure.
set -euo pipefail
cd "$(dirname "$0")/.."
# The Windows tests' display and Wine server end with this script, however it ends.
source tools/session.sh

tools/install-deps.sh

echo "== formatting"
tools/check-format.sh

for preset in native native-asan windows; do
  echo "== $preset"
  if [ "$preset" = windows ]; then
    session_display
    session_wine_prefix "$PWD/build/windows/wineprefix"
  fi
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  ctest --preset "$preset"
done

echo "== fuzz (bounded runs)"
tools/fuzz.sh --brief
echo "all tests passed"
