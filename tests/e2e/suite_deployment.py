"""The deployment build (exit codes and command line; its work held until the suite lets it go): one
table of command lines and their verdicts. /quiet shows no window and /passive only the progress
dialog, looked at while the work is held; neither shows a box, so a failure ends the launch by
itself with its code. /log writes its lines for a success and for each failure, each failure with the
line that says why (the header block's refusal, the archive's, the call that failed with its Windows
error, what was wrong with the line); a log that cannot be written changes nothing; elevated (as every
launch under Wine is), a log through a linked folder, a second name of another file or a folder that
others may add to is refused and leaves the other place untouched, and the recipe's log on a first
install makes its folders, protected. The tail after " -- " reaches the program unchanged after the
packaged arguments. An invalid line runs nothing and ends with 87, with the box only where one may be
shown, and is logged when its /log FILE is plain. /norestart is taken and logged."""
import contextlib
import io
import json
import os
import re
import shutil
import stat
import subprocess
import zipfile
from dataclasses import dataclass
from typing import Callable, ContextManager

from craft_data_file import make_data_file
from e2e_env import SYSTEM_TEMP_WINDOWS, Case, Checks, system_temp, unix_path, win_path
from suite_exit_codes import CANNOT_OPEN_CODE, CANNOT_START_CODE, CORRUPT_CODE, NO_TEMP_FILES_CODE, launcher_report
from suite_hidden_station import truncated
from suite_races import SmallTemp
from suite_messages import (CANNOT_OPEN, CANNOT_START, CORRUPT, NO_TEMP_FILES, crafted, refused_archive, unwritable,
                            writable)

INVALID_CODE = 87
INVALID = "Invalid command line."
HEADER_SIZE = 1024
NAME_FIELD_SIZE = 384
LOCAL_NAME_OFFSET = 30  # of the first local header, which zipfile writes at offset 0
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


def batch_file(case: Case):
    """A .bat that hands its arguments to the recorder, whose exit code it passes on."""
    case.add_recorder(exit_code=PROGRAM_CODE)
    (case.payload / "start.bat").write_text('@"%~dp0recorder.exe" %*\r\n@exit /b %errorlevel%\r\n',
                                            encoding="ascii")
    case.pack(program="start.bat", arguments=PACKAGED_ARGUMENTS)


def not_a_program(case: Case):
    """An .exe that Windows cannot run: text, not an executable image."""
    case.add_recorder()
    (case.payload / "broken.exe").write_text("not an executable image\r\n", encoding="ascii")
    case.pack(program="broken.exe")


def url_file(case: Case):
    case.add_recorder()
    (case.payload / "site.url").write_text("[InternetShortcut]\r\nURL=file:///C:/windows/win.ini\r\n",
                                           encoding="ascii")
    case.pack(program="site.url")


def recorder_archive(case: Case) -> bytes:
    case.add_recorder(exit_code=PROGRAM_CODE)
    archive = io.BytesIO()
    with zipfile.ZipFile(archive, "w") as z:
        for name in ("recorder.exe", "recorder.ini"):
            z.write(case.payload / name, name)
    return archive.getvalue()


def crafted_package(case: Case, archive: bytes | None = None, name: str = "Setup_data",
                    name_field: bytes | None = None):
    """By the second writer, which writes what the packager rightly refuses to."""
    archive = recorder_archive(case) if archive is None else archive
    case.data_file.write_bytes(make_data_file(archive, "recorder.exe", "", name, str(case.tools.key), name_field))


def header_block_of_another_key(case: Case):
    """To this public key, a block made with any other private key is a number like any other."""
    sound(case)
    data = case.data_file.read_bytes()
    case.data_file.write_bytes(b"\0" + os.urandom(HEADER_SIZE - 1) + data[HEADER_SIZE:])


def damaged_header_block(case: Case):
    sound(case)
    data = bytearray(case.data_file.read_bytes())
    data[517] ^= 0x01
    case.data_file.write_bytes(bytes(data))


