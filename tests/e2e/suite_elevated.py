"""An elevated launcher (Wine reports every process as elevated) decides nothing through what the
user's non-elevated programs control: it unpacks in the protected root, never in the TEMP it is
given, whatever that TEMP's link points at and whenever it is re-pointed; nobody can rename its work
folder while it runs; and what it starts is decided by the package alone."""
import json
import os
import shutil
import subprocess
import time
from pathlib import Path

from e2e_env import GUID_NAME, PROGRAM_TEMP, Case, Checks, entries, unix_path, win_path
from suite_races import Racer

LEFTOVER = ".tarnwick-leftover"
PLANTED_FILES = 500
DEEP_LEVELS = 5000
RACE_MS = 120000


def run_held(case: Case, temp: Path | None = None, **probe_options):
    """Starts the launcher with the recorder waiting for release; returns the run and its report."""
    run = case.probe("wait", "180000", temp=temp, **probe_options)
    report = case.wait_for_report(run)
    return run, report


def finish(case: Case, run):
    case.let_recorder_end()
    return run.finish()


def work_folder_of(checks: Checks, case: Case, report: dict) -> Path:
    folder = unix_path(report["current_folder"])
    checks.expect(GUID_NAME.match(folder.name) is not None, "work folder named by a GUID", report["current_folder"])
    checks.equal(folder.parent.resolve(), case.work_root.resolve(), "work folder lies in the protected root")
    checks.equal(report["module"].lower(), (report["current_folder"] + "\\recorder.exe").lower(),
                 "the proven program runs from the work folder")
    return folder


def case_temp_is_never_used(case: Case, checks: Checks):
    """TEMP and TMP name a folder the test owns: nothing appears there, the program runs from the
    protected root, and the launcher removes its folder there at exit."""
    case.add_recorder(wait_for_release=True)
    case.pack()
    run, report = run_held(case)
    if checks.expect(report is not None, "the packaged program ran", run.events):
        work_folder_of(checks, case, report)
        checks.equal(entries(case.temp), [], "TEMP while the program runs")
    finish(case, run)
    checks.equal((run.event("exit") or {}).get("code"), 0, "launcher exit code")
    checks.equal(case.leftovers(), [], "TEMP and the root after the run")


def case_temp_link_repointed_while_the_program_runs(case: Case, checks: Checks):
    """TEMP is a link. While the program runs it is re-pointed at a folder holding a copy of the work
    folder's name, with 500 files and the racer's own program: only the proven program runs, and
    nothing outside the work folder is deleted."""
    case.add_recorder(wait_for_release=True)
    case.pack()
    first, other = case.root / "first", case.root / "other"
    first.mkdir()
    other.mkdir()
    link = case.root / "temp-link"
    link.symlink_to(first, target_is_directory=True)
    run, report = run_held(case, temp=link)
    if not checks.expect(report is not None, "the packaged program ran", run.events):
        finish(case, run)
        return
    folder = work_folder_of(checks, case, report)
    decoy = other / folder.name
    decoy.mkdir()
    for i in range(PLANTED_FILES):
        (decoy / f"file{i:03}.txt").write_text("keep me")
    link.unlink()
    link.symlink_to(other, target_is_directory=True)
    finish(case, run)
    checks.equal((run.event("exit") or {}).get("code"), 0, "launcher exit code")
    checks.equal(len(entries(decoy)), PLANTED_FILES, "files of the folder the link points at now")
    checks.equal(entries(first), [], "the folder the link pointed at first")
    checks.equal(case.leftovers(), [], "TEMP and the root after the run")


