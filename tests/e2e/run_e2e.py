#!/usr/bin/env python3
"""End-to-end tests of the launcher under Wine: run_e2e.py SUITE [--case NAME] --launcher ... etc.

Each case gets a fresh folder under --work; a failed case lists what it expected and saw. A case that
cannot set up its fault on this machine raises Skip with the reason; the exit status is then 77
(which CTest reports as skipped) unless another case failed."""
import argparse
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree
import time
import traceback
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "common"))  # the tests' ZIP writer
import suite_cleanup
import suite_corrupt
import suite_deployment
import suite_dialog
import suite_dpi
import suite_exit_codes
import suite_hidden_station
import suite_messages
import suite_packagers
import suite_payloads
import suite_success
import suite_races
import suite_shell_fallback
import suite_elevated
import suite_elevated_sweep
import suite_unpack
import e2e_env
from e2e_env import Case, Checks, Skip, Tools

SUITES = {
    "success": suite_success.CASES,
    "messages": suite_messages.CASES,
    "corrupt": suite_corrupt.CASES,
    "dialog": suite_dialog.CASES,
    "unpack": suite_unpack.cases,
    "races": suite_races.CASES,
    "full_temp": suite_races.FULL_TEMP_CASES,
    "cleanup": suite_cleanup.CASES,
    "exit_codes": suite_exit_codes.CASES,
    "shell_fallback": suite_shell_fallback.CASES,
    "elevated": suite_elevated.CASES,
    "elevated_sweep": suite_elevated_sweep.CASES,
    "hidden_station": suite_hidden_station.CASES,
    "hidden_station_exit_codes": suite_hidden_station.EXIT_CODE_CASES,
    "deployment": suite_deployment.CASES,
    "dpi": suite_dpi.CASES,
    "packagers": suite_packagers.CASES,
    "payloads": suite_payloads.CASES,
}
SKIPPED = 77


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("suite", choices=SUITES)
    parser.add_argument("--case", help="run only the cases whose name contains this")
    for option in ("wine-run", "prefix", "launcher", "probe", "recorder", "pack", "key", "work"):
        parser.add_argument("--" + option, required=True, type=Path)
    parser.add_argument("--hostile-names", type=Path, help="the table of hostile names, for suites that read it")
    parser.add_argument("--pack-exe", type=Path, help="tarnwick-pack.exe, run under Wine beside the Linux packager")
    parser.add_argument("--ordinary-user", action="store_true",
                        help="the launcher is the build that takes an ordinary user's path")
    args = parser.parse_args()
    for needed in (args.launcher, args.probe, args.recorder, args.pack, args.key):
        if not needed.exists():
            print(f"missing: {needed}")
            return 1
    e2e_env.C_DRIVE = args.prefix / "drive_c"
    tools = Tools(args.wine_run, args.prefix, args.launcher, args.probe, args.recorder, args.pack, args.key,
                  args.work / args.suite, args.ordinary_user, args.pack_exe)

    failed = 0
    skipped = 0
    suite_cases = SUITES[args.suite]
    if callable(suite_cases):
        if args.hostile_names is None:
            print(f"the {args.suite} suite needs --hostile-names")
            return 1
        suite_cases = suite_cases(args.hostile_names)
    for case_fn in suite_cases:
        name = case_fn.__name__.removeprefix("case_")
        if args.case and args.case not in name:
            continue
        checks = Checks()
        started = time.monotonic()
        try:
            case_fn(Case(tools, name), checks)
        except Skip as skip:
            print(f"skip {args.suite}/{name}: {skip}", flush=True)
            skipped += 1
            continue
        except Exception:
            checks.failures.append(traceback.format_exc())
        verdict = "ok  " if not checks.failures else "FAIL"
        print(f"{verdict} {args.suite}/{name} ({time.monotonic() - started:.1f} s)", flush=True)
        for failure in checks.failures:
            print("     " + failure.replace("\n", "\n     "), flush=True)
        failed += bool(checks.failures)
    return 1 if failed else SKIPPED if skipped else 0


if __name__ == "__main__":
    sys.exit(main())
