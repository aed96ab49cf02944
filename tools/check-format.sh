#!/usr/bin/env bash
# Checks that every tracked C++ source and header is formatted as .clang-format says.
# check-format.sh        report the files that differ (exit 1 if any)
# check-format.sh --fix  format them in place
set -euo pipefail
cd "$(dirname "$0")/.."

mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = "--fix" ]; then
  clang-format -i "${files[@]}"
  exit 0
fi

differing=()
for f in "${files[@]}"; do
  clang-format --dry-run --Werror "$f" >/dev/null 2>&1 || differing+=("$f")
done
if ((${#differing[@]})); then
  echo "not formatted as .clang-format says (tools/check-format.sh --fix formats them):"
  printf '  %s\n' "${differing[@]}"
  exit 1
fi
echo "formatting: ${#files[@]} files as .clang-format says"
