#!/usr/bin/env bash
# Launch benchmark: builds what it needs, then times a benchmark build of the launcher under Wine
# (launcher_phases: the shipped launcher plus a stamp at each phase) and the same work done by
# openssl, sha256sum and unzip, in turn, for payloads of 1 MiB, 256 MiB and 1 GiB. Prints the median
# of the paired ratios, each phase beside the machine's floor measured in the same run, and the
# launcher's peak memory per payload size.
#   tools/bench-launch.sh [--plain-sha] [--pairs N] [--sizes MIB,MIB,...] [--bar X]
#   --plain-sha: the same build with an engine factory that sees this processor without its SHA
#     instructions (bench/launch/CMakeLists.txt, launcher_plain_sha), so digests use SHA256x; bar 0.8x
#   tools/bench-launch.sh --shapes [--pairs N] [--only NAME,...]
#   --shapes: instead, payloads of many files (18,000 small ones; 1 GiB in 2,000), the whole launch
#     to its exit, unpacking and removal against a plain program doing the same by path
#     (bench/launch/payload_shapes_bench.py)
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

launcher_target=launcher_phases
sha_engine=SHA256H
bar=0.5
shapes=
args=()
for arg in "$@"; do
  if [[ $arg == --shapes ]]; then
    shapes=1
  elif [[ $arg == --plain-sha ]]; then
    launcher_target=launcher_plain_sha
    sha_engine=SHA256x
    bar=0.8
  else
    args+=("$arg")
  fi
done

if [[ -n $shapes ]]; then
  cmake --preset native -B "$native" >/dev/null
  cmake --build "$native" --target tarnwick-pack
  cmake --preset windows -B "$windows" >/dev/null
  cmake --build "$windows" --target launcher_phases recorder ui_probe files_floor
  python3 bench/launch/payload_shapes_bench.py \
    --wine-run cmake/wine-run.sh --prefix "$root/$windows/wineprefix" \
    --launcher "$windows/bench/launch/launcher_phases.exe" --probe "$windows/tests/e2e/ui_probe.exe" \
    --recorder "$windows/tests/e2e/recorder.exe" --pack "$native/tools/pack/tarnwick-pack" \
    --floor "$windows/bench/launch/files_floor.exe" --key "$key" --work "$root/build/bench-launch" "${args[@]}"
  exit 0
fi

cmake --preset native -B "$native" >/dev/null
cmake --build "$native" --target tarnwick-pack crypto_bench
cmake --preset windows -B "$windows" >/dev/null
cmake --build "$windows" --target "$launcher_target" recorder ui_probe

python3 bench/launch/launch_bench.py \
  --wine-run cmake/wine-run.sh --prefix "$root/$windows/wineprefix" \
  --launcher "$windows/bench/launch/$launcher_target.exe" --probe "$windows/tests/e2e/ui_probe.exe" \
  --recorder "$windows/tests/e2e/recorder.exe" --pack "$native/tools/pack/tarnwick-pack" \
  --crypto-bench "$native/bench/crypto/crypto_bench" --sha-engine "$sha_engine" --bar "$bar" \
  --key "$key" --pub "$pub" --work "$root/build/bench-launch" "${args[@]}"
