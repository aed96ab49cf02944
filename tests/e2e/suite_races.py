"""Another process racing the launcher for its temporary files, and a TEMP volume that fills up: the
launcher never starts what it did not prove, ends with its message and leaves TEMP as it was."""
import json
import os
import subprocess
import zipfile
from pathlib import Path

from creation_watch import CreationWatch
from e2e_env import Case, Checks, ProbeRun, Skip, entries, win_path
from suite_messages import NO_TEMP_FILES, box_steps, check_box

RACE_MS = 120000
# Big enough that decrypting it gives the racer time to see the ZIP file and plant its folder,
# also while other suites share the two processors.
FILLER_BYTES = 64 << 20


class Racer:
    """racer.exe (built beside ui_probe.exe) under the launcher's Wine server."""

    def __init__(self, case: Case, *arguments: str):
        racer = case.tools.probe.with_name("racer.exe")
        self.process = subprocess.Popen([str(case.tools.wine_run), str(case.tools.prefix), str(racer), *arguments],
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
        self.events = []
        # Only once it watches may the launcher start.
        self._next()

    def _next(self):
        for raw in self.process.stdout:
            line = raw.decode("utf-8", "replace").strip()
            if line.startswith("{"):
                self.events.append(json.loads(line))
                return self.events[-1]
        return None

    def result(self) -> dict:
        event = self._next() or {}
        self.process.wait(60)
        return event


def packed_with_filler(case: Case):
    case.add_recorder()
    (case.payload / "filler.bin").write_bytes(os.urandom(FILLER_BYTES))
    case.pack()


def planted_program(case: Case):
    """The racer's own program: a recorder whose report goes elsewhere."""
    folder = case.root / "planted"
    case.add_recorder(folder=folder)
    (folder / "recorder.ini").write_text(f"report={win_path(case.root / 'planted.json')}\n", encoding="utf-8")
    return folder


def case_racer_plants_work_folder(case: Case, checks: Checks):
    """The work folder appears, with the racer's program in it, once the ZIP file gives its name away:
    the launcher refuses to unpack into it, and leaves it to its maker."""
    packed_with_filler(case)
    racer = Racer(case, "plant", win_path(case.temp), win_path(planted_program(case)), str(RACE_MS))
    check_box(checks, case.probe(*box_steps()), NO_TEMP_FILES)
    planted = racer.result()
    checks.expect(planted.get("planted"), "the racer planted its folder in time", racer.events)
    checks.expect(not (case.root / "planted.json").exists(), "the planted program never started")
    checks.expect(not case.report.exists(), "the packaged program never started")
    # The launcher removes only what it created: the racer's folder is the racer's to remove.
    checks.equal(case.leftovers(), [planted.get("name")], "TEMP after the box: the racer's folder only")


def case_racer_replaces_zip_file(case: Case, checks: Checks):
    """Every way of putting other bytes under the ZIP file's name is refused while the launcher holds
    it; the proven package runs, never the racer's."""
    packed_with_filler(case)
    theirs = case.root / "theirs.zip"
    with zipfile.ZipFile(theirs, "w") as archive:
        folder = planted_program(case)
        for name in ("recorder.exe", "recorder.ini"):
            archive.write(folder / name, name)
    racer = Racer(case, "replace", win_path(case.temp), win_path(theirs), str(RACE_MS))
    run = case.probe("wait", "180000")
    report = case.wait_for_report(run)
    run.finish()
    attempts = racer.result()
    checks.expect(attempts.get("tries", 0) > 0, "the racer saw the ZIP file and tried", racer.events)
    for way in ("overwritten", "opened_for_delete", "renamed", "deleted"):
        checks.equal(attempts.get(way), 0, f"times the racer's ZIP file was {way}")
    checks.expect(not (case.root / "planted.json").exists(), "the racer's program never started")
    checks.expect(report is not None, "the proven package ran", run.events)
    checks.equal(case.leftovers(), [], "TEMP after the launcher ended")


class SmallTemp:
    """A tmpfs of the given size mounted over the case's TEMP (or folder) for the duration; always
    unmounted. Mounting needs root: without it the case is skipped, saying why."""

    def __init__(self, case: Case, size: str, folder: Path | None = None):
        self.folder = case.temp if folder is None else folder
        self.size = size
        self.mounted = False

    def __enter__(self):
        if os.geteuid() != 0:
            raise Skip("mounting a small tmpfs as TEMP needs root")
        result = subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={self.size},mode=0777", "tarnwick-temp",
                                 str(self.folder)], capture_output=True, text=True)
        if result.returncode != 0:
            raise Skip(f"cannot mount a tmpfs as TEMP: {result.stderr.strip()}")
        self.mounted = True
        return self

    def __exit__(self, *exc):
        if self.mounted and subprocess.run(["umount", str(self.folder)], capture_output=True).returncode != 0:
            subprocess.run(["umount", "-l", str(self.folder)], capture_output=True)
        return False


def full_temp(size: str, payload):
    """A case whose TEMP holds only size bytes; payload(case) fills the package's folder. The launch
    is refused before it writes anything: no ZIP file is begun, no work folder made (inotify sees
    every name created in TEMP, however briefly)."""
    def case_fn(case: Case, checks: Checks):
        case.add_recorder()
        payload(case)
        case.pack()
        with SmallTemp(case, size), CreationWatch(case.temp) as watch:
            check_box(checks, case.probe(*box_steps()), NO_TEMP_FILES)
            checks.equal(watch.created(), [], "names created in TEMP")
            checks.equal(case.leftovers(), [], "TEMP after the box")
        checks.expect(not case.report.exists(), "the packaged program never started")
    return case_fn


def random_file(size: int):
    return lambda case: (case.payload / "big.bin").write_bytes(os.urandom(size))


def zero_file(size: int):
    return lambda case: (case.payload / "big.bin").write_bytes(bytes(size))


# Random bytes do not deflate: the ZIP file alone does not fit.
case_temp_full_while_decrypting = full_temp("2m", random_file(4 << 20))
# Zeros deflate to almost nothing: the ZIP file fits, what it unpacks to does not.
case_temp_full_while_unpacking = full_temp("2m", zero_file(16 << 20))
# The same at real sizes: 64 MiB free, a payload of 128 MiB.
case_64_mib_free_128_mib_zip_file = full_temp("64m", random_file(128 << 20))
case_64_mib_free_128_mib_unpacked = full_temp("64m", zero_file(128 << 20))

for _name, _fn in list(globals().items()):
    if _name.startswith("case_"):
        _fn.__name__ = _name

CASES = [case_racer_plants_work_folder, case_racer_replaces_zip_file]
# A suite of their own: they need root, and a skip must not hide the racer cases' results.
FULL_TEMP_CASES = [case_temp_full_while_decrypting, case_temp_full_while_unpacking,
                   case_64_mib_free_128_mib_zip_file, case_64_mib_free_128_mib_unpacked]
