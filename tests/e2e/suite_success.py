"""Successful launches: the program runs from a fresh work folder with the stored arguments, the
launcher waits for it, then removes everything and exits 0."""
import io
import os
import time
import zipfile
from pathlib import Path

from craft_data_file import make_data_file
from e2e_env import GUID_NAME, Case, Checks, entries, filetime_to_unix, unix_path, win_path
from suite_exit_codes import launcher_report
from zip_writer import build_zip, unicode_path_extra

# Even seconds, since ZIP's DOS times have a two-second step.
BASE_TIME = 1_600_000_000


def build_tree(payload: Path) -> dict[str, int]:
    """Nested and empty folders, an empty file and one of exactly one copy piece; returns each
    file's path (relative, with backslashes) and the modification time given to it."""
    files = {
        "tools/bin/deep/leaf.txt": b"leaf\n",
        "zero.bin": b"",
        "piece.bin": os.urandom(65536),
        "two words.txt": b"spaces in the name\n",
        "tools/more.bin": os.urandom(200_003),
    }
    times = {}
    for i, (relative, data) in enumerate(sorted(files.items())):
        path = payload / relative
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(data)
        stamp = BASE_TIME + i * 86_402
        os.utime(path, (stamp, stamp))
        times[relative.replace("/", "\\")] = stamp
    for empty in ("empty_top", "tools/empty_inner"):
        (payload / empty).mkdir(parents=True)
    return times


def expected_entries(payload: Path) -> dict[str, bool]:
    return {str(p.relative_to(payload)).replace("/", "\\"): p.is_dir() for p in payload.rglob("*")}


def check_work_folder(checks: Checks, case: Case, report: dict) -> Path | None:
    current = report["current_folder"]
    folder = unix_path(current)
    checks.expect(GUID_NAME.match(folder.name) is not None, "work folder is named by a GUID", current)
    checks.equal(folder.parent.resolve(), case.work_root.resolve(), "work folder lies in its root")
    checks.equal(report["module"].lower(), (current + "\\recorder.exe").lower(), "program runs from the work folder")
    checks.expect(report.get("parent_image", "").endswith("\\" + case.exe_name), "the launcher started the program",
                  report.get("parent_image"))
    return folder


def case_stored_arguments_and_tree(case: Case, checks: Checks):
    """Stored arguments reach the program; the launcher's own are ignored; the tree, the files'
    bytes and their times are recreated; the launcher waits, then cleans up and exits 0 although
    the program exits 3."""
    times = build_tree(case.payload)
    case.add_recorder(exit_code=3, wait_for_release=True)
    stored = '--mode "two words" C:\\x\\y end'
    case.pack(arguments=stored)

    run = case.probe("wait", "180000", launcher_args='--ignored "by the launcher" /x')
    report = case.wait_for_report(run)
    if not checks.expect(report is not None, "the packaged program ran"):
        case.let_recorder_end()
        run.finish()
        return
    checks.equal(report["arguments"], stored, "arguments as stored")
    folder = check_work_folder(checks, case, report)
    checks.equal(case.new_in_root(), [folder.name, folder.name + ".tarnwick-leftover"],
                 "only the work folder and its marker are in its root while the program runs (no ZIP)")

    listed = {f["path"]: f for f in report["files"]}
    checks.equal({p: f["folder"] for p, f in listed.items()},
                 {**expected_entries(case.payload), **case.launcher_entries}, "unpacked tree")
    for relative, stamp in times.items():
        entry = listed.get(relative)
        if checks.expect(entry is not None, f"{relative} unpacked"):
            checks.equal(round(filetime_to_unix(entry["mtime"])), stamp, f"{relative} modification time")
            source = case.payload / relative.replace("\\", "/")
            checks.expect((folder / relative.replace("\\", "/")).read_bytes() == source.read_bytes(),
                          f"{relative} content")

    checks.expect(run.event("exit") is None, "the launcher waits while the program runs", run.events)
    case.let_recorder_end()
    released = case.release.stat().st_mtime_ns / 1e9
    run.finish()
    exit_event = run.event("exit") or {}
    checks.equal(exit_event.get("code"), 0, "launcher exit code")
    # The program ends only once it sees the release file, so a launcher that waited for it ends later.
    checks.expect(filetime_to_unix(exit_event.get("end_time", 0)) > released,
                  "the launcher ended after its program was let go", (exit_event, released))
    checks.equal(case.leftovers(), [], "TEMP after the run")


def case_no_arguments_non_ascii_temp(case: Case, checks: Checks):
    """Empty stored arguments pass nothing, whatever the launcher got; a TEMP path with non-ASCII
    characters works."""
    temp = case.root / "tëmp ünï 日本"
    temp.mkdir()
    case.add_recorder()
    case.pack(arguments="")
    run = case.probe("wait", "180000", temp=temp, launcher_args="extra words")
    run.finish()
    report = case.read_report()
    if checks.expect(report is not None, "the packaged program ran", run.events):
        checks.equal(report["arguments"], "", "argument part of the program's command line")
        checks.equal(len(report["argv"]), 1, "argument count")
        root = temp if case.tools.ordinary_user else case.work_root
        checks.equal(unix_path(report["current_folder"]).parent.resolve(), root.resolve(), "work folder in its root")
    checks.equal((run.event("exit") or {}).get("code"), 0, "launcher exit code")
    checks.equal(entries(temp) + case.leftovers(), [], "TEMP and the root after the run")


