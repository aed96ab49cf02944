"""The deployment build (exit codes and command line; its work held until the suite lets it go): one
table of command lines and their verdicts. /quiet shows no window and /passive only the progress
dialog, looked at while the work is held; neither shows a box, so a failure ends the launch by
itself with its code. /log writes its lines for a success and for each failure; a log that cannot be
written changes nothing; elevated (as every launch under Wine is), a log through a linked folder, a
second name of another file or a folder that others may add to is refused and leaves the other place
untouched, and the recipe's log on a first install makes its folders, protected. The tail after " -- " reaches the program unchanged after the packaged
arguments. An invalid line runs nothing and ends with 87, with the box only where one may be shown."""
import os
import re
import shutil
import stat
from dataclasses import dataclass
from typing import Callable

from e2e_env import Case, Checks, unix_path, win_path
from suite_exit_codes import CANNOT_OPEN_CODE, CANNOT_START_CODE, CORRUPT_CODE, NO_TEMP_FILES_CODE, launcher_report
from suite_hidden_station import truncated
from suite_messages import (CANNOT_OPEN, CANNOT_START, CORRUPT, NO_TEMP_FILES, crafted, refused_archive, unwritable,
                            writable)

INVALID_CODE = 87
PROGRAM_CODE = 3010
TAIL = '"A B" C\\"D ""'
PACKAGED_ARGUMENTS = "/S"
MAIN_WINDOW_CLASS = "TarnwickMainWnd"
IME_CLASS = "IME"  # the system's hidden default IME window, one per thread with windows
DIALOG_CLASS = "#32770"
STAMP = re.compile(r"^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z (.*)$")


def sound(case: Case):
    case.add_recorder(exit_code=PROGRAM_CODE)
    case.pack(arguments=PACKAGED_ARGUMENTS)


@dataclass
class Row:
    name: str
    args: str  # the launcher's arguments; {log} stands for the log's Windows path
    prepare: Callable[[Case], None] = sound
    code: int = PROGRAM_CODE
    windows: str | None = None  # while the work is held: "quiet" (none shown) or "passive" (the dialog)
    box: str | None = None  # the one box expected, pressed with OK; None: no box (the launch ends alone)
    log: list[str] | None = None  # regular expressions, in order, between the first three lines and the last
    ran: bool = False
    program_arguments: str | None = None
    log_unwritable: bool = False
    # Where the log is put (LOG_PLACES); a refused one is never written and the other place keeps its one line
    log_place: str = "own_folder"


OTHER_LINE = "another file's one line\n"


def first_install_folder(case: Case) -> str:
    return "C:\\ProgramData\\TarnwickLog-" + case.name


def log_in_own_folder(case: Case) -> tuple[str, list]:
    logs = case.root / "logs"
    logs.mkdir()
    return win_path(logs / "setup.log"), [logs / "setup.log"]


def log_through_linked_folder(case: Case) -> tuple[str, list]:
    elsewhere = case.root / "elsewhere"
    elsewhere.mkdir()
    (case.root / "logs").symlink_to(elsewhere, target_is_directory=True)  # a junction's stand-in
    # win_path would resolve the link: the launcher is given the link's own path.
    return win_path(case.root) + "\\logs\\setup.log", [elsewhere / "setup.log"]


def log_as_second_name(case: Case) -> tuple[str, list]:
    logs = case.root / "logs"
    logs.mkdir()
    other = case.root / "other.txt"
    other.write_text(OTHER_LINE)
    os.link(other, logs / "setup.log")  # an NTFS hard link's stand-in, planted before the launch
    return win_path(logs / "setup.log"), [other]


def log_in_open_folder(case: Case) -> tuple[str, list]:
    logs = case.root / "logs"
    logs.mkdir()
    logs.chmod(0o777)  # everyone may add entries
    return win_path(logs / "setup.log"), [logs / "setup.log"]


def log_on_first_install(case: Case) -> tuple[str, list]:
    product = unix_path(first_install_folder(case))
    shutil.rmtree(product, ignore_errors=True)
    return first_install_folder(case) + "\\setup.log", [product / "setup.log"]


# Each gives the log's Windows path and the places to look at after: the log, or what it must not touch.
LOG_PLACES = {"own_folder": log_in_own_folder, "linked_folder": log_through_linked_folder,
              "second_name": log_as_second_name, "open_folder": log_in_open_folder,
              "first_install": log_on_first_install}
REFUSED_PLACES = {"linked_folder", "second_name", "open_folder"}