def case_racer_cannot_rename_the_work_folder(case: Case, checks: Checks):
    """A racer under the same Wine server spins on renaming the work folder from the moment it
    exists (unpacking, the program's start, its run) until the program ends: it never succeeds, and
    the proven program runs. (At the exit the hold is let go for the removal, which opens the folder
    by its ID: a rename then redirects nothing, and on Windows the folder's access list refuses it
    to the user's programs.)"""
    case.add_recorder(wait_for_release=True)
    (case.payload / "filler.bin").write_bytes(os.urandom(16 << 20))
    case.pack()
    stop = case.root / "stop-racer"
    racer = Racer(case, "rename", win_path(case.work_root), win_path(stop), str(RACE_MS))
    run, report = run_held(case)
    time.sleep(1)  # the racer spins on the running program's folder too
    stop.write_text("stop")
    attempts = racer.result()
    finish(case, run)
    checks.expect(attempts.get("tries", 0) > 0, "the racer saw the work folder and tried", racer.events)
    checks.equal(attempts.get("renamed"), 0, "times the work folder was renamed")
    if checks.expect(report is not None, "the proven package ran", run.events):
        work_folder_of(checks, case, report)
    checks.equal(case.leftovers(), [], "TEMP and the root after the run")


def recorder_elsewhere(case: Case, name: str) -> tuple[Path, Path]:
    """A recorder outside the package, reporting to its own file: (its folder, its report)."""
    folder = case.root / name
    report = case.root / f"{name}.json"
    case.add_recorder(folder=folder)
    (folder / "recorder.ini").write_text(f"report={win_path(report)}\n", encoding="utf-8")
    return folder, report


# program, whether the machine has a class for its type, what must run: the packaged recorder or
# nothing ("Cannot start the process."). A machine class no longer starts anything: its command
# would be found through the launcher's search order and expanded with its environment.
START_TABLE = [
    ("recorder.exe", False, "packaged"),
    ("start.bat", False, "packaged"),
    ("notes.tnkm", True, "nothing"),
    ("notes.tnku", False, "nothing"),
]


def case_start_decided_by_the_package(case: Case, checks: Checks):
    """Per-user class keys for executables, batch files and the test's own types name a planted
    program, and the machine's class of one type names another: an elevated launcher starts the
    packaged .exe itself, a packaged .bat through the system's command processor, and any other type
    not at all, whatever class the machine has for it. (Wine reads no per-user class in any case:
    the ordinary build gives "Cannot start the process." for a type whose only class is the user's.)"""
    planted, planted_report = recorder_elsewhere(case, "planted")
    handler, handler_report = recorder_elsewhere(case, "handler")
    reg = [str(case.tools.wine_run), str(case.tools.prefix), "reg"]

    def command(folder: Path) -> str:
        return f'"{win_path(folder / "recorder.exe")}" "%1"'

    user_keys = {r"HKCU\Software\Classes\exefile": "", r"HKCU\Software\Classes\batfile": "",
                 r"HKCU\Software\Classes\.tnku": "tnkufile", r"HKCU\Software\Classes\.tnkm": "tnkufile",
                 r"HKCU\Software\Classes\tnkufile": ""}
    machine_keys = {r"HKLM\Software\Classes\.tnkm": "tnkmfile", r"HKLM\Software\Classes\tnkmfile": ""}
    try:
        for key, value in {**user_keys, **machine_keys}.items():
            if value:
                subprocess.run(reg + ["add", key, "/ve", "/d", value, "/f"], capture_output=True)
            else:
                target = handler if key.startswith("HKLM") else planted
                subprocess.run(reg + ["add", key + r"\shell\open\command", "/ve", "/d", command(target), "/f"],
                               capture_output=True)
        for program, _, expected in START_TABLE:
            sub = Case(case.tools, f"{case.name}_{program.replace('.', '_')}")
            sub.add_recorder()
            (sub.payload / "start.bat").write_text('@"%~dp0recorder.exe" %*\r\n', encoding="ascii")
            for document in ("notes.tnkm", "notes.tnku"):
                (sub.payload / document).write_text("a document")
            sub.pack(program=program, arguments="from-the-package" if expected == "packaged" else "")
            handler_report.unlink(missing_ok=True)
            run = sub.probe("box", "30000", "ok", "wait", "120000")
            run.finish()
            box = (run.event("box") or {}).get("statics")
            report = sub.read_report()
            if expected == "packaged":
                if checks.expect(report is not None, f"{program}: the packaged program ran", run.events):
                    checks.equal(report["argv"][1:], ["from-the-package"], f"{program}: its arguments")
            else:
                checks.equal(box, ["Cannot start the process."], f"{program}: not started")
                checks.expect(not handler_report.exists(), f"{program}: the machine class's program never ran")
            checks.equal(sub.leftovers(), [], f"{program}: TEMP and the root after the run")
    finally:
        for key in (*user_keys, *machine_keys):
            subprocess.run(reg + ["delete", key, "/f"], capture_output=True)
    checks.expect(not planted_report.exists(), "the user's class command never ran")


