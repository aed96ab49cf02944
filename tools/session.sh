# Sourced by the top-level scripts (demo, tests, benchmarks): what they start to run Windows programs,
# a virtual display and the persistent Wine servers of their prefixes, ends when they end, also on a
# failure or a signal. Nothing that was running before they began is touched, and nothing by name:
# the display by its process id, a Wine server through its own prefix.
session_xvfb_pid=
session_prefixes=()

session_end() {
  local prefix
  for prefix in "${session_prefixes[@]}"; do
    WINEPREFIX=$prefix wineserver -k >/dev/null 2>&1 || true
    WINEPREFIX=$prefix wineserver -w >/dev/null 2>&1 || true
  done
  if [ -n "$session_xvfb_pid" ]; then
    kill "$session_xvfb_pid" 2>/dev/null || true
    wait "$session_xvfb_pid" 2>/dev/null || true
  fi
}
trap session_end EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

# A virtual display of the session's own unless DISPLAY is set; Xvfb picks a free number itself.
session_display() {
  [ -n "${DISPLAY:-}" ] && return 0
  local number_file
  number_file=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$number_file" >/dev/null 2>&1 </dev/null &
  session_xvfb_pid=$!
  for _ in $(seq 100); do
    [ -s "$number_file" ] && break
    sleep 0.1
  done
  local number
  number=$(tr -dc 0-9 <"$number_file")
  rm -f "$number_file"
  if [ -z "$number" ]; then
    echo "cannot start a virtual display (Xvfb)" >&2
    return 1
  fi
  export DISPLAY=:$number
}

# The Wine server of prefix is ended with the session unless one was already running for it.
session_wine_prefix() {
  local prefix=$1 pid
  for pid in $(pgrep -f '^/usr/lib/wine/wineserver' || true); do
    if tr '\0' '\n' 2>/dev/null <"/proc/$pid/environ" | grep -qxF "WINEPREFIX=$prefix"; then
      return 0
    fi
  done
  session_prefixes+=("$prefix")
}