def work_folder(case: Case) -> str:
    return re.escape(case.work_root_windows + "\\") + r"\{[0-9A-F-]{36}\}"


ROWS = [
    Row("quiet_success_with_tail", "/quiet /log {log} -- " + TAIL, windows="quiet", ran=True,
        program_arguments=PACKAGED_ARGUMENTS + " " + TAIL,
        log=["data file accepted", "work folder: {work}",
             'program started: "{work}\\\\recorder\\.exe" ' + re.escape(PACKAGED_ARGUMENTS + " " + TAIL),
             f"program exit code: {PROGRAM_CODE}", "work folder removed"]),
    Row("passive_missing_data_file", "/passive /log {log}", prepare=lambda case: None, code=CANNOT_OPEN_CODE,
        windows="passive", log=["failed: " + re.escape(CANNOT_OPEN.replace("\r\n", " "))]),
    Row("quiet_truncated_data_file", "/quiet /log {log}", prepare=truncated, code=CORRUPT_CODE, windows="quiet",
        log=["failed: " + re.escape(CORRUPT)]),
    Row("quiet_no_temp_files", "-QUIET -Log {log}", prepare=refused_archive, code=NO_TEMP_FILES_CODE,
        windows="quiet", log=["failed: " + re.escape(NO_TEMP_FILES), "work folder removed"]),
    Row("passive_cannot_start", "/Passive /log {log}", prepare=lambda case: crafted(case, "missing.exe"),
        code=CANNOT_START_CODE, windows="passive",
        log=["data file accepted", "work folder: {work}", 'program not started: "{work}\\\\missing\\.exe"',
             "failed: " + re.escape(CANNOT_START), "work folder removed"]),
    Row("log_in_unwritable_folder", "/quiet /log {log} -- X", windows="quiet", ran=True,
        program_arguments=PACKAGED_ARGUMENTS + " X", log_unwritable=True),
    *(Row("log_refused_" + place, "/quiet /log {log} -- X", windows="quiet", ran=True,
          program_arguments=PACKAGED_ARGUMENTS + " X", log_place=place) for place in sorted(REFUSED_PLACES)),
    Row("log_on_first_install", "/quiet /log {log}", windows="quiet", ran=True, log_place="first_install",
        log=["data file accepted", "work folder: {work}", 'program started: "{work}\\\\recorder\\.exe" /S',
             f"program exit code: {PROGRAM_CODE}", "work folder removed"]),
    Row("invalid_unknown_switch", "/bogus", code=INVALID_CODE, box="Invalid command line."),
    Row("invalid_log_without_file", "/log", code=INVALID_CODE, box="Invalid command line."),
    Row("invalid_stray_word", "/quiet stray", code=INVALID_CODE),
    Row("invalid_quiet_with_passive", "/quiet /passive", code=INVALID_CODE),
    Row("invalid_passive_log_without_file", "/passive /log", code=INVALID_CODE),
    Row("help", "/?", code=0, box="Setup.exe [/quiet | /passive] [/log FILE] [-- ARGUMENTS]"),
]


def steps(row: Row) -> list[str]:
    if row.windows is None:  # nothing is unpacked: the work is never held
        return ["box", "60000", "ok", "wait", "60000"] if row.box else ["wait", "60000"]
    look = ["dialog", "60000", "windows"] if row.windows == "passive" else ["windows"]
    return ["held", "60000", *look, "release", "wait", "120000"]


def check_windows(checks: Checks, run, row: Row):
    seen = run.event("windows") or {}
    if row.windows == "quiet":
        # The main window is never shown; a progress dialog would exist by now, shown or not.
        own = [c for c in seen.get("all", []) if c != IME_CLASS]
        checks.equal(own, [MAIN_WINDOW_CLASS], "the launcher's top-level windows while it works")
        checks.equal(seen.get("visible"), [], "windows shown while it works")
    else:
        checks.equal(seen.get("visible"), [DIALOG_CLASS], "windows shown while it works (the progress dialog)")


def check_refused_log(checks: Checks, places: list):
    for place in places:
        if place.name == "setup.log":
            checks.expect(not place.exists(), f"no log written at {place}")
        else:
            checks.equal(place.read_text(), OTHER_LINE, f"{place.name} untouched")