# Programs that Wine's machine classes name by file name alone (.url: rundll32.exe ieframe.dll,OpenURL;
# .reg: regedit.exe "%1"), which the launcher's own search order would find first beside Setup.exe,
# in its download folder: here each is a recorder that reports to planted.json if it is ever run.
PLANTED_RUNNERS = ("rundll32.exe", "regedit.exe")

# program, and what the package holds beside the recorder: each is refused elevated with "Cannot
# start the process." and nothing runs.
REFUSED_TABLE = [
    ("site.url", {"site.url": "[InternetShortcut]\r\nURL=file:///C:/windows/win.ini\r\n"}),
    ("settings.reg", {"settings.reg": "Windows Registry Editor Version 5.00\r\n\r\n"
                                      "[HKEY_CURRENT_USER\\Software\\TarnwickPlanted]\r\n\"ran\"=\"yes\"\r\n"}),
    # The program's temporary folder is never one that the package brought, in any letter case.
    ("recorder.exe", {"~temp/brought.txt": "the package's own"}),
    ("recorder.exe", {"~TEMP/brought.txt": "the package's own"}),
]


def case_refused_types_run_nothing_planted(case: Case, checks: Checks):
    """A .url and a .reg package, with the runners their machine classes name planted beside
    Setup.exe, and a package that brings its own ~temp: "Cannot start the process.", and neither a
    planted runner nor the packaged program runs."""
    for index, (program, files) in enumerate(REFUSED_TABLE):
        sub = Case(case.tools, f"{case.name}_{index}")
        sub.add_recorder()
        for name, text in files.items():
            (sub.payload / name).parent.mkdir(parents=True, exist_ok=True)
            (sub.payload / name).write_text(text, encoding="utf-8")
        planted_report = sub.root / "planted.json"
        for runner in PLANTED_RUNNERS:
            shutil.copyfile(sub.tools.recorder, sub.exe.parent / runner)
        (sub.exe.parent / "recorder.ini").write_text(f"report={win_path(planted_report)}\n", encoding="utf-8")
        sub.pack(program=program)
        run = sub.probe("box", "30000", "ok", "wait", "120000")
        run.finish()
        what = f"{program} with {sorted(files)}"
        checks.equal((run.event("box") or {}).get("statics"), ["Cannot start the process."], f"{what}: the box")
        checks.expect(not planted_report.exists(), f"{what}: no runner planted beside Setup.exe ran",
                      planted_report.read_text(encoding="utf-8") if planted_report.exists() else None)
        checks.equal(sub.read_report(), None, f"{what}: the packaged program's report")
        checks.equal((run.event("exit") or {}).get("code"), 0, f"{what}: launcher exit code")
        checks.equal(sub.leftovers(), [], f"{what}: TEMP and the root after the run")


