#!/usr/bin/env bash
# Launch benchmark: builds what it needs, then times the launcher under Wine with a 256 MiB
# payload against the same work done by openssl, sha256sum and unzip, and compares the
# launcher's peak memory for a 1 MiB and a 256 MiB payload. Prints ratios.
#   tools/bench-launch.sh [--plain-sha] [--runs N] [--large-mib M] [--small-mib S]
#   --plain-sha: times a benchmark build of the launcher whose engine factory sees this processor
#     without its SHA instructions (app/CMakeLists.txt, launcher_plain_sha), so digests use SHA256x
#   TARNWICK_KEY: private key matching the launcher's built-in key (default: the development key)
#   TARNWICK_PUB: its public half (default: the key path with .pem replaced by .pub.pem)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
native=${TARNWICK_NATIVE_BUILD:-build/native}
windows=${TARNWICK_WINDOWS_BUILD:-build/windows}
key=${TARNWICK_KEY:-$root/build/dev-key/tarnwick-dev.pem}
pub=${TARNWICK_PUB:-${key%.pem}.pub.pem}
# The display and the Wine server of the runs end with this script, however it ends.
source tools/session.sh
session_display
session_wine_prefix "$root/$windows/wineprefix"

launcher_target=launcher
launcher_file=tarnwick.exe
args=()
for arg in "$@"; do
  if [[ $arg == --plain-sha ]]; then
    launcher_target=launcher_plain_sha
    launcher_file=launcher_plain_sha.exe
  else
    args+=("$arg")
  fi
done

cmake --preset native -B "$native" >/dev/null
cmake --build "$native" --target tarnwick-pack
cmake --preset windows -B "$windows" >/dev/null
cmake --build "$windows" --target "$launcher_target" recorder ui_probe

python3 bench/launch/launch_bench.py \
  --wine-run cmake/wine-run.sh --prefix "$root/$windows/wineprefix" \
  --launcher "$windows/app/$launcher_file" --probe "$windows/tests/e2e/ui_probe.exe" \
  --recorder "$windows/tests/e2e/recorder.exe" --pack "$native/tools/pack/tarnwick-pack" \
  --key "$key" --pub "$pub" --work "$root/build/bench-launch" "${args[@]}"