def case_independent_writer(case: Case, checks: Checks):
    """A file from the second writer, with the stored name in other letters' case and bytes after
    the payload, and an archive with explicit folder entries and only DOS times."""
    case.add_recorder()
    archive = io.BytesIO()
    stamp = (2021, 3, 4, 5, 6, 8)
    with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as z:
        for name in ("recorder.exe", "recorder.ini"):
            z.write(case.payload / name, name)
        z.writestr(zipfile.ZipInfo("sub/", stamp), b"")
        z.writestr(zipfile.ZipInfo("sub/empty/", stamp), b"")
        z.writestr(zipfile.ZipInfo("sub/data.txt", stamp), b"data\n")
    arguments = 'crafted "quoted arg"'
    data = make_data_file(archive.getvalue(), "recorder.exe", arguments, "sEtUp_DaTa", str(case.tools.key))
    case.data_file.write_bytes(data + os.urandom(4096))

    run = case.probe("wait", "180000")
    run.finish()
    report = case.read_report()
    if checks.expect(report is not None, "the packaged program ran", run.events):
        checks.equal(report["arguments"], arguments, "arguments as stored")
        listed = {f["path"]: f for f in report["files"]}
        checks.expect(listed.get("sub\\empty", {}).get("folder") is True, "empty folder entry recreated", listed)
        data_entry = listed.get("sub\\data.txt")
        if checks.expect(data_entry is not None, "nested file unpacked", listed):
            checks.equal(round(filetime_to_unix(data_entry["mtime"])), time.mktime(stamp + (0, 0, -1)),
                         "DOS time taken as local time")
    checks.equal((run.event("exit") or {}).get("code"), 0, "launcher exit code")
    checks.equal(case.leftovers(), [], "TEMP after the run")


def case_program_field_read_as_entry_names(case: Case, checks: Checks):
    """Empty and "." components of the program field are dropped, as in entry names: ".\\x.exe"
    and "bin\\\\x.exe" start the program unpacked as x.exe and bin\\x.exe."""
    for program, stored in ((".\\recorder.exe", "recorder.exe"), ("bin\\\\.\\recorder.exe", "bin/recorder.exe")):
        case.report.unlink(missing_ok=True)
        case.add_recorder()
        archive = io.BytesIO()
        with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as z:
            z.write(case.payload / "recorder.exe", stored)
            z.write(case.payload / "recorder.ini", stored.replace("recorder.exe", "recorder.ini"))
        case.data_file.write_bytes(make_data_file(archive.getvalue(), program, "", "Setup_data", str(case.tools.key)))
        run = case.probe("wait", "180000")
        run.finish()
        checks.expect(case.read_report() is not None, f"the program field {program!r} started its program", run.events)
        checks.equal(case.leftovers(), [], "TEMP after the run")


def unicode_path_zip(files: dict[str, bytes], folder: str) -> bytes:
    """As WinRAR and 7-Zip write names outside the OEM code page: each file in folder, its stored name
    with '?' for every character of folder, no UTF-8 flag, and the real name in an Info-ZIP Unicode
    Path field. Stored entries."""
    entries_ = []
    for name, data in files.items():
        stored = ("?" * len(folder) + "/" + name).encode()
        entries_.append({"name": stored, "data": data, "extra": unicode_path_extra(folder + "/" + name, stored)})
    return build_zip(entries_)


def case_unicode_path_names(case: Case, checks: Checks):
    """A WinRAR/7-Zip-style archive: the files land under the Unicode Path field's names, and the
    program field in those names starts the program (the packager finds it there too)."""
    folder = "\u7a0b\u5e8f"
    case.add_recorder()
    files = {name: (case.payload / name).read_bytes() for name in ("recorder.exe", "recorder.ini")}
    archive = case.root / "unicode.zip"
    archive.write_bytes(unicode_path_zip(files, folder))
    case.pack(program=folder + "\\recorder.exe", source=archive)

    run = case.probe("wait", "180000")
    run.finish()
    report = case.read_report()
    if checks.expect(report is not None, "the packaged program ran", run.events):
        checks.expect(report["module"].endswith("\\" + folder + "\\recorder.exe"), "program under its Unicode name",
                      report["module"])
        # In any letter case, as Windows compares paths: Wine gives the module path the letter case
        # of the folders on disk (C:\windows\temp) once the program is started by its usual path.
        in_folder = report["current_folder"] + "\\" + folder + "\\recorder.exe"
        checks.equal(report["module"].lower(), in_folder.lower(), "program in the work folder's Unicode-named folder")
        checks.equal(sorted(f["path"] for f in report["files"]), ["recorder.exe", "recorder.ini"],
                     "files beside the program")
    checks.equal((run.event("exit") or {}).get("code"), 0, "launcher exit code")
    checks.equal(case.leftovers(), [], "TEMP after the run")


def case_deployment_switches_ignored(case: Case, checks: Checks):
    """The usual build takes nothing from its command line: the deployment build's switches and tail
    change nothing, no log is written, and inspect --exe says so."""
    case.add_recorder()
    case.pack(arguments="/S")
    log = case.root / "setup.log"
    run = case.probe("dialog", "60000", "wait", "180000", launcher_args=f'/quiet /log "{win_path(log)}" -- tail')
    run.finish()
    checks.expect((run.event("dialog") or {}).get("found"), "the progress dialog shows", run.events)
    report = case.read_report() or {}
    checks.equal(report.get("arguments"), "/S", "the program's arguments")
    checks.equal((run.event("exit") or {}).get("code"), 0, "launcher exit code")
    checks.expect(not log.exists(), "no log written")
    report = launcher_report(case)
    checks.equal([report.get("launcher_exit_codes"), report.get("launcher_command_line"), report.get("launcher_icon")],
                 ["no", "no", "the development icon"], "build settings and icon that inspect --exe reads")


CASES = [case_stored_arguments_and_tree, case_no_arguments_non_ascii_temp, case_independent_writer,
         case_program_field_read_as_entry_names, case_unicode_path_names, case_deployment_switches_ignored]