def case_program_temp_lies_in_its_work_folder(case: Case, checks: Checks):
    """The program's TEMP and TMP, and so its GetTempPathW, name ~temp in its work folder, where it
    can make files; a variable the launcher was given reaches it unchanged; its module path and the
    image path it was created with are in the usual form, not "\\\\?\\"; and the folder, with the
    program's file, goes with the work folder."""
    mark = 'kept "as" it=is; %TEMP%'
    case.add_recorder(wait_for_release=True, temp_file=True)
    case.pack()
    run, report = run_held(case, env={"TARNWICK_RECORDER_MARK": mark})
    if not checks.expect(report is not None, "the packaged program ran", run.events):
        finish(case, run)
        return
    folder = work_folder_of(checks, case, report)
    temp = report["current_folder"] + "\\" + PROGRAM_TEMP
    checks.equal([report["temp"], report["tmp"], report["temp_path"]], [temp, temp, temp + "\\"],
                 "the program's TEMP, TMP and GetTempPathW")
    checks.equal(report.get("temp_file_made"), "yes", "the program made a file in its temporary folder")
    checks.equal(entries(folder / PROGRAM_TEMP), ["recorder-was-here.txt"], "its temporary folder while it runs")
    checks.equal(entries(case.temp), [], "the launcher's TEMP while the program runs")
    checks.equal(report["mark"], mark, "a variable of the launcher's, in the program's environment")
    for key in ("module", "image_path_name"):
        checks.expect(not report[key].startswith("\\\\?\\"), f"the program's {key} in the usual form", report[key])
    checks.equal(report["image_path_name"].lower(), report["module"].lower(), "the image path is the module path")
    finish(case, run)
    checks.equal((run.event("exit") or {}).get("code"), 0, "launcher exit code")
    checks.expect(not folder.exists(), "the work folder, with the temporary folder, is gone", entries(folder))
    checks.equal(case.leftovers(), [], "TEMP and the root after the run")


def make_deep_tree(top: Path, levels: int):
    """Nested one-letter folders, made relative to each held folder: the Unix path of the deepest ones
    is far past what a path may hold."""
    fd = os.open(top, os.O_DIRECTORY)
    try:
        for _ in range(levels):
            os.mkdir("d", dir_fd=fd)
            inner = os.open("d", os.O_DIRECTORY, dir_fd=fd)
            os.close(fd)
            fd = inner
        with open(os.open("leaf.txt", os.O_WRONLY | os.O_CREAT, 0o644, dir_fd=fd), "w") as leaf:
            leaf.write("deepest")
    finally:
        os.close(fd)


def case_deep_tree_left_by_the_program(case: Case, checks: Checks):
    """The program leaves a tree 5,000 levels deep: the launcher removes it or covers it with a marker
    within its bounded time, and ends normally."""
    case.add_recorder(wait_for_release=True)
    case.pack()
    run, report = run_held(case)
    if not checks.expect(report is not None, "the packaged program ran", run.events):
        finish(case, run)
        return
    folder = unix_path(report["current_folder"])
    make_deep_tree(folder, DEEP_LEVELS)
    released = time.monotonic()
    finish(case, run)
    took = time.monotonic() - released
    checks.equal((run.event("exit") or {}).get("code"), 0, "launcher exit code (no crash)")
    marker = folder.with_name(folder.name + LEFTOVER)
    checks.expect(not folder.exists() or marker.exists(), "the tree is removed, or covered by a marker",
                  entries(folder.parent))
    checks.expect(took < 30, "the exit ended in bounded time (the launcher's own bound is 2 s)", took)
    subprocess.run(["rm", "-rf", str(folder), str(marker)], capture_output=True)


for _name, _fn in list(globals().items()):
    if _name.startswith("case_"):
        _fn.__name__ = _name

CASES = [case_temp_is_never_used, case_temp_link_repointed_while_the_program_runs,
         case_racer_cannot_rename_the_work_folder, case_start_decided_by_the_package,
         case_deep_tree_left_by_the_program, case_refused_types_run_nothing_planted,
         case_program_temp_lies_in_its_work_folder]
