#!/usr/bin/env bash
# Packing speed: the Linux packager and the Windows one under Wine pack the same folder in turn
# (Linux, Windows, Linux, ...), and the table gives each one's median wall time, its MB/s (10^6
# bytes of input per second) and the ratio Windows/Linux, also with Wine's own start-up taken off
# (the median of `tarnwick-pack.exe --version` under wine-run.sh, with the Wine server already up).
# The folder is made once per run: a quarter each of two random files (incompressible), pseudo-random
# words (text that deflates to about a third) and one paragraph repeated. It is deterministic, so
# every machine packs the same bytes; the processor and the load average at start and end are
# printed with the figures, which are only worth comparing within one run. The first data file of
# each packager in each mode is checked with the Linux `inspect` (not timed). Nothing is built here.
#
# pack_speed.sh [--work DIR] [--runs N] [--size MIB] [--store-too]
#   --work DIR    where the input and the data files go, in a folder of their own that is removed
#                 at the end (default: under build/); needs twice the input size free
#   --runs N      timed runs of each packager per mode (default 3)
#   --size MIB    input size (default 1024)
#   --store-too   after the deflate runs (level 6, the default), the same with --store
#   TARNWICK_NATIVE_BUILD, TARNWICK_WINDOWS_BUILD: the build trees (build/native, build/windows)
#   TARNWICK_KEY: the private key (default: the development key); TARNWICK_PUB: its public half
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
native=${TARNWICK_NATIVE_BUILD:-build/native}
windows=${TARNWICK_WINDOWS_BUILD:-build/windows}
key=$(realpath "${TARNWICK_KEY:-build/dev-key/tarnwick-dev.pem}")
pub=${TARNWICK_PUB:-${key%.pem}.pub.pem}
linux_pack=$root/$native/tools/pack/tarnwick-pack
windows_pack=$root/$windows/tools/pack/tarnwick-pack.exe
prefix=$root/$windows/wineprefix

work_parent=$root/build
runs=3
size_mib=1024
store_too=0
while (($#)); do
  case $1 in
  --work) work_parent=$(realpath "$2"); shift 2 ;;
  --work=*) work_parent=$(realpath "${1#*=}"); shift ;;
  --runs) runs=$2; shift 2 ;;
  --runs=*) runs=${1#*=}; shift ;;
  --size) size_mib=$2; shift 2 ;;
  --size=*) size_mib=${1#*=}; shift ;;
  --store-too) store_too=1; shift ;;
  *) sed -n '/^# pack_speed.sh/,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2; exit 2 ;;
  esac
done
[[ $runs =~ ^[1-9][0-9]*$ ]] || { echo "--runs takes a count, not '$runs'" >&2; exit 2; }
if ! [[ $size_mib =~ ^[1-9][0-9]*$ ]] || ((size_mib % 4 != 0)); then
  echo "--size takes a number of MiB divisible by 4, not '$size_mib'" >&2
  exit 2
fi
for file in "$linux_pack" "$windows_pack"; do
  [ -x "$file" ] || { echo "no $file: build the target tarnwick-pack first" >&2; exit 1; }
done
for file in "$key" "$pub"; do
  [ -r "$file" ] || { echo "cannot read $file (TARNWICK_KEY, TARNWICK_PUB)" >&2; exit 1; }
done
[ -d "$work_parent" ] || { echo "no folder $work_parent" >&2; exit 1; }
needed_kib=$((size_mib * 2 * 1024 + 512 * 1024))
free_kib=$(df -Pk "$work_parent" | awk 'NR == 2 { print $4 }')
if ((free_kib < needed_kib)); then
  echo "$work_parent has $((free_kib / 1024)) MiB free; this needs $((needed_kib / 1024)) MiB: name another with --work" >&2
  exit 1
fi

