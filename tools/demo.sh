#!/usr/bin/env bash
# The demo: installs what is missing, builds the packager (native) and the launcher (Windows),
# packs the example program of examples/ with the development key, runs Setup.exe under Wine on a
# virtual display, prints what the packaged program reported and saves screenshots of the
# progress dialog and of the program's window under build/demo/.
# Exits non-zero if the packaged program did not run.
#
#   TARNWICK_KEY              private key to pack with (default: the development key)
#   TARNWICK_DEMO_PAYLOAD_MB  size of the sample asset packed beside the program (default 48), so
#                             that the "Getting ready..." dialog stays up long enough to be seen
#   TARNWICK_NATIVE_BUILD, TARNWICK_WINDOWS_BUILD  build trees (default build/native, build/windows)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
native=${TARNWICK_NATIVE_BUILD:-build/native}
windows=${TARNWICK_WINDOWS_BUILD:-build/windows}
jobs=${TARNWICK_JOBS:-$(nproc)}
# The display and the Wine server started below end with this script, however it ends.
source tools/session.sh

step() { printf '\n== %s\n' "$*"; }

step "Installing the build and run dependencies"
tools/install-deps.sh

step "Building the packager (native) and the launcher (Windows)"
cmake --preset native -B "$native" >/dev/null
cmake --build "$native" -j "$jobs" --target tarnwick-pack
cmake --preset windows -B "$windows" >/dev/null
cmake --build "$windows" -j "$jobs" --target launcher demo_app ui_probe

out=$root/build/demo
key=${TARNWICK_KEY:-$root/build/dev-key/tarnwick-dev.pem}
prefix=$root/$windows/wineprefix
rm -rf "$out"
mkdir -p "$out/package" "$out/app" "$out/temp"

step "Packing examples/demo with $key"
cp "$windows/examples/TarnwickDemo.exe" "$out/package/"
cp -r examples/demo/payload/. "$out/package/"
head -c "$((${TARNWICK_DEMO_PAYLOAD_MB:-48} * 1024 * 1024))" /dev/urandom >"$out/package/sample-assets.bin"
cp "$windows/app/tarnwick.exe" "$out/app/Setup.exe"
"$native/tools/pack/tarnwick-pack" pack --key "$key" --program TarnwickDemo.exe \
  --args '--greeting "Hello from Tarnwick"' --exe "$out/app/Setup.exe" --out "$out/app/Setup_data" "$out/package"
ls -l "$out/app"

# Wine's drive Z: is the Unix root.
winpath() { printf 'Z:%s' "${1//\//\\}"; }

# A virtual display of our own unless one is set; the Wine runner uses the same one.
session_display
session_wine_prefix "$prefix"

step "Running Setup.exe under Wine on display $DISPLAY"
# ui_probe starts the launcher (with TEMP pointing into build/demo: an ordinary user's launcher
# unpacks there; Wine runs it elevated, so it unpacks in the prefix's C:\windows\Temp) and reports, one JSON line each, when the dialog shows, when the program's window shows and
# when the launcher ends; the screenshots are taken on those lines.
status=1
while IFS= read -r line; do
  case $line in
    *'"event":"dialog","found":true'*)
      import -display "$DISPLAY" -window root "$out/progress-dialog.png" && echo "screenshot: $out/progress-dialog.png" ;;
    *'"event":"find","found":true'*)
      sleep 1
      import -display "$DISPLAY" -window root "$out/program-window.png" && echo "screenshot: $out/program-window.png" ;;
    *'"event":"exit"'*'"code":0'*)
      status=0 ;;
  esac
done < <(cmake/wine-run.sh "$prefix" "$windows/tests/e2e/ui_probe.exe" \
  set TEMP "$(winpath "$out/temp")" set TMP "$(winpath "$out/temp")" \
  set TARNWICK_DEMO_REPORT "$(winpath "$out/report.txt")" \
  launch "$(winpath "$out/app/Setup.exe")" "" \
  dialog 60000 find TarnwickDemoWnd "Tarnwick demo" 120000 wait 120000)

step "What the packaged program reported ($out/report.txt)"
if [ ! -s "$out/report.txt" ]; then
  echo "The packaged program did not run." >&2
  exit 1
fi
cat "$out/report.txt"
echo
# The program's current folder was the work folder; a C: path lies in the prefix's drive_c.
work=$(python3 - "$out/report.txt" "$prefix/drive_c" <<'PY'
import pathlib, sys
text = pathlib.Path(sys.argv[1]).read_text(encoding="utf-8", errors="replace")
folder = next(l.split(": ", 1)[1].strip() for l in text.splitlines() if l.startswith("Current folder: "))
drive, rest = folder[:2].upper(), folder[3:].replace("\\", "/")
base = pathlib.Path(sys.argv[2]) if drive == "C:" else pathlib.Path("/")
path = base
for part in filter(None, rest.split("/")):
    match = [c for c in path.iterdir() if c.name.lower() == part.lower()] if path.is_dir() else []
    path = match[0] if match else path / part
print(path)
PY
)
if [ ! -e "$work" ] && [ -z "$(ls -A "$out/temp")" ]; then
  echo "The work folder ($work) was removed, and nothing was left in $out/temp."
else
  echo "Left behind:" && ls -Ad "$work" "$out/temp"/* 2>/dev/null
fi
[ "$status" -eq 0 ] || { echo "The launcher did not end normally." >&2; exit 1; }
echo "Demo done."
