"""The exit-code build: each failure message ends the launcher with its own code once OK is
pressed, and a launch that ran the program hands on the program's exit code."""
import json
import struct
import subprocess
from pathlib import Path

from e2e_env import Case, Checks
from program_stages import program_outside, second_stage
from suite_messages import (CANNOT_OPEN, CANNOT_START, CORRUPT, NO_TEMP_FILES, box_steps, crafted,
                            refused_archive, start_up_failure)

DEVELOPMENT_ICON = Path(__file__).resolve().parents[2] / "res" / "tarnwick.ico"

# The codes of app/exit_code.h, as the README's table lists them.
START_UP_FAILED_CODE = 9001
CANNOT_OPEN_CODE = 9002
CORRUPT_CODE = 9003
NO_TEMP_FILES_CODE = 9004
CANNOT_START_CODE = 9005


def failure(case: Case, checks: Checks, prepare, text: str, code: int):
    prepare(case)
    run = case.probe(*box_steps())
    run.finish()
    box = run.event("box") or {}
    if checks.expect(box.get("found"), "a message box appears", run.events):
        checks.equal(box["statics"], [text], "box text")
    checks.equal((run.event("exit") or {}).get("code"), code, "launcher exit code")


def program_exit(case: Case, checks: Checks, program_code: int):
    case.add_recorder(exit_code=program_code)
    case.pack()
    run = case.probe("wait", "120000")
    run.finish()
    checks.expect(case.read_report() is not None, "the program ran", run.events)
    checks.equal((run.event("exit") or {}).get("code"), program_code, "launcher exit code")


def case_cannot_open(case: Case, checks: Checks):
    failure(case, checks, lambda c: None, CANNOT_OPEN, CANNOT_OPEN_CODE)


def case_corrupt(case: Case, checks: Checks):
    failure(case, checks, lambda c: crafted(c, ""), CORRUPT, CORRUPT_CODE)


def case_no_temp_files(case: Case, checks: Checks):
    failure(case, checks, refused_archive, NO_TEMP_FILES, NO_TEMP_FILES_CODE)


def case_cannot_start(case: Case, checks: Checks):
    failure(case, checks, lambda c: crafted(c, "missing.exe"), CANNOT_START, CANNOT_START_CODE)


def case_start_up_failure(case: Case, checks: Checks):
    start_up_failure(case, checks, START_UP_FAILED_CODE)


def case_program_exit_codes(case: Case, checks: Checks):
    """0, 7, 3010 (restart needed) and 1602 (cancelled by the user) reach the caller unchanged."""
    for code in (0, 7, 3010, 1602):
        sub = Case(case.tools, f"{case.name}_{code}")
        before = len(checks.failures)
        program_exit(sub, checks, code)
        checks.failures[before:] = [f"program exit {code}: {f}" for f in checks.failures[before:]]


def case_second_stage_keeps_the_program_code(case: Case, checks: Checks):
    """An elevated launcher (Wine's) starts the program itself, suspended, in the job: a second stage
    started from the work folder is waited for, and the launcher exits with the first program's code,
    not the stage's (5)."""
    second_stage(case, checks, 23, 23, adopted_at_start=True)


def case_program_started_outside_is_not_waited_for(case: Case, checks: Checks):
    program_outside(case, checks)


def launcher_report(case: Case) -> dict:
    """What inspect --exe says of the case's launcher: its launcher_* fields."""
    if not case.data_file.exists():
        case.add_recorder()
        case.pack()
    result = subprocess.run([str(case.tools.pack), "inspect", "--exe", str(case.exe), "--json", str(case.data_file)],
                            capture_output=True, text=True)
    if result.returncode != 0:
        return {"inspect exit status": result.returncode, "stderr": result.stderr}
    return {k: v for k, v in json.loads(result.stdout).items() if k.startswith("launcher_")}


def case_inspect_shows_the_branding(case: Case, checks: Checks):
    """inspect --exe reads the version information, the build settings and the icon that Windows reads
    (the Windows side is checked by the version-information unit test), from this test build's texts."""
    checks.equal(launcher_report(case),
                 {"launcher_version": "2.3.40.5001", "launcher_product": 'Tarnwick Test Product "\u03a9"',
                  "launcher_company": "Test Company", "launcher_description": "Exit-code test launcher",
                  "launcher_copyright": "(C) 2026 Test Company", "launcher_icon": "the development icon",
                  "launcher_exit_codes": "yes", "launcher_command_line": "no"}, "launcher branding")


def case_inspect_tells_an_own_icon(case: Case, checks: Checks):
    """One pixel of the launcher's icon changed, as a publisher's own icon differs: no longer the
    development icon."""
    ico = DEVELOPMENT_ICON.read_bytes()
    first_size, first_offset = struct.unpack_from("<II", ico, 6 + 8)
    image = ico[first_offset:first_offset + first_size]
    exe = bytearray(case.exe.read_bytes())
    at = exe.find(image)
    if not checks.expect(at > 0, "the development icon's first image lies in the launcher"):
        return
    exe[at + first_size // 2] ^= 0xFF
    case.exe.write_bytes(bytes(exe))
    checks.equal(launcher_report(case).get("launcher_icon"), "own", "launcher icon")


CASES = [case_cannot_open, case_corrupt, case_no_temp_files, case_cannot_start, case_start_up_failure,
         case_program_exit_codes, case_second_stage_keeps_the_program_code,
         case_program_started_outside_is_not_waited_for, case_inspect_shows_the_branding,
         case_inspect_tells_an_own_icon]
