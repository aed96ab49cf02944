"""The work folder really goes: after a console program, after a program that marks entries
read-only, and, for a child that outlives the program and holds a file, through the leftover
marker beside it that the next launch sweeps. TEMP is compared entry by entry with what it held
before."""
import dataclasses
import os
import re
import struct
from pathlib import Path

import suite_success
from e2e_env import GUID_NAME, Case, Checks, ProbeRun, win_path

MARKER_SUFFIX = ".tarnwick-leftover"
PE_CONSOLE_SUBSYSTEM = 3
HOLDER_LINE = re.compile(r"^holder (\d+)$")


def snapshot(folder: Path) -> dict[str, object]:
    """Every entry below folder: a link's target, a folder flag or a file's bytes. Links are not
    followed."""
    found = {}
    for root, dirs, files in os.walk(folder):
        for name in dirs + files:
            path = Path(root) / name
            relative = str(path.relative_to(folder))
            if path.is_symlink():
                found[relative] = ("link", os.readlink(path))
            elif path.is_dir():
                found[relative] = "folder"
            else:
                found[relative] = path.read_bytes()
    return found


def pe_subsystem(exe: Path) -> int:
    data = exe.read_bytes()
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    return struct.unpack_from("<H", data, pe + 24 + 68)[0]


def program(case: Case, name: str) -> Path:
    """The test programs are built beside the recorder."""
    return case.tools.recorder.with_name(name)


def report_lines(path: Path) -> list[str]:
    return path.read_text(encoding="utf-8").splitlines() if path.exists() else []


def case_console_program(case: Case, checks: Checks):
    """The whole success case with the recorder built for the console subsystem: its console host
    still holds the work folder for a moment after the program ends."""
    console = program(case, "console_recorder.exe")
    checks.equal(pe_subsystem(console), PE_CONSOLE_SUBSYSTEM, "the program is a console program")
    tools = dataclasses.replace(case.tools, recorder=console)
    suite_success.case_stored_arguments_and_tree(Case(tools, case.name), checks)


def case_read_only_entries(case: Case, checks: Checks):
    """The program marks sub\\ro.txt and the folder sub read-only before it ends. (Wine keeps no
    read-only mark on folders; the unit tests of RemoveTree cover read-only folders as far as the
    platform allows.)"""
    (case.temp / "before.txt").write_text("stays\n")
    before = snapshot(case.temp)
    report = case.root / "leaver.txt"
    (case.payload / "leaver.exe").write_bytes(program(case, "leaver.exe").read_bytes())
    case.pack(program="leaver.exe", arguments=f'readonly "{win_path(report)}"')

    run = case.probe("wait", "180000")
    run.finish()
    lines = report_lines(report)
    checks.expect(lines[:1] == ["file read-only"] and lines[1:] in (["folder read-only"], ["folder marked, mark not kept"]),
                  "the program marked a file and a folder read-only (Wine keeps no mark on folders)", lines)
    checks.equal((run.event("exit") or {}).get("code"), 0, "launcher exit code")
    checks.equal(snapshot(case.temp), before, "TEMP after the run")


def case_child_outlives_program(case: Case, checks: Checks):
    """A child of the program holds a file after the program ended, until the test lets it go. The
    launcher exits 0 after its retries, leaving the work folder with a marker beside it and touching
    nothing else; once the child has ended, the next launch removes both. Planted markers that the
    sweep must refuse stay with their folders: one beside a link to a folder outside TEMP, one beside
    a file, and a GUID folder without a marker."""
    outside = case.root / "outside"
    (outside / "inner").mkdir(parents=True)
    (outside / "inner" / "kept.txt").write_text("kept\n")
    (case.temp / "before.txt").write_text("stays\n")
    (case.temp / "{0F0F0F0F-1111-2222-3333-444444444444}").mkdir()
    (case.temp / "{0F0F0F0F-1111-2222-3333-444444444444}" / "theirs.txt").write_text("theirs\n")
    linked = "{1A2B3C4D-0000-0000-0000-0000000000AA}"
    os.symlink(outside, case.temp / linked)
    (case.temp / (linked + MARKER_SUFFIX)).write_bytes(b"")
    (case.temp / "{1A2B3C4D-0000-0000-0000-0000000000BB}").write_text("a file\n")
    (case.temp / ("{1A2B3C4D-0000-0000-0000-0000000000BB}" + MARKER_SUFFIX)).write_bytes(b"")
    before = snapshot(case.temp)
    outside_before = snapshot(outside)

    report = case.root / "leaver.txt"
    (case.payload / "leaver.exe").write_bytes(program(case, "leaver.exe").read_bytes())
    (case.payload / "data").mkdir()
    (case.payload / "data" / "payload.txt").write_text("unpacked\n")
    release = f"Local\\tarnwick-release-{os.getpid()}"
    case.pack(program="leaver.exe", arguments=f'linger "{win_path(report)}" {release}')
    run = case.probe("wait", "180000")
    holder = None
    try:
        run.finish()
        checks.equal((run.event("exit") or {}).get("code"), 0, "first launcher exit code")
        lines = report_lines(report)
        holder = HOLDER_LINE.match(lines[1]) if len(lines) > 1 else None
        checks.expect(lines[:1] == ["holding"] and holder and lines[2:3] == ["parent ends"],
                      "the child held its file when the program ended", lines)

        after = snapshot(case.temp)
        checks.equal({k: v for k, v in after.items() if k in before}, before, "TEMP entries from before, untouched")
        new = sorted(k for k in after if k not in before and os.sep not in k)
        work = new[0] if new else ""
        if checks.expect(len(new) == 2 and GUID_NAME.match(work) and new[1] == work + MARKER_SUFFIX,
                         "the work folder and its marker are left", new):
            left = sorted(k for k in after if k.startswith(work + os.sep))
            checks.expect(work + os.sep + "held.txt" in left and not any("payload.txt" in k for k in left),
                          "only what is held stays in the work folder", left)
            checks.equal(after[work + MARKER_SUFFIX], b"", "the marker is empty")
    finally:
        # The child lets go when told, even when a step above failed, and the next launch starts
        # only once it has ended.
        letting_go = ProbeRun(case.tools, ["signal", release, "ended", holder.group(1) if holder else "0", "60000"])
        letting_go.finish()
    checks.expect((letting_go.event("signal") or {}).get("ok"), "the child was told to let go", letting_go.events)
    checks.expect((letting_go.event("ended") or {}).get("ended"), "the child ended", letting_go.events)
    checks.expect("released" in report_lines(report), "the child let go", report_lines(report))

    case.add_recorder()
    case.pack()
    second = case.probe("wait", "180000")
    second.finish()
    checks.expect(case.read_report() is not None, "the second launch ran its program", second.events)
    checks.equal((second.event("exit") or {}).get("code"), 0, "second launcher exit code")
    checks.equal(snapshot(case.temp), before, "TEMP after the second launch")
    checks.equal(snapshot(outside), outside_before, "the folder a planted marker's link points at")


CASES = [case_console_program, case_read_only_entries, case_child_outlives_program]