def check_protected(checks: Checks, places: list):
    """Wine keeps a created entry's descriptor as its file modes: nobody but the owner's side may
    write, and others may not even read (the ordinary rule's log is made 0644)."""
    for place in places:
        mode = stat.S_IMODE(place.stat().st_mode) if place.exists() else None
        checks.expect(mode is not None and mode & 0o027 == 0, f"{place} protected (no write for the group, "
                      "nothing for others)", None if mode is None else oct(mode))


def check_log(checks: Checks, case: Case, row: Row, log_path, args: str):
    if row.log_unwritable:
        checks.expect(not log_path.exists(), "no log where it cannot be written")
        return
    if row.log is None:
        return
    if not checks.expect(log_path.exists(), "the log is written"):
        return
    raw = log_path.read_bytes().decode("utf-8")
    checks.expect(raw.endswith("\r\n"), "the log's lines end with CR LF", raw[-20:])
    lines = raw.splitlines()
    stamped = [STAMP.match(line) for line in lines]
    if not checks.expect(all(stamped), "each line begins with the UTC time", lines):
        return
    texts = [m.group(1) for m in stamped]
    data_file = re.escape(win_path(case.data_file))
    size = rf"\({case.data_file.stat().st_size} bytes\)" if case.data_file.exists() else r"\(cannot be read, error 2\)"
    work = work_folder(case)
    expected = [r"Tarnwick launcher \d+\.\d+\.\d+\.\d+ \(exit codes: on, command line: on\)",
                "command line: " + re.escape(f'"{win_path(case.exe)}" {args}'),
                f"data file: {data_file} {size}",
                *(pattern.replace("{work}", work) for pattern in row.log),
                f"launcher exit code: {row.code}"]
    checks.equal(len(texts), len(expected), f"log lines {texts!r}")
    for text, pattern in zip(texts, expected):
        checks.expect(re.fullmatch(pattern, text) is not None, f"log line matches {pattern!r}", text)


def run_row(row: Row, case: Case, checks: Checks):
    try:
        run_row_in_place(row, case, checks)
    finally:
        if row.log_place == "first_install":
            shutil.rmtree(unix_path(first_install_folder(case)), ignore_errors=True)


def run_row_in_place(row: Row, case: Case, checks: Checks):
    row.prepare(case)
    log_windows, places = LOG_PLACES[row.log_place](case)
    log_path = places[0]
    args = row.args.format(log=f'"{log_windows}"')
    if row.log_unwritable:
        logs = log_path.parent
        with unwritable(logs):
            if not checks.expect(not writable(logs), "the log's folder made unwritable for the case"):
                return
            run = case.probe(*steps(row), launcher_args=args)
            run.finish(300)
    else:
        run = case.probe(*steps(row), launcher_args=args)
        run.finish(300)

    if row.windows is not None:
        checks.expect((run.event("held") or {}).get("held"), "the work is held while the windows are looked at",
                      run.events)
        check_windows(checks, run, row)
    box = run.event("box")
    if row.box is not None:
        if checks.expect((box or {}).get("found"), "a message box appears", run.events):
            checks.equal(box["caption"], "Setup", "box caption")
            checks.expect(box["statics"] and box["statics"][0].startswith(row.box), f"box text begins {row.box!r}",
                          box["statics"])
            checks.expect((run.event("ok") or {}).get("closed"), "OK closes the box", run.events)
    ended = run.event("exit") or {}
    checks.equal(ended.get("timeout"), False, "the launcher ends by itself" + ("" if row.box else ", no box waiting"))
    checks.equal(ended.get("code"), row.code, "launcher exit code")
    report = case.read_report()
    checks.equal(report is not None, row.ran, "the program ran")
    if report is not None and row.program_arguments is not None:
        checks.equal(report["arguments"], row.program_arguments, "the program's arguments (its GetCommandLineW)")
    checks.equal(case.leftovers(), [], "TEMP and the root after the launch")
    if row.log_place in REFUSED_PLACES:
        check_refused_log(checks, places)
        return
    check_log(checks, case, row, log_path, args)
    if row.log_place == "first_install":
        check_protected(checks, [log_path.parent, log_path])


def row_case(row: Row):
    def case_fn(case: Case, checks: Checks):
        run_row(row, case, checks)

    case_fn.__name__ = "case_" + row.name
    return case_fn


def case_inspect_shows_the_build(case: Case, checks: Checks):
    report = launcher_report(case)
    checks.equal([report.get("launcher_exit_codes"), report.get("launcher_command_line")], ["yes", "yes"],
                 "build settings that inspect --exe reads")


CASES = [row_case(row) for row in ROWS] + [case_inspect_shows_the_build]