def name_without_end(case: Case):
    """The check digest holds, but the name field is text to its last byte."""
    crafted_package(case, name_field="A".encode("utf-16-le") * (NAME_FIELD_SIZE // 2))


def local_name_differs(case: Case):
    """The first entry's local header names another file than its central record."""
    archive = bytearray(recorder_archive(case))
    assert archive[:4] == b"PK\x03\x04" and archive[LOCAL_NAME_OFFSET:LOCAL_NAME_OFFSET + 8] == b"recorder"
    archive[LOCAL_NAME_OFFSET] = ord("q")
    crafted_package(case, bytes(archive))


def full_root(case: Case) -> ContextManager:
    """The launcher's work root holds less than the ZIP file (the sound package's is 650 KB)."""
    return SmallTemp(case, "256k", system_temp())


@contextlib.contextmanager
def unwritable_root(case: Case):
    """Nothing can be created in the launcher's work root (the elevated one, in this prefix)."""
    with unwritable(system_temp()):
        if not writable(system_temp()):
            yield
        else:
            raise RuntimeError("the work root could not be made unwritable")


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
    during: Callable[[Case], ContextManager] | None = None  # a fault held while the launcher runs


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


def failed(message: str, reason: str) -> list[str]:
    """The failure's two lines: the message as shown, then why (a pattern)."""
    return ["failed: " + re.escape(message.replace("\r\n", " ")), "reason: " + reason]


def invalid(reason: str) -> list[str]:
    return failed("Invalid command line.", re.escape("invalid command line: " + reason))


NOT_MADE_WITH_KEY = "the header block was not made with this key, or is damaged"
TEXT_WITHOUT_END = "a text field of the header block has no end"
NORESTART_LINE = "/norestart: the launcher never restarts; 3010 and 1641 are passed on"


ROWS = [
    Row("quiet_success_with_tail", "/quiet /log {log} -- " + TAIL, windows="quiet", ran=True,
        program_arguments=PACKAGED_ARGUMENTS + " " + TAIL,
        log=["data file accepted", "work folder: {work}",
             'program started: "{work}\\\\recorder\\.exe" ' + re.escape(PACKAGED_ARGUMENTS + " " + TAIL),
             f"program exit code: {PROGRAM_CODE}", "work folder removed"]),
    Row("passive_missing_data_file", "/passive /log {log}", prepare=lambda case: None, code=CANNOT_OPEN_CODE,
        windows="passive",
        log=failed(CANNOT_OPEN, r"cannot open .*\\Setup_data: error 2: .+")),
    Row("quiet_truncated_data_file", "/quiet /log {log}", prepare=truncated, code=CORRUPT_CODE, windows="quiet",
        log=failed(CORRUPT, "the payload is damaged or truncated")),
    Row("quiet_no_temp_files", "-QUIET -Log {log}", prepare=refused_archive, code=NO_TEMP_FILES_CODE,
        windows="quiet",
        log=[*failed(NO_TEMP_FILES, "the archive is refused: its names are not all unpacked: .+"),
             "work folder removed"]),
    Row("passive_cannot_start", "/Passive /log {log}", prepare=lambda case: crafted(case, "missing.exe"),
        code=CANNOT_START_CODE, windows="passive",
        log=["data file accepted", "work folder: {work}", 'program not started: "{work}\\\\missing\\.exe"',
             "failed: " + re.escape(CANNOT_START), "reason: error 2: .+", "work folder removed"]),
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
    Row("help", "/?", code=0, box="Setup.exe [/quiet | /passive] [/norestart] [/log FILE] [-- ARGUMENTS]"),
    # Failures and the line that says why each failed.
    Row("header_block_of_another_key", "/quiet /log {log}", prepare=header_block_of_another_key, code=CORRUPT_CODE,
        windows="quiet", log=failed(CORRUPT, NOT_MADE_WITH_KEY)),
    Row("header_block_damaged", "/quiet /log {log}", prepare=damaged_header_block, code=CORRUPT_CODE,
        windows="quiet", log=failed(CORRUPT, NOT_MADE_WITH_KEY)),
    Row("header_block_name_without_end", "/quiet /log {log}", prepare=name_without_end, code=CORRUPT_CODE,
        windows="quiet", log=failed(CORRUPT, TEXT_WITHOUT_END)),
    Row("header_block_name_differs", "/quiet /log {log}", prepare=lambda case: crafted_package(case, name="Other_data"),
        code=CORRUPT_CODE, windows="quiet",
        log=failed(CORRUPT, "the header block was made for a data file of another name")),
    Row("archive_local_name_differs", "/quiet /log {log}", prepare=local_name_differs, code=NO_TEMP_FILES_CODE,
        windows="quiet",
        log=[*failed(NO_TEMP_FILES, re.escape("the archive is refused: entry 1: its local header names another file")),
             "work folder removed"]),
    Row("program_outside_the_archive", "/quiet /log {log}", prepare=lambda case: crafted(case, "..\\recorder.exe"),
        code=CORRUPT_CODE, windows="quiet",
        log=failed(CORRUPT, re.escape("the program path is not a path inside the archive: ..\\recorder.exe"))),
    Row("program_empty", "/quiet /log {log}", prepare=lambda case: crafted(case, ""), code=CORRUPT_CODE,
        windows="quiet", log=[*failed(CORRUPT, "the program path is empty"), "work folder removed"]),
    Row("root_full", "/quiet /log {log}", code=NO_TEMP_FILES_CODE, windows="quiet", during=full_root,
        log=failed(NO_TEMP_FILES, r"needs \d+ bytes, the root has \d+ free")),
    Row("root_unwritable", "/quiet /log {log}", code=NO_TEMP_FILES_CODE, windows="quiet", during=unwritable_root,
        log=[*failed(NO_TEMP_FILES, "cannot create " + re.escape(SYSTEM_TEMP_WINDOWS + "\\")
                     + r"\{[0-9A-F-]{36}\}\.tarnwick-leftover: error 5: .+"), "work folder removed"]),
    Row("invalid_unknown_switch_logged", "/quiet /log {log} /bogus", code=INVALID_CODE,
        log=invalid("unknown switch /bogus")),
    Row("invalid_twice_logged", "/log {log} /passive -PASSIVE", code=INVALID_CODE, log=invalid("-PASSIVE given twice")),
    Row("invalid_open_quote_logged", '/passive /log {log} /x "open', code=INVALID_CODE,
        log=invalid("a quote is not closed")),
    Row("norestart", "/quiet /NoRestart /log {log}", windows="quiet", ran=True, program_arguments=PACKAGED_ARGUMENTS,
        log=[NORESTART_LINE, "data file accepted", "work folder: {work}",
             'program started: "{work}\\\\recorder\\.exe" ' + re.escape(PACKAGED_ARGUMENTS),
             f"program exit code: {PROGRAM_CODE}", "work folder removed"]),
    Row("quiet_bat_tail_with_ampersand", "/quiet /log {log} -- \"a b\" & echo planted>>{log}",
        prepare=batch_file, code=INVALID_CODE, windows="quiet",
        log=["data file accepted", "work folder: {work}", "failed: " + re.escape(INVALID),
             "reason: " + re.escape('the tail holds "&" outside quotes, which cmd.exe (running the .bat or .cmd '
                                    'program) takes as its own'), "work folder removed"]),
    Row("quiet_bat_tail_quoted", "/quiet /log {log} -- \"a & b\" (c)", prepare=batch_file, windows="quiet",
        ran=True, program_arguments=PACKAGED_ARGUMENTS + ' "a & b" (c)',
        log=["data file accepted", "work folder: {work}",
             'program started: "{work}\\\\start\\.bat" ' + re.escape(PACKAGED_ARGUMENTS + ' "a & b" (c)'),
             f"program exit code: {PROGRAM_CODE}", "work folder removed"]),
    Row("quiet_start_fails_with_windows_error", "/quiet /log {log}", prepare=not_a_program, code=CANNOT_START_CODE,
        windows="quiet",
        log=["data file accepted", "work folder: {work}", 'program not started: "{work}\\\\broken\\.exe"',
             "failed: " + re.escape(CANNOT_START), "reason: error 193: .+", "work folder removed"]),
    Row("quiet_url_refused_elevated", "/quiet /log {log}", prepare=url_file, code=CANNOT_START_CODE,
        windows="quiet",
        log=["data file accepted", "work folder: {work}", 'program not started: "{work}\\\\site\\.url"',
             "failed: " + re.escape(CANNOT_START),
             "reason: " + re.escape('"site.url" is not a program that an elevated or SYSTEM launcher starts (only '
                                    '.exe, .com, .msi, .bat and .cmd)'), "work folder removed"]),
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
        with row.during(case) if row.during else contextlib.nullcontext():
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


def case_inspect_gives_the_logs_reasons(case: Case, checks: Checks):
    """inspect --exe refuses the same header blocks for the reasons the launch log gives; one made for
    another name it shows whole (its payload proven), with the name it stores."""
    expected = [("another_key", header_block_of_another_key, {"accepted": False, "refusal": NOT_MADE_WITH_KEY}),
                ("damaged", damaged_header_block, {"accepted": False, "refusal": NOT_MADE_WITH_KEY}),
                ("name_without_end", name_without_end, {"accepted": False, "refusal": TEXT_WITHOUT_END}),
                ("other_name", lambda c: crafted_package(c, name="Other_data"),
                 {"accepted": False, "stored_name": "Other_data", "name_matches": False, "payload_intact": True})]
    for what, prepare, fields in expected:
        each = Case(case.tools, f"{case.name}_{what}")
        prepare(each)
        result = subprocess.run([str(case.tools.pack), "inspect", "--exe", str(each.exe), "--json",
                                 str(each.data_file)], capture_output=True, text=True)
        checks.equal(result.returncode, 1, f"inspect's exit status for {what} ({result.stderr.strip()})")
        report = json.loads(result.stdout) if result.stdout.startswith("{") else {}
        checks.equal({k: report.get(k) for k in fields}, fields, f"what inspect says of {what}")
        checks.expect("refusal" in fields or "refusal" not in report, f"no refusal text for {what}", report)


CASES = [row_case(row) for row in ROWS] + [case_inspect_shows_the_build, case_inspect_gives_the_logs_reasons]