# The display and the Wine server are ended with the script only if it started them; the process
# being timed, and the work folder, go too, however the script ends.
# shellcheck source=tools/session.sh
source tools/session.sh
work=
child=
bench_end() {
  if [ -n "$child" ] && kill -0 "$child" 2>/dev/null; then
    kill "$child" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$child" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$child" 2>/dev/null || true
    wait "$child" 2>/dev/null || true
  fi
  [ -n "$work" ] && rm -rf "$work"
  session_end
}
trap bench_end EXIT
session_display
session_wine_prefix "$prefix"
work=$(mktemp -d "$work_parent/tarnwick-pack-speed.XXXXXX")

# Each long step runs in the background so that a signal reaches the trap at once, not after it.
run() {
  local status=0
  "$@" </dev/null &
  child=$!
  wait "$child" || status=$?
  child=
  return "$status"
}

# Runs a command, its output to $work/log; sets seconds to its wall time; stops on failure.
seconds=
timed() {
  local start=$EPOCHREALTIME status=0
  run "$@" >"$work/log" 2>&1 || status=$?
  seconds=$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.3f", b - a }')
  # Interrupted with the script (Ctrl+C): leave quietly with its status.
  ((status == 129 || status == 130 || status == 143)) && exit "$status"
  if ((status != 0)); then
    echo "failed ($status): $*" >&2
    cat "$work/log" >&2
    exit 1
  fi
}

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { printf "%.3f", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# A command, not a function: a function would run in a subshell of its own, and the trap would end
# that subshell, not Wine.
wine_pack=("$root/cmake/wine-run.sh" "$prefix" "$windows_pack")

cpu=$(grep -m1 '^model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')
load_start=$(cut -d' ' -f1-3 /proc/loadavg)

input=$work/input
mkdir "$input"
quarter=$((size_mib * 1024 * 1024 / 4))
cat >"$work/make_input.py" <<'PY'
import os, random, sys
folder, quarter = sys.argv[1], int(sys.argv[2])
chunk = 1 << 20
rng = random.Random(20240601)  # fixed seed: the same input on every machine

def write(name, piece):
    with open(os.path.join(folder, name), "wb") as f:
        left = quarter
        while left:
            block = piece(min(chunk, left))
            f.write(block)
            left -= len(block)

for n in (1, 2):
    write(f"random-{n}.bin", rng.randbytes)

# Made-up words drawn by rank (Zipf-like), in lines of 72: deflate finds text-like matches in it.
letters = "etaoinshrdlcumwfgypbvkjxqz"
vocab = ["".join(rng.choices(letters, weights=range(26, 0, -1), k=rng.randint(1, 9))) for _ in range(4000)]
weights = [1 / (r + 1) for r in range(len(vocab))]
pending = bytearray()

def words(size):
    global pending
    while len(pending) < size:
        text = " ".join(rng.choices(vocab, weights, k=12000))
        pending += "\n".join(text[i:i + 72] for i in range(0, len(text), 72)).encode() + b"\n"
    out = bytes(pending[:size])
    del pending[:size]
    return out

write("words.txt", words)

para = (b"The launcher checks the data file against the key built into it, then unpacks the payload "
        b"into a folder of its own and starts the program named in the header.\n")
repeated_text = para * (chunk // len(para) + 2)
offset = 0

def repeated(size):
    global offset
    out = repeated_text[offset:offset + size]
    offset = (offset + size) % len(para)
    return out

write("repeated.txt", repeated)
PY
run python3 "$work/make_input.py" "$input" "$quarter"
input_bytes=$((quarter * 4))
# Both packagers read the input from the page cache, and the Wine server and its DLLs are warm.
cat "$input"/* >/dev/null
timed "$linux_pack" --version
timed "${wine_pack[@]}" --version

startup_runs=$((runs > 5 ? runs : 5))
native_startup=()
wine_startup=()
for ((i = 0; i < startup_runs; i++)); do
  timed "$linux_pack" --version
  native_startup+=("$seconds")
  timed "${wine_pack[@]}" --version
  wine_startup+=("$seconds")
done
native_startup_median=$(median "${native_startup[@]}")
wine_startup_median=$(median "${wine_startup[@]}")

mb() { awk -v b="$1" 'BEGIN { printf "%.1f", b / 1e6 }'; }
printf 'tarnwick-pack speed: Linux packager vs the Windows one under Wine\n'
printf 'processor:     %s, %s logical cores\n' "$cpu" "$(nproc)"
printf 'load average:  %s at start\n' "$load_start"
printf 'input:         %s MiB (%s MB) in 4 files: 2 random, pseudo-random words, one paragraph repeated\n' \
  "$size_mib" "$(mb "$input_bytes")"
printf 'runs:          %s per packager and mode, alternating Linux, Windows\n' "$runs"
printf 'start-up:      --version, median of %s: Windows under wine-run.sh %s s, Linux %s s\n\n' \
  "$startup_runs" "$wine_startup_median" "$native_startup_median"
printf '%-11s %-8s %9s %8s %10s  %s\n' mode packager 'median s' 'MB/s' 'output MB' 'runs (s)'

mkdir "$work/linux" "$work/windows"
declare -A output_bytes
modes=(deflate)
((store_too)) && modes+=(store)
for mode in "${modes[@]}"; do
  options=(--level 6)
  [ "$mode" = store ] && options=(--store)
  linux_times=()
  windows_times=()
  for ((i = 0; i < runs; i++)); do
    for side in linux windows; do
      out=$work/$side/Setup_data
      rm -f "$out"
      common=(pack --key "$key" --program words.txt --name Setup_data --out "$out" --quiet "${options[@]}" "$input")
      if [ "$side" = linux ]; then
        timed "$linux_pack" "${common[@]}"
        linux_times+=("$seconds")
      else
        timed "${wine_pack[@]}" "${common[@]}"
        windows_times+=("$seconds")
      fi
      if ((i == 0)); then
        if ! "$linux_pack" inspect --pub "$pub" "$out" >"$work/log" 2>&1; then
          echo "the $side packager's data file ($mode) is refused:" >&2
          cat "$work/log" >&2
          exit 1
        fi
        output_bytes[$side]=$(stat -c %s "$out")
      fi
      # Removed before its pages are written back, so that writing one run's output does not
      # slow the next.
      rm -f "$out"
    done
  done
  linux_median=$(median "${linux_times[@]}")
  windows_median=$(median "${windows_times[@]}")
  label="$mode"
  [ "$mode" = deflate ] && label="deflate -6"
  for side in linux windows; do
    if [ "$side" = linux ]; then
      m=$linux_median
      times=("${linux_times[@]}")
    else
      m=$windows_median
      times=("${windows_times[@]}")
    fi
    printf '%-11s %-8s %9s %8s %10s  %s\n' "$label" "$side" "$m" \
      "$(awk -v b="$input_bytes" -v s="$m" 'BEGIN { printf "%.1f", b / 1e6 / s }')" "$(mb "${output_bytes[$side]}")" "${times[*]}"
  done
  pairs=$(paste -d' ' <(printf '%s\n' "${linux_times[@]}") <(printf '%s\n' "${windows_times[@]}") |
    awk '{ r = $2 / $1; if (NR == 1 || r < lo) lo = r; if (NR == 1 || r > hi) hi = r }
         END { printf "%.2f-%.2fx", lo, hi }')
  awk -v l="$linux_median" -v w="$windows_median" -v ls="$native_startup_median" -v ws="$wine_startup_median" \
    -v label="$label" -v pairs="$pairs" \
    'BEGIN { printf "%-11s %-8s %8.2fx (pairs %s); start-up taken off both: %.2fx\n", label, "win/lin", w / l, pairs, (w - ws) / (l - ls) }'
done
printf '\nload average:  %s at end\n' "$(cut -d' ' -f1-3 /proc/loadavg)"
