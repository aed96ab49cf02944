"""The work folder really goes: after a console program, after a program that marks entries
read-only, after a second stage that the program started from it (waited for), and, for a child from
elsewhere that outlives the program and holds a file, through the leftover marker beside it that the
next launch sweeps. TEMP is compared entry by entry with what it held before."""
import dataclasses
import json
import os
import re
import struct
import subprocess
import threading
import time
from pathlib import Path

import suite_success
from e2e_env import GUID_NAME, Case, Checks, ProbeRun, entries, unix_path, win_path
from program_stages import (REPORT_VARIABLE, leaver_env, program, program_outside, report_lines, run_leaver,
                            second_stage)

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
    run, lines = run_leaver(case, "readonly")
    checks.expect(lines[:1] == ["file read-only"] and lines[1:] in (["folder read-only"], ["folder marked, mark not kept"]),
                  "the program marked a file and a folder read-only (Wine keeps no mark on folders)", lines)
    checks.equal((run.event("exit") or {}).get("code"), 0, "launcher exit code")
    checks.equal(snapshot(case.temp), before, "TEMP after the run")


def case_child_outlives_program(case: Case, checks: Checks):
    """A child of the program, whose image lies outside the work folder (so the launcher does not
    wait for it) but whose current folder is the work folder, holds a file there after the program
    ended, until the test lets it go. The launcher exits 0 after its retries, leaving the work folder with a marker beside it and touching
    nothing else; once the child has ended, the next launch removes both. Planted markers whose GUID
    is no folder (a link to a folder outside TEMP, a file) are deleted, the link and the file stay; a
    GUID folder without a marker stays."""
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
    planted_markers = [linked + MARKER_SUFFIX, "{1A2B3C4D-0000-0000-0000-0000000000BB}" + MARKER_SUFFIX]
    before = {k: v for k, v in snapshot(case.temp).items() if k not in planted_markers}
    outside_before = snapshot(outside)

    report = case.root / "leaver.txt"
    (case.payload / "leaver.exe").write_bytes(program(case, "leaver.exe").read_bytes())
    (case.payload / "data").mkdir()
    (case.payload / "data" / "payload.txt").write_text("unpacked\n")
    release = f"Local\\tarnwick-release-{os.getpid()}"
    case.pack(program="leaver.exe", arguments=f'linger "%{REPORT_VARIABLE}%" {release}')
    run = case.probe("wait", "180000", env=leaver_env(report))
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
        checks.equal([k for k in planted_markers if k in after], [], "planted markers naming no folder, deleted")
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


def case_second_stage_from_work_folder(case: Case, checks: Checks):
    """The shell's start (an ordinary user's launcher): the second stage keeps the work folder."""
    second_stage(case, checks, 23, 0, adopted_at_start=False)


def case_program_started_outside_is_not_waited_for(case: Case, checks: Checks):
    program_outside(case, checks)


BULK_FILES = 5000


class FolderSwapper(threading.Thread):
    """Stands in for a junction made during the removal: once the launcher has begun to empty
    folder, renames it away on the Unix side (no Windows sharing stops that) and puts a link to
    target in its place."""

    def __init__(self, folder: Path, target: Path, count: int):
        super().__init__(daemon=True)
        self.folder, self.target, self.count = folder, target, count
        self.swapped = False
        self.stop = threading.Event()

    def run(self):
        while not self.stop.is_set():
            try:
                if len(os.listdir(self.folder)) < self.count:
                    os.rename(self.folder, self.folder.with_name("bulk-moved"))
                    os.symlink(self.target, self.folder)
                    self.swapped = True
                    return
            except OSError:
                pass


def case_folder_swapped_for_link_while_emptied(case: Case, checks: Checks):
    """A folder being emptied is renamed and replaced by a link to a folder outside: the rest of
    the removal stays with the folder that was opened, and nothing outside is deleted."""
    outside = case.root / "outside"
    outside.mkdir()
    for i in range(BULK_FILES):
        (outside / f"f{i}.txt").write_text("outside\n")
    report = case.root / "leaver.txt"
    (case.payload / "leaver.exe").write_bytes(program(case, "leaver.exe").read_bytes())
    case.pack(program="leaver.exe", arguments=f'bulk "%{REPORT_VARIABLE}%" {BULK_FILES}')

    run = case.probe("wait", "300000", env=leaver_env(report))
    deadline = time.monotonic() + 240
    while len(report_lines(report)) < 2 and run.process.poll() is None and time.monotonic() < deadline:
        time.sleep(0.01)
    lines = report_lines(report)
    swapper = None
    if checks.expect(lines[:1] == ["bulk made"] and len(lines) == 2, "the program made its files", lines):
        swapper = FolderSwapper(unix_path(lines[1]) / "bulk", outside, BULK_FILES)
        swapper.start()
    run.finish()
    if swapper is not None:
        swapper.stop.set()
        swapper.join(10)
        checks.expect(swapper.swapped, "the folder was swapped while it was emptied")
    checks.equal((run.event("exit") or {}).get("code"), 0, "launcher exit code")
    left = sorted(p.name for p in outside.iterdir())
    checks.equal(len(left), BULK_FILES, "files left in the folder outside")


