#!/usr/bin/env bash
# Runs a Windows executable under Wine: wine-run.sh PREFIX program.exe [args...]
# The prefix lives in the build tree; it is created on first use (under a lock, since tests run
# in parallel). A virtual display is started when none is set, for tests that open windows.
set -euo pipefail
export WINEPREFIX="$1"; shift
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

source "$(dirname "$0")/virtual-display.sh"

# True when a Wine server for this prefix is running.
prefix_has_server() {
  local pid
  for pid in $(pgrep -f '^/usr/lib/wine/wineserver'); do
    if tr '\0' '\n' 2>/dev/null <"/proc/$pid/environ" | grep -qxF "WINEPREFIX=$WINEPREFIX"; then
      return 0
    fi
  done
  return 1
}

mkdir -p "$WINEPREFIX"
(
  flock 9
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    wineboot -i >/dev/null 2>&1 </dev/null 9>&- || true
    wineserver -w 9>&- || true
  fi
  # Wine's own fonts (fonts-wine) where this Wine looks for them, C:\windows\Fonts: without them
  # title-bar buttons (Marlett) show as the letters "0 1 r" and dialogs fall back to other faces.
  if [ ! -f "$WINEPREFIX/.wine-fonts" ] && compgen -G '/usr/share/wine/fonts/*.ttf' >/dev/null; then
    mkdir -p "$WINEPREFIX/drive_c/windows/Fonts" &&
      cp -n /usr/share/wine/fonts/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/" &&
      touch "$WINEPREFIX/.wine-fonts"
  fi
  # A persistent server started here, detached from our output, so that test runners waiting
  # for the test's output to close do not wait for the server. The first program of a server
  # session also starts Wine's service processes, which inherit that program's output and live as
  # long as the server: a throwaway program starts them here. Neither may inherit the lock.
  if ! prefix_has_server; then
    wineserver -p >/dev/null 2>&1 </dev/null 9>&- || true
    wine cmd.exe /c exit >/dev/null 2>&1 </dev/null 9>&- || true
  fi
  # The virtual display runs no window manager: unmanaged windows, or Wine waits two seconds for
  # a manager to acknowledge every window it hides.
  if [ ! -f "$WINEPREFIX/.unmanaged-windows" ]; then
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1 </dev/null 9>&- &&
      touch "$WINEPREFIX/.unmanaged-windows"
  fi
) 9>"$WINEPREFIX.lock"

exec wine "$@"
