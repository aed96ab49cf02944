#!/usr/bin/env python3
"""Launch benchmark: the launcher under Wine, from its process start until the packaged program
starts, beside the same work done by standard tools (openssl for the RSA check and AES-256-CTR,
sha256sum, unzip).

The VM's speed swings from one second to the next, so launcher and tools run in turn (ABAB...) and
the result is the median of the per-pair ratios. The launcher is a benchmark build that stamps each
of its phases; every payload phase is printed beside the machine's floor for it, measured in the
same run: reading the data file, writing the payload on the same file system (dd, without and with
fsync), removing it, and the engines' own measured speed. Also the launcher's peak working set per
payload size, against the smallest."""
import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import time
import zipfile
from pathlib import Path

sys.dont_write_bytecode = True  # nothing written into the source tree

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tests" / "e2e"))
import e2e_env  # noqa: E402
from e2e_env import Case, Tools, filetime_to_unix  # noqa: E402

MIB = 1 << 20

# The launcher's phase stamps, by their index in package/launch_phases.h.
STAMPS = ("entry", "worker", "header", "verify", "decrypt", "unpacked", "program_started", "program_ended",
          "exit")

# Phase name, from stamp, to stamp. "launched" is the probe's CreateProcess, "started" the
# packaged program's first instruction (the recorder's report).
PHASES = (
    ("process start", "launched", "entry"),
    ("start-up", "entry", "worker"),
    ("header block", "worker", "header"),
    ("verify pass", "header", "verify"),
    ("decrypt pass", "verify", "decrypt"),
    ("unpacking", "decrypt", "unpacked"),
    ("start of the program", "unpacked", "started"),
    ("exit", "program_ended", "exit"),
)


def make_archive(case: Case, payload_mib: int) -> Path:
    """recorder.exe with its settings and one file of random bytes, stored (not deflated)."""
    case.add_recorder(folder=case.payload)
    archive = case.root / "payload.zip"
    with zipfile.ZipFile(archive, "w", zipfile.ZIP_STORED, allowZip64=True) as z:
        for name in ("recorder.exe", "recorder.ini"):
            z.write(case.payload / name, name)
        with z.open(zipfile.ZipInfo("assets.bin", (2024, 1, 1, 0, 0, 0)), "w", force_zip64=True) as out:
            for _ in range(payload_mib):
                out.write(os.urandom(MIB))
    return archive


def prepare(tools: Tools, payload_mib: int) -> tuple[Case, Path]:
    case = Case(tools, f"payload_{payload_mib}mib")
    archive = make_archive(case, payload_mib)
    case.pack(source=archive)
    return case, archive


def read_stamps(path: Path) -> dict[str, float]:
    stamps = {}
    for line in path.read_text().splitlines():
        index, value = line.split()
        stamps[STAMPS[int(index)]] = filetime_to_unix(int(value))
    return stamps


def launch_once(case: Case) -> tuple[float, int, dict[str, float]]:
    """Seconds from CreateProcess of the launcher to the program's first instruction, the
    launcher's peak working set as the program saw it, and each phase's seconds."""
    case.report.unlink(missing_ok=True)
    stamp_file = case.exe.with_name(case.exe.name + ".phases")
    stamp_file.unlink(missing_ok=True)
    run = case.probe("wait", "600000")
    run.finish(900)
    report = case.read_report()
    launched = run.event("launched")
    if report is None or launched is None or case.leftovers() or not stamp_file.exists():
        raise RuntimeError(f"launch failed: {run.events} {run.stderr[-500:]}")
    stamps = read_stamps(stamp_file)
    stamps["launched"] = filetime_to_unix(launched["time"])
    stamps["started"] = filetime_to_unix(report["started"])
    phases = {name: stamps[end] - stamps[begin] for name, begin, end in PHASES}
    return stamps["started"] - stamps["launched"], report["parent_peak_working_set"], phases