def case_marker_of_a_running_launcher(case: Case, checks: Checks):
    """A running launcher's work folder is covered by its marker from the start, which it holds
    open: another launcher's exit sweep leaves marker and folder whole, since that launcher holds
    both; the first launcher removes both at its own exit."""
    case.add_recorder(wait_for_release=True)
    (case.payload / "data.txt").write_text("whole\n")
    case.pack()
    first = case.probe("wait", "180000")
    report = case.wait_for_report(first)
    if not checks.expect(report is not None, "the first launcher's program runs", first.events):
        case.let_recorder_end()
        first.finish()
        return
    work = Path(str(unix_path(report["current_folder"])))
    marker = case.temp / (work.name + MARKER_SUFFIX)
    checks.expect(marker.exists(), "the running launcher's folder is covered by its marker", entries(case.temp))
    inside = snapshot(work)

    other = Case(case.tools, case.name + "_other")
    other.add_recorder()
    other.pack()
    second = other.probe("wait", "180000", temp=case.temp)
    second.finish()
    checks.expect(other.read_report() is not None, "the second launcher ran its program", second.events)
    checks.equal(snapshot(work), inside, "the running launcher's work folder after the other's exit")
    checks.expect(marker.exists(), "the running launcher's marker after the other's exit")

    case.let_recorder_end()
    first.finish()
    checks.equal((first.event("exit") or {}).get("code"), 0, "first launcher exit code")
    checks.equal(entries(case.temp), [], "the first launcher removed its own folder and marker")


def leave_killed_launch(case: Case, checks: Checks) -> Path | None:
    """Launches, and kills the launcher (TerminateProcess on its process, by the probe that started
    it, nothing else) while its program runs; then lets the program end and waits for it. Returns
    the work folder the killed launch left, after checking that exactly it and its marker are new
    in the root, or None."""
    case.add_recorder(wait_for_release=True)
    (case.payload / "data").mkdir(exist_ok=True)
    (case.payload / "data" / "payload.txt").write_text("unpacked\n")
    case.pack()
    killed = case.probe("until-file", win_path(case.report), "120000", "wait", "0")
    killed.finish()
    report = case.read_report()
    case.let_recorder_end()
    if not checks.expect(report is not None, "the program ran", killed.events):
        return None
    checks.expect((killed.event("exit") or {}).get("timeout") is True, "the launcher was killed while it waited",
                  killed.events)
    ended = ProbeRun(case.tools, ["ended", str(report["pid"]), "60000"])
    ended.finish()
    checks.expect((ended.event("ended") or {}).get("ended"), "the program ended once released", ended.events)
    work = Path(str(unix_path(report["current_folder"])))
    checks.equal(case.new_in_root(), [work.name, work.name + MARKER_SUFFIX],
                 "the killed launcher's folder and its marker are left")
    checks.expect((work / "data" / "payload.txt").exists(), "the killed launch's files are still there")
    case.report.unlink(missing_ok=True)
    case.release.unlink(missing_ok=True)
    return work


def next_launch(case: Case, checks: Checks, env: dict[str, str] | None = None):
    """One more launch of the recorder, to its end."""
    case.add_recorder()
    case.pack()
    run = case.probe("wait", "180000", env=env)
    run.finish()
    checks.expect(case.read_report() is not None, "the next launch ran its program", run.events)
    checks.equal((run.event("exit") or {}).get("code"), 0, "next launcher exit code")


def case_killed_launcher_is_swept_by_the_next(case: Case, checks: Checks):
    """A launcher killed while its program runs leaves its work folder covered by the marker it
    wrote before unpacking; the next launch's sweep removes both."""
    if leave_killed_launch(case, checks) is None:
        return
    next_launch(case, checks)
    checks.equal(entries(case.temp), [], "TEMP after the next launch: the killed launch's leftover is swept")


HELD_MARKERS = 2000


