"""Each message box, its exact text and caption, and what the launcher leaves in TEMP after it; and
the start-up failure, which shows none."""
import contextlib
import io
import os
import subprocess
import warnings
import zipfile
from pathlib import Path

from craft_data_file import make_data_file
from e2e_env import Case, Checks, ProbeRun, entries, win_path

CANNOT_OPEN = "Cannot open Setup_data.\r\nExtract all of the zip file to run this program."
CORRUPT = "Setup_data is corrupt."
NO_TEMP_FILES = "Cannot create temporary files."
CANNOT_START = "Cannot start the process."


def check_box(checks: Checks, run: ProbeRun, text: str, caption: str = "Setup"):
    """The launcher shows exactly one OK box with this text and caption, ends when it is
    closed, and exits 0."""
    run.finish()
    box = run.event("box") or {}
    if checks.expect(box.get("found"), "a message box appears", run.events):
        checks.equal(box["caption"], caption, "box caption")
        checks.equal(box["statics"], [text], "box text")
        checks.equal(box["buttons"], ["OK"], "box buttons")
        checks.expect((run.event("ok") or {}).get("closed"), "OK closes the box", run.events)
    checks.equal((run.event("exit") or {}).get("code"), 0, "launcher exit code")


def box_steps():
    return ("box", "120000", "ok", "wait", "60000")


def packed(case: Case):
    case.add_recorder()
    case.pack()


def crafted(case: Case, program: str):
    """The packager rightly refuses these, so the second writer makes them."""
    case.add_recorder()
    archive = io.BytesIO()
    with zipfile.ZipFile(archive, "w") as z:
        for name in ("recorder.exe", "recorder.ini"):
            z.write(case.payload / name, name)
    case.data_file.write_bytes(make_data_file(archive.getvalue(), program, "", "Setup_data", str(case.tools.key)))


def refused_archive(case: Case):
    """A proven archive that the launcher refuses to unpack (one name twice): nothing is created."""
    case.add_recorder()
    archive = io.BytesIO()
    with zipfile.ZipFile(archive, "w") as z:
        z.write(case.payload / "recorder.exe", "recorder.exe")
        z.writestr("twice.txt", b"one")
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")  # zipfile warns of the duplicate it is asked to write
            z.writestr("twice.txt", b"two")
    case.data_file.write_bytes(make_data_file(archive.getvalue(), "recorder.exe", "", "Setup_data", str(case.tools.key)))


def start_up_failure(case: Case, checks: Checks, code: int):
    """Started with a desktop it may not create windows on, the launcher cannot make its main window:
    it ends by itself at once with code, shows nothing and leaves nothing. The package is sound, so
    nothing but the desktop stops it."""
    packed(case)
    run = case.probe("box", "60000", "wait", "60000", before_launch=("no-window-rights",))
    run.finish()
    launched = run.event("launched") or {}
    checks.expect(launched.get("ok") and launched.get("without_window_rights") and launched.get("desktop_restored"),
                  "the launcher is started without the right to create windows", run.events)
    checks.expect(not (run.event("box") or {}).get("found", True), "no message box appears", run.events)
    ended = run.event("exit") or {}
    checks.equal(ended.get("timeout"), False, "the launcher ends by itself")
    checks.equal(ended.get("code"), code, "launcher exit code")
    checks.equal(case.leftovers(), [], "TEMP after the launch")
    checks.expect(not case.report.exists(), "nothing ran")


def case_missing_data_file(case: Case, checks: Checks):
    check_box(checks, case.probe(*box_steps()), CANNOT_OPEN)
    checks.equal(case.leftovers(), [], "TEMP after the box")


def case_data_file_held_for_writing(case: Case, checks: Checks):
    packed(case)
    run = ProbeRun(case.tools, ["lock", win_path(case.data_file), "set", "TEMP", win_path(case.temp),
                                "set", "TMP", win_path(case.temp), "launch", win_path(case.exe), "", *box_steps()])
    check_box(checks, run, CANNOT_OPEN)
    checks.expect((run.event("lock") or {}).get("ok"), "the probe holds the data file open", run.events)
    checks.equal(case.leftovers(), [], "TEMP after the box")


def case_temp_is_missing_folder(case: Case, checks: Checks):
    packed(case)
    missing = case.root / "no such folder"
    check_box(checks, case.probe(*box_steps(), temp=missing), NO_TEMP_FILES)
    checks.expect(not missing.exists(), "the missing TEMP is not created")


def case_temp_is_file(case: Case, checks: Checks):
    packed(case)
    blocker = case.root / "temp-file"
    blocker.write_bytes(b"not a folder")
    check_box(checks, case.probe(*box_steps(), temp=blocker), NO_TEMP_FILES)
    checks.equal(blocker.read_bytes(), b"not a folder", "the file named by TEMP is untouched")


def writable(folder: Path) -> bool:
    probe = folder / "write-probe"
    try:
        probe.write_bytes(b"")
    except OSError:
        return False
    probe.unlink()
    return True


@contextlib.contextmanager
def unwritable(folder: Path):
    """Nothing can be made in folder for the duration. Root passes the permission bits, so for root
    the immutable flag, or where the file system has none, a read-only bind mount over it."""
    undo = []
    if os.geteuid() != 0:
        folder.chmod(0o555)
        undo.append(lambda: folder.chmod(0o755))
    elif subprocess.run(["chattr", "+i", str(folder)], capture_output=True).returncode == 0:
        undo.append(lambda: subprocess.run(["chattr", "-i", str(folder)], capture_output=True))
    elif subprocess.run(["mount", "--bind", "-o", "ro", str(folder), str(folder)], capture_output=True).returncode == 0:
        undo.append(lambda: subprocess.run(["umount", str(folder)], capture_output=True))
    try:
        yield
    finally:
        for step in undo:
            step()


def case_temp_not_writable(case: Case, checks: Checks):
    packed(case)
    with unwritable(case.temp):
        if not checks.expect(not writable(case.temp), "TEMP made unwritable for the case (mode, flag or mount)"):
            return
        check_box(checks, case.probe(*box_steps()), NO_TEMP_FILES)
    checks.equal(case.leftovers(), [], "TEMP after the box")


def case_program_not_in_archive(case: Case, checks: Checks):
    crafted(case, "missing.exe")
    check_box(checks, case.probe(*box_steps()), CANNOT_START)
    checks.equal(case.leftovers(), [], "TEMP after the box (work folder removed)")
    checks.expect(not case.report.exists(), "nothing ran")


def case_empty_program(case: Case, checks: Checks):
    crafted(case, "")
    check_box(checks, case.probe(*box_steps()), CORRUPT)
    checks.equal(case.leftovers(), [], "TEMP after the box (work folder removed)")
    checks.expect(not case.report.exists(), "nothing ran")


def case_start_up_failure(case: Case, checks: Checks):
    """The shipped build exits 0 here too."""
    start_up_failure(case, checks, 0)


CASES = [case_missing_data_file, case_data_file_held_for_writing, case_temp_is_missing_folder, case_temp_is_file,
         case_temp_not_writable, case_program_not_in_archive, case_empty_program, case_start_up_failure]