class ToolRun:
    """The same steps with standard tools: RSA public operation on the header block, AES-256-CTR
    over the payload into a ZIP file, SHA-256 of it, unzip, delete the ZIP file."""

    def __init__(self, case: Case, archive: Path, public_key: Path):
        self.work = case.root / "tools"
        self.work.mkdir(exist_ok=True)
        header = self.work / "header.bin"
        header.write_bytes(case.data_file.read_bytes()[:1024])
        key, iv = os.urandom(32).hex(), os.urandom(16).hex()
        encrypted = self.work / "payload.enc"
        subprocess.run(["openssl", "enc", "-aes-256-ctr", "-K", key, "-iv", iv, "-in", str(archive), "-out",
                        str(encrypted)], check=True)
        work = self.work
        self.pipeline = " && ".join([
            f"openssl pkeyutl -verifyrecover -pubin -inkey {public_key} -pkeyopt rsa_padding_mode:none "
            f"-in {header} -out /dev/null",
            f"openssl enc -d -aes-256-ctr -K {key} -iv {iv} -in {encrypted} -out {work}/out.zip",
            f"sha256sum {work}/out.zip >/dev/null",
            f"unzip -q -o {work}/out.zip -d {work}/out",
            f"rm {work}/out.zip",
        ])

    def once(self) -> float:
        shutil.rmtree(self.work / "out", ignore_errors=True)
        begin = time.perf_counter()
        subprocess.run(["bash", "-c", self.pipeline], check=True)
        seconds = time.perf_counter() - begin
        shutil.rmtree(self.work / "out", ignore_errors=True)
        return seconds


def timed(command: list[str]) -> float:
    begin = time.perf_counter()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - begin