class MarkerPlanter:
    """marker_planter.exe (built beside ui_probe.exe) under the launcher's Wine server, holding
    marker names open without sharing until the test lets go."""

    def __init__(self, case: Case, folder: Path, count: int):
        planter = case.tools.probe.with_name("marker_planter.exe")
        self.stop = case.root / "stop-planter"
        self.process = subprocess.Popen(
            [str(case.tools.wine_run), str(case.tools.prefix), str(planter), "hold", win_path(folder), str(count),
             win_path(self.stop), "300000"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
        self.holding = self._next()

    def _next(self) -> dict:
        for raw in self.process.stdout:
            line = raw.decode("utf-8", "replace").strip()
            if line.startswith("{"):
                return json.loads(line)
        return {}

    def release(self) -> dict:
        self.stop.write_text("stop")
        released = self._next()
        self.process.wait(60)
        return released


def case_held_planted_markers_do_not_starve_the_sweep(case: Case, checks: Checks):
    """Another process plants 2,000 marker names in TEMP and holds them open without sharing (a
    sweep can neither read nor delete them). A real leftover beside them, a killed launch's, is
    still removed by the next launch: markers the sweep cannot act on do not count toward its
    bounds. The held markers stay."""
    work = leave_killed_launch(case, checks)
    if work is None:
        return
    planter = MarkerPlanter(case, case.temp, HELD_MARKERS)
    try:
        if not checks.equal(planter.holding.get("count"), HELD_MARKERS, "marker names held by the other process"):
            return
        planted = [name for name in entries(case.temp) if name.endswith(MARKER_SUFFIX) and name != work.name + MARKER_SUFFIX]
        next_launch(case, checks)
        left = entries(case.temp)
        checks.expect(work.name not in left and work.name + MARKER_SUFFIX not in left,
                      "the killed launch's folder and marker are swept despite the held markers",
                      [n for n in left if n.startswith(work.name)])
        checks.equal(sorted(set(left) - set(planted)), [], "nothing else is left")
        checks.equal(len(set(left) & set(planted)), HELD_MARKERS, "the held markers stay")
    finally:
        released = planter.release()
        checks.equal(released.get("event"), "released", "the other process let go")


def case_path_past_max_path(case: Case, checks: Checks):
    """An entry whose path in the work folder is over 400 characters unpacks, the program sees it,
    and the removal takes it away with everything else."""
    case.add_recorder()
    deep = Path(*[f"level{i}-" + "x" * 40 for i in range(9)])
    (case.payload / deep).mkdir(parents=True)
    (case.payload / deep / "deep.txt").write_text("deep\n")
    case.pack()
    run = case.probe("wait", "180000")
    run.finish()
    report = case.read_report()
    if checks.expect(report is not None, "the packaged program ran", run.events):
        listed = [f["path"] for f in report["files"]]
        wanted = str(deep / "deep.txt").replace("/", "\\")
        checks.expect(wanted in listed, "the deep file was unpacked", listed)
        checks.expect(len(report["current_folder"]) + 1 + len(wanted) > 400, "its full path is over 400 characters")
    checks.equal((run.event("exit") or {}).get("code"), 0, "launcher exit code")
    checks.equal(case.leftovers(), [], "TEMP after the run")


PLANTED_MARKERS = 100_000


def case_many_planted_markers(case: Case, checks: Checks):
    """100,000 planted markers whose GUID names a plain file: an exit looks at a bounded number of
    them (it deletes at most 64 markers) and still removes its own folder. The exit's time is
    printed beside a run without markers, not asserted."""
    case.add_recorder()
    case.pack()

    def timed_run():
        started = time.monotonic()
        run = case.probe("wait", "600000")
        run.finish(900)
        return run, time.monotonic() - started

    _, plain_seconds = timed_run()
    names = []
    for i in range(PLANTED_MARKERS):
        guid = "{%08X-0000-4000-8000-%012X}" % (i, i)
        (case.temp / guid).write_bytes(b"")
        (case.temp / (guid + MARKER_SUFFIX)).write_bytes(b"")
        names.append(guid)
    run, planted_seconds = timed_run()
    left = sum(1 for name in names if (case.temp / (name + MARKER_SUFFIX)).exists())
    print(f"  launch with {PLANTED_MARKERS} planted markers: {planted_seconds:.2f} s; without: {plain_seconds:.2f} s; "
          f"markers deleted: {PLANTED_MARKERS - left}")
    checks.equal((run.event("exit") or {}).get("code"), 0, "launcher exit code")
    checks.expect(case.read_report() is not None, "the program ran", run.events)
    checks.expect(PLANTED_MARKERS - 64 <= left < PLANTED_MARKERS, "one exit deletes between 1 and 64 markers",
                  PLANTED_MARKERS - left)
    checks.expect(all((case.temp / name).exists() for name in names), "the files the markers name stay")
    planted = set(names)
    new = [n for n in entries(case.temp) if n.split(".")[0] not in planted]
    checks.equal(new, [], "the launcher's own folder and files are gone")


CASES = [case_console_program, case_read_only_entries, case_child_outlives_program,
         case_second_stage_from_work_folder, case_program_started_outside_is_not_waited_for,
         case_folder_swapped_for_link_while_emptied, case_marker_of_a_running_launcher,
         case_killed_launcher_is_swept_by_the_next, case_held_planted_markers_do_not_starve_the_sweep,
         case_path_past_max_path, case_many_planted_markers]
