#!/usr/bin/env python3
"""Launch benchmark for payloads shaped like application installs: 18,000 small text files, and
1 GiB in 2,000 files. The launcher (its phase-stamping build) runs from its process start to its exit
with everything removed, in turn (ABAB...) with the floor: a plain Windows program under the same
Wine server that inflates and writes the same entries by path, on 1, 2 and 4 threads, and deletes
them by path (files_floor.exe). Unpacking is compared with the best of its floors in the same pair,
the exit's removal with the deletion; each ratio is the median of the per-pair ratios. Entries that the exit left behind are counted,
then removed, so that every launch starts from the same root."""
import argparse
import os
import random
import shutil
import statistics
import struct
import subprocess
import sys
import zipfile
from pathlib import Path

sys.dont_write_bytecode = True  # nothing written into the source tree

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tests" / "e2e"))
sys.path.insert(0, str(Path(__file__).resolve().parent))
import e2e_env  # noqa: E402
from e2e_env import Case, Tools, filetime_to_unix, win_path  # noqa: E402
from launch_bench import read_stamps  # noqa: E402
from suite_payloads import write_text_files  # noqa: E402

KIB = 1 << 10


def write_large_files(payload: Path, count: int = 2000, size: int = 512 * KIB, seed: int = 2000) -> None:
    """count files of size bytes in 100 folders, half random bytes and half text, always the same."""
    rng = random.Random(seed)
    text = (" ".join(rng.choice(("alpha", "beta", "gamma", "delta", "omega")) for _ in range(80_000))).encode()
    for index in range(count):
        folder = payload / f"data{index % 100:02}"
        folder.mkdir(parents=True, exist_ok=True)
        start = rng.randrange(len(text) - size // 2)
        (folder / f"blob{index:04}.bin").write_bytes(rng.randbytes(size // 2) + text[start:start + size // 2])


SHAPES = {
    "18,000 small files": lambda payload: write_text_files(payload, count=18_000),
    "1 GiB in 2,000 files": write_large_files,
}


def floor_archive(case: Case) -> tuple[Path, Path]:
    """The payload deflated by Python's zipfile, and the manifest files_floor.exe reads: each entry's
    data offset (after its local header), compressed size, size, method and name."""
    archive = case.root / "floor.zip"
    with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED, compresslevel=6) as out:
        for path in sorted(case.payload.rglob("*")):
            out.write(path, path.relative_to(case.payload).as_posix())
    lines = []
    with zipfile.ZipFile(archive) as read, archive.open("rb") as raw:
        for info in read.infolist():
            raw.seek(info.header_offset + 26)
            name_length, extra_length = struct.unpack("<HH", raw.read(4))
            offset = info.header_offset + 30 + name_length + extra_length
            lines.append(f"{offset}\t{info.compress_size}\t{info.file_size}\t{info.compress_type}\t{info.filename}")
    manifest = case.root / "floor.manifest"
    manifest.write_text("\n".join(lines) + "\n", encoding="utf-8")
    return archive, manifest


def clear_root(case: Case) -> int:
    """Removes what is new in the root; returns how many entries that was."""
    count = 0
    for name in case.new_in_root():
        path = case.work_root / name
        if path.is_dir():
            count += 1 + sum(1 for _ in path.rglob("*"))
            shutil.rmtree(path)
        else:
            count += 1
            path.unlink()
    return count


def launch_once(case: Case) -> dict[str, float]:
    """Seconds of the whole launch (the probe's CreateProcess until the launcher's last stamp), of
    unpacking and of the exit, and the entries the exit left in the root."""
    case.report.unlink(missing_ok=True)
    stamp_file = case.exe.with_name(case.exe.name + ".phases")
    stamp_file.unlink(missing_ok=True)
    run = case.probe("wait", "900000")
    run.finish(900)
    launched = run.event("launched")
    if case.read_report() is None or launched is None or not stamp_file.exists():
        raise RuntimeError(f"launch failed: {run.events} {run.stderr[-500:]}")
    stamps = read_stamps(stamp_file)
    left = clear_root(case)
    return {"launch": stamps["exit"] - filetime_to_unix(launched["time"]),
            "unpacking": stamps["unpacked"] - stamps["decrypt"],
            "exit": stamps["exit"] - stamps["program_ended"], "left": left}


FLOOR_THREADS = (1, 2, 4)


def floor_once(tools: Tools, floor_exe: Path, case: Case, archive: Path, manifest: Path) -> dict[str, float]:
    """Seconds of the floor's unpacking on each number of threads, the best of them, and of the
    fastest of its deletions."""
    tree = case.work_root / "floor-tree"
    shutil.rmtree(tree, ignore_errors=True)

    def run(*arguments: str) -> float:
        result = subprocess.run([str(tools.wine_run), str(tools.prefix), str(floor_exe), *arguments],
                                capture_output=True, text=True)
        if result.returncode != 0:
            raise RuntimeError(f"files_floor {arguments[0]} failed ({result.returncode}): {result.stderr[-500:]}")
        return float(result.stdout.split()[-1])

    seconds, removals = {}, []
    for threads in FLOOR_THREADS:
        seconds[f"unpacking on {threads}"] = run("unpack", win_path(manifest), win_path(archive), win_path(tree),
                                                 str(threads))
        removals.append(run("remove", win_path(tree)))
    seconds["unpacking"] = min(seconds[f"unpacking on {threads}"] for threads in FLOOR_THREADS)
    seconds["exit"] = min(removals)
    return seconds


def measure_shape(tools: Tools, floor_exe: Path, name: str, pairs: int) -> dict:
    print(f"== {name}", flush=True)
    case = Case(tools, "shape_" + "".join(c for c in name if c.isalnum()))
    case.add_recorder()
    SHAPES[name](case.payload)
    case.pack()
    archive, manifest = floor_archive(case)
    clear_root(case)
    launch_once(case)  # warm-up: page cache and Wine's loaded DLLs
    floor_once(tools, floor_exe, case, archive, manifest)
    runs = []
    for pair in range(pairs):
        launch = launch_once(case)
        floor = floor_once(tools, floor_exe, case, archive, manifest)
        runs.append((launch, floor))
        floors = ", ".join(f"{floor[f'unpacking on {threads}']:.2f}" for threads in FLOOR_THREADS)
        print(f"    pair {pair + 1}: launch {launch['launch']:.2f} s, unpacking {launch['unpacking']:.2f} s "
              f"(floor on {'/'.join(map(str, FLOOR_THREADS))} threads {floors} s), exit {launch['exit']:.2f} s "
              f"(floor {floor['exit']:.2f} s), {launch['left']} entries left", flush=True)
    shutil.rmtree(case.root, ignore_errors=True)
    median = lambda values: statistics.median(values)  # noqa: E731
    result = {"name": name, "launch": median([l["launch"] for l, _ in runs]),
              "left": median([l["left"] for l, _ in runs]),
              "floors": {threads: median([f[f"unpacking on {threads}"] for _, f in runs]) for threads in FLOOR_THREADS}}
    for step in ("unpacking", "exit"):
        ratios = [l[step] / f[step] for l, f in runs]
        result[step] = (median([l[step] for l, _ in runs]), median([f[step] for _, f in runs]), median(ratios),
                        min(ratios), max(ratios))
    return result


def main() -> int:
    parser = argparse.ArgumentParser()
    for option in ("wine-run", "prefix", "launcher", "probe", "recorder", "pack", "key", "work", "floor"):
        parser.add_argument("--" + option, required=True, type=Path)
    parser.add_argument("--pairs", type=int, default=7)
    parser.add_argument("--only", default=",".join(SHAPES), help="comma-separated, of: " + ", ".join(SHAPES))
    args = parser.parse_args()
    e2e_env.C_DRIVE = args.prefix / "drive_c"
    tools = Tools(args.wine_run, args.prefix, args.launcher, args.probe, args.recorder, args.pack, args.key,
                  args.work)
    names = [name for name in SHAPES if name in args.only]
    results = [measure_shape(tools, args.floor, name, args.pairs) for name in names]
    print()
    print(f"payload shapes, medians of {args.pairs} pairs; ratios are medians of the per-pair ratios")
    for r in results:
        print(f"  {r['name']}: whole launch {r['launch']:.2f} s, {r['left']:.0f} entries left by the exit")
        floors = ", ".join(f"{seconds:.2f} s on {threads}" for threads, seconds in r["floors"].items())
        print(f"    floor of unpacking (inflating and writing by path): {floors}")
        for step, floor_name in (("unpacking", "the best floor of the pair"), ("exit", "deleting by path")):
            ours, floor, ratio, low, high = r[step]
            print(f"    {step:<10} {ours:.2f} s against {floor_name} {floor:.2f} s: {ratio:.2f}x "
                  f"(pairs {low:.2f}-{high:.2f}x)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
