#!/usr/bin/env bash
# What the demo, test and benchmark scripts start to run Windows programs ends with them: a script
# that uses tools/session.sh starts its own virtual display and a Wine server in a fresh prefix,
# then ends (once failing, once succeeding); afterwards neither process may be left.
#   session_end.sh SOURCE_DIR WORK_DIR
set -euo pipefail
source_dir=$1 work=$2
rm -rf "$work"
mkdir -p "$work"

server_of() { # the Wine server process of a prefix, if any
  local pid
  for pid in $(pgrep -f '^/usr/lib/wine/wineserver' || true); do
    if tr '\0' '\n' 2>/dev/null <"/proc/$pid/environ" | grep -qxF "WINEPREFIX=$1"; then
      echo "$pid"
    fi
  done
}

failures=0
for ending in false true; do
  prefix=$work/prefix-$ending
  (
    unset DISPLAY
    cd "$source_dir"
    source tools/session.sh
    session_display
    session_wine_prefix "$prefix"
    echo "$session_xvfb_pid" >"$work/xvfb-$ending"
    cmake/wine-run.sh "$prefix" cmd.exe /c exit 0 >/dev/null 2>&1
    server_of "$prefix" >"$work/server-$ending"
    $ending
  ) || true
  xvfb=$(cat "$work/xvfb-$ending")
  server=$(cat "$work/server-$ending")
  if [ -z "$server" ]; then
    echo "ending with $ending: no Wine server was running during the session, so nothing was checked" >&2
    failures=$((failures + 1))
  fi
  if kill -0 "$xvfb" 2>/dev/null; then
    echo "ending with $ending: the session's Xvfb ($xvfb) still runs" >&2
    kill "$xvfb"
    failures=$((failures + 1))
  fi
  if [ -n "$(server_of "$prefix")" ]; then
    echo "ending with $ending: the session's Wine server still runs" >&2
    WINEPREFIX=$prefix wineserver -k || true
    failures=$((failures + 1))
  fi
done
rm -rf "$work"
[ "$failures" -eq 0 ] && echo "nothing left running"
