#!/usr/bin/env python3
"""Launch benchmark: the launcher under Wine, from its process start until the packaged program
starts, beside the same work done by standard tools (openssl for the RSA check and AES-256-CTR,
sha256sum, unzip). Also the launcher's peak working set for a small and a large payload.

Printed as ratios: launch time launcher / tools (bar: at most 1.0) and peak memory large / small
payload (bar: at most 1.5)."""
import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import zipfile
from pathlib import Path

sys.dont_write_bytecode = True  # nothing written into the source tree

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tests" / "e2e"))
from e2e_env import Case, ProbeRun, Tools, entries, filetime_to_unix, win_path  # noqa: E402

MIB = 1 << 20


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


def launch_once(case: Case) -> tuple[float, int]:
    """Seconds from CreateProcess of the launcher to the program's first instruction, and the
    launcher's peak working set as the program saw it."""
    case.report.unlink(missing_ok=True)
    run = case.probe("wait", "600000")
    run.finish(900)
    report = case.read_report()
    launched = run.event("launched")
    if report is None or launched is None or entries(case.temp):
        raise RuntimeError(f"launch failed: {run.events} {run.stderr[-500:]}")
    seconds = filetime_to_unix(report["started"]) - filetime_to_unix(launched["time"])
    return seconds, report["parent_peak_working_set"]


def measure_launcher(case: Case, runs: int) -> tuple[float, int]:
    launch_once(case)  # warm-up: page cache and Wine's loaded DLLs
    results = [launch_once(case) for _ in range(runs)]
    for seconds, peak in results:
        print(f"    launcher: {seconds:.3f} s, peak working set {peak / MIB:.1f} MiB", flush=True)
    return statistics.median(s for s, _ in results), max(p for _, p in results)


def measure_tools(case: Case, archive: Path, public_key: Path, runs: int) -> float:
    """The same steps with standard tools: RSA public operation on the header block, AES-256-CTR
    over the payload into a ZIP file, SHA-256 of it, unzip, delete the ZIP file."""
    work = case.root / "tools"
    work.mkdir(exist_ok=True)
    header = work / "header.bin"
    header.write_bytes(case.data_file.read_bytes()[:1024])
    key, iv = os.urandom(32).hex(), os.urandom(16).hex()
    encrypted = work / "payload.enc"
    subprocess.run(["openssl", "enc", "-aes-256-ctr", "-K", key, "-iv", iv, "-in", str(archive), "-out",
                    str(encrypted)], check=True)
    pipeline = " && ".join([
        f"openssl pkeyutl -verifyrecover -pubin -inkey {public_key} -pkeyopt rsa_padding_mode:none "
        f"-in {header} -out /dev/null",
        f"openssl enc -d -aes-256-ctr -K {key} -iv {iv} -in {encrypted} -out {work}/out.zip",
        f"sha256sum {work}/out.zip >/dev/null",
        f"unzip -q -o {work}/out.zip -d {work}/out",
        f"rm {work}/out.zip",
    ])
    result = work / "hyperfine.json"
    subprocess.run(["hyperfine", "--warmup", "1", "--runs", str(runs), "--style", "none",
                    "--prepare", f"rm -rf {work}/out", "--export-json", str(result), pipeline],
                   check=True, stdout=subprocess.DEVNULL)
    times = json.loads(result.read_text())["results"][0]["times"]
    for seconds in times:
        print(f"    tools:    {seconds:.3f} s", flush=True)
    shutil.rmtree(work / "out", ignore_errors=True)
    return statistics.median(times)


def main() -> int:
    parser = argparse.ArgumentParser()
    for option in ("wine-run", "prefix", "launcher", "probe", "recorder", "pack", "key", "pub", "work"):
        parser.add_argument("--" + option, required=True, type=Path)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--large-mib", type=int, default=256)
    parser.add_argument("--small-mib", type=int, default=1)
    args = parser.parse_args()
    tools = Tools(args.wine_run, args.prefix, args.launcher, args.probe, args.recorder, args.pack, args.key,
                  args.work)

    print(f"== {args.large_mib} MiB payload", flush=True)
    large, archive = prepare(tools, args.large_mib)
    launcher_seconds, large_peak = measure_launcher(large, args.runs)
    tools_seconds = measure_tools(large, archive, args.pub, args.runs)

    print(f"== {args.small_mib} MiB payload", flush=True)
    small, small_archive = prepare(tools, args.small_mib)
    small_launcher_seconds, small_peak = measure_launcher(small, args.runs)
    small_tools_seconds = measure_tools(small, small_archive, args.pub, args.runs)

    time_ratio = launcher_seconds / tools_seconds
    # What each side spends on the extra payload bytes, without the fixed start-up costs (under
    # Wine: two Windows process starts, the launcher's and the program's).
    per_byte_ratio = (launcher_seconds - small_launcher_seconds) / (tools_seconds - small_tools_seconds)
    memory_ratio = large_peak / small_peak
    print()
    print(f"launch, {args.large_mib} MiB (median of {args.runs}): launcher {launcher_seconds:.3f} s, "
          f"standard tools {tools_seconds:.3f} s")
    print(f"  ratio launcher / tools: {time_ratio:.2f}x  (bar: at most 1.00x) "
          f"{'ok' if time_ratio <= 1.0 else 'OVER'}")
    print(f"launch, {args.small_mib} MiB: launcher {small_launcher_seconds:.3f} s, "
          f"standard tools {small_tools_seconds:.3f} s (fixed costs)")
    print(f"  ratio of the payload-dependent part ({args.large_mib} - {args.small_mib} MiB), launcher / tools: "
          f"{per_byte_ratio:.2f}x")
    print(f"peak working set: {args.small_mib} MiB payload {small_peak / MIB:.1f} MiB, "
          f"{args.large_mib} MiB payload {large_peak / MIB:.1f} MiB")
    print(f"  ratio large / small: {memory_ratio:.2f}x  (bar: at most 1.50x) "
          f"{'ok' if memory_ratio <= 1.5 else 'OVER'}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