def engine_speeds(crypto_bench: Path, sha_engine: str) -> tuple[float, float]:
    """Bytes per second of the keystream (AES256_NI) and of the given SHA-256 engine, 64 KiB
    pieces, medians of crypto_bench's interleaved repetitions."""
    out = crypto_bench.parent / "launch_floor_crypto.json"
    subprocess.run([str(crypto_bench), f"--benchmark_filter=^(Keystream/AES256_NI|Sha256/{sha_engine})/",
                    "--benchmark_out_format=json", f"--benchmark_out={out}"], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    speeds = {}
    for run in json.loads(out.read_text())["benchmarks"]:
        if run.get("aggregate_name") == "median":
            speeds[run["run_name"].split("/min_time")[0]] = run["bytes_per_second"]
    out.unlink()
    return speeds["Keystream/AES256_NI"], speeds[f"Sha256/{sha_engine}"]


def measure_floor(case: Case, payload_bytes: int, speeds: tuple[float, float]) -> dict[str, float]:
    """The machine's floor for each payload phase, measured now: the data file read twice (the
    second read is the one the launcher's passes see, from the page cache), the payload written
    twice into the launcher's root without and with fsync, that file removed, and the crypto at the
    engines' speed. dd's own start (a run that copies nothing) is taken off each dd time."""
    mib = max(1, payload_bytes // MIB)
    target = case.work_root / "floor.bin"  # where the launcher writes: its root
    start = min(timed(["dd", "if=/dev/zero", f"of={target}", "bs=1M", "count=0"]) for _ in range(3))
    target.unlink()
    reads = [timed(["dd", f"if={case.data_file}", "of=/dev/null", "bs=1M"]) - start for _ in range(2)]
    writes, fsync_writes, removals = [], [], []
    for _ in range(2):
        for sink, extra in ((writes, []), (fsync_writes, ["conv=fsync"])):
            sink.append(timed(["dd", "if=/dev/zero", f"of={target}", "bs=1M", f"count={mib}", *extra]) - start)
            begin = time.perf_counter()
            target.unlink()
            removals.append(time.perf_counter() - begin)
    aes, sha = speeds
    crypto = payload_bytes / aes + payload_bytes / sha
    floor = {"read": max(min(reads), 0.0), "write": max(min(writes), 0.0), "remove": min(removals),
             "crypto": crypto}
    print(f"    floor: dd start {start:.3f} s taken off; read {reads[0]:.3f} / {reads[1]:.3f} s, "
          f"write {writes[0]:.3f} / {writes[1]:.3f} s, with fsync {fsync_writes[0]:.3f} / {fsync_writes[1]:.3f} s, "
          f"remove {floor['remove']:.3f} s, keystream + digest {crypto:.3f} s", flush=True)
    return floor


def phase_floors(floor: dict[str, float]) -> dict[str, float]:
    return {
        "verify pass": floor["read"] + floor["crypto"],
        "decrypt pass": floor["read"] + floor["crypto"] + floor["write"],
        "unpacking": floor["read"] + floor["write"],
        "exit": floor["remove"],
    }


def measure_size(tools: Tools, payload_mib: int, pairs: int, public_key: Path, speeds) -> dict:
    print(f"== {payload_mib} MiB payload", flush=True)
    case, archive = prepare(tools, payload_mib)
    tool_run = ToolRun(case, archive, public_key)
    launch_once(case)  # warm-up: page cache and Wine's loaded DLLs
    tool_run.once()
    launches, tool_times, ratios, peaks = [], [], [], []
    phases = {name: [] for name, _, _ in PHASES}
    for pair in range(pairs):
        seconds, peak, phase_seconds = launch_once(case)
        tool_seconds = tool_run.once()
        launches.append(seconds)
        tool_times.append(tool_seconds)
        ratios.append(seconds / tool_seconds)
        peaks.append(peak)
        for name, value in phase_seconds.items():
            phases[name].append(value)
        print(f"    pair {pair + 1}: launcher {seconds:.3f} s, tools {tool_seconds:.3f} s, "
              f"ratio {seconds / tool_seconds:.2f}x, peak working set {peak / MIB:.1f} MiB", flush=True)
    floor = measure_floor(case, case.data_file.stat().st_size - 1024, speeds)
    shutil.rmtree(case.root / "tools", ignore_errors=True)
    return {"mib": payload_mib, "launcher": statistics.median(launches), "tools": statistics.median(tool_times),
            "ratio": statistics.median(ratios), "ratio_range": (min(ratios), max(ratios)), "peak": max(peaks),
            "phases": {name: statistics.median(values) for name, values in phases.items()},
            "floors": phase_floors(floor)}


def print_summary(results: list[dict], pairs: int, bar: float, memory_bar: float):
    print()
    print(f"launch, launcher under Wine against the tools, median of {pairs} paired ratios (bar: at most {bar:.2f}x)")
    for r in results:
        low, high = r["ratio_range"]
        print(f"  {r['mib']:>5} MiB: launcher {r['launcher']:.3f} s, tools {r['tools']:.3f} s, "
              f"ratio {r['ratio']:.2f}x (pairs {low:.2f}-{high:.2f}x)"
              + ("" if r["mib"] == results[0]["mib"] else f"  {'ok' if r['ratio'] <= bar else 'OVER'}"))
    print()
    print("phases, medians in seconds, against the floor measured in the same run")
    header = f"  {'phase':<22}" + "".join(f"{str(r['mib']) + ' MiB':>24}" for r in results)
    print(header)
    for name, _, _ in PHASES:
        cells = []
        for r in results:
            value = r["phases"][name]
            floor = r["floors"].get(name)
            # A floor below a millisecond is within the clock's noise: no ratio.
            shown = floor is not None and floor >= 0.001
            cells.append(f"{value:.3f}" + (f" / {floor:.3f} = {value / floor:4.1f}x" if shown else " " * 17))
        print(f"  {name:<22}" + "".join(f"{cell:>24}" for cell in cells))
    print()
    smallest = results[0]
    for r in results[1:]:
        ratio = r["peak"] / smallest["peak"]
        print(f"peak working set: {smallest['mib']} MiB payload {smallest['peak'] / MIB:.1f} MiB, "
              f"{r['mib']} MiB payload {r['peak'] / MIB:.1f} MiB, ratio {ratio:.2f}x "
              f"(bar: at most {memory_bar:.2f}x) {'ok' if ratio <= memory_bar else 'OVER'}")


def main() -> int:
    parser = argparse.ArgumentParser()
    for option in ("wine-run", "prefix", "launcher", "probe", "recorder", "pack", "key", "pub", "work",
                   "crypto-bench"):
        parser.add_argument("--" + option, required=True, type=Path)
    parser.add_argument("--sha-engine", default="SHA256H", choices=("SHA256H", "SHA256x"))
    parser.add_argument("--pairs", type=int, default=7)
    parser.add_argument("--sizes", default="1,256,1024", help="payload sizes in MiB, smallest first")
    parser.add_argument("--bar", type=float, default=0.5)
    parser.add_argument("--memory-bar", type=float, default=1.1)
    args = parser.parse_args()
    if args.pairs < 7:
        parser.error("--pairs: at least 7, so that one odd pair cannot move the median")
    sizes = sorted(int(size) for size in args.sizes.split(","))
    e2e_env.C_DRIVE = args.prefix / "drive_c"
    tools = Tools(args.wine_run, args.prefix, args.launcher, args.probe, args.recorder, args.pack, args.key,
                  args.work)
    speeds = engine_speeds(args.crypto_bench, args.sha_engine)
    print(f"engines: keystream AES256_NI {speeds[0] / 1e6:.0f} MB/s, {args.sha_engine} {speeds[1] / 1e6:.0f} MB/s",
          flush=True)
    results = [measure_size(tools, mib, args.pairs, args.pub, speeds) for mib in sizes]
    print_summary(results, args.pairs, args.bar, args.memory_bar)
    return 0


if __name__ == "__main__":
    sys.exit(main())
