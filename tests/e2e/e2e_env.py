"""What every end-to-end case needs: a fresh case folder, packing, running the launcher under
Wine through ui_probe.exe, and a check list that collects failures instead of stopping."""
import json
import os
import queue
import re
import select
import shutil
import subprocess
import tempfile
import threading
import time
from dataclasses import dataclass, field
from pathlib import Path

GUID_NAME = re.compile(r"^\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\}$")
FILETIME_UNIX_EPOCH = 116444736000000000  # 1970-01-01 in 100 ns units since 1601


# The prefix's drive C:, set once the prefix is known (run_e2e.py).
C_DRIVE: Path | None = None


def win_path(path: Path) -> str:
    """Wine's drive Z: is the Unix root."""
    return "Z:" + str(Path(path).resolve()).replace("/", "\\")


def _matching_case(folder: Path, parts: list[str]) -> Path:
    """Windows names ignore letter case; the Unix names below drive C: keep Wine's own."""
    for part in parts:
        found = next((child for child in folder.iterdir() if child.name.lower() == part.lower()), None) \
            if folder.is_dir() else None
        folder = found if found is not None else folder / part
    return folder


def unix_path(windows: str) -> Path:
    drive = windows[:2].upper()
    if drive == "C:" and C_DRIVE is not None:
        return _matching_case(C_DRIVE, [p for p in windows[3:].split("\\") if p])
    assert drive == "Z:", windows
    return Path(windows[2:].replace("\\", "/"))


# Where an elevated launcher unpacks under Wine, which has no SystemTemp: GetSystemWindowsDirectoryW's
# folder and Temp.
SYSTEM_TEMP_WINDOWS = "C:\\windows\\Temp"


def system_temp() -> Path:
    return unix_path(SYSTEM_TEMP_WINDOWS)


def filetime_to_unix(value: int) -> float:
    return (value - FILETIME_UNIX_EPOCH) / 1e7


class Skip(Exception):
    """A case that cannot set up its fault on this machine; the message says why."""


# The folder in the work folder that an elevated launcher's program gets as its TEMP and TMP.
PROGRAM_TEMP = "~temp"


@dataclass
class Tools:
    wine_run: Path
    prefix: Path
    launcher: Path
    probe: Path
    recorder: Path
    pack: Path
    key: Path
    work: Path
    # The launcher under test takes the ordinary user's path (the user's TEMP); otherwise, as Wine
    # reports every process as elevated, the elevated one (the protected root).
    ordinary_user: bool = False
    # tarnwick-pack.exe, for the suite that sets it beside the Linux packager.
    pack_exe: Path | None = None


class Checks:
    """Collects the failed expectations of one case, each with what was seen."""

    def __init__(self):
        self.failures = []

    def expect(self, ok: bool, what: str, seen=None):
        if not ok:
            self.failures.append(what if seen is None else f"{what} (seen: {seen!r})")
        return ok

    def equal(self, seen, expected, what: str):
        return self.expect(seen == expected, f"{what}: expected {expected!r}", seen)


class ProbeRun:
    """ui_probe.exe running under Wine; its JSON lines are collected as they come.

    Processes the probe starts under Wine keep its standard error (and may keep its output) open
    after it has ended: a packaged program's child can outlive the probe. So standard error goes to
    a file, and the output is read until the probe has ended and what it wrote is drained, not
    until the pipe closes."""

    # Wine, rarely, loses a new process in its own start-up: the probe then ends at once without a
    # line of output, before its first step (every step reports), mostly with a failure status and,
    # on a loaded machine, also with 0. Such a run is started again, at most twice, and tries says
    # how many starts it took.
    START_TRIES = 3

    def __init__(self, tools: Tools, steps: list[str]):
        self.events = []
        self.stderr = ""
        self.tries = 0
        self._command = [str(tools.wine_run), str(tools.prefix), str(tools.probe), *steps]
        self._lines = queue.Queue()
        self._start()

    def _start(self):
        self.tries += 1
        self._errors = tempfile.TemporaryFile()
        self._ended_read, self._ended_write = os.pipe()
        self.process = subprocess.Popen(self._command, stdout=subprocess.PIPE, stderr=self._errors,
                                        stdin=subprocess.DEVNULL)
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def _read(self):
        output = self.process.stdout.fileno()
        pending = b""
        ended = False
        while True:
            # Once the probe has ended, everything it wrote is already in the pipe: take what is
            # there without waiting for the pipe to close.
            ready, _, _ = select.select([output] if ended else [output, self._ended_read], [], [],
                                        0 if ended else None)
            if output in ready:
                chunk = os.read(output, 65536)
                if chunk:
                    pending = self._take_lines(pending + chunk)
                    continue
            elif not ended:
                ended = True
                continue
            break
        self._take_lines(pending + b"\n")

    def _take_lines(self, data: bytes) -> bytes:
        *lines, rest = data.split(b"\n")
        for raw in lines:
            line = raw.decode("utf-8", "replace").strip()
            if line.startswith("{"):
                self._lines.put(json.loads(line))
        return rest

    def _drain(self):
        while not self._lines.empty():
            self.events.append(self._lines.get())

    def event(self, name: str):
        self._drain()
        return next((e for e in self.events if e.get("event") == name), None)

    def finish(self, timeout: float = 300) -> list:
        while True:
            ended_itself = self._end(timeout)
            self._drain()
            silent = not self.events and ended_itself
            if not silent or self.tries >= self.START_TRIES:
                break
            self._start()
        if silent:
            # Not an event of the probe's: what the checks then show as seen.
            self.events.append({"event": "no output", "status": self.process.returncode, "tries": self.tries,
                                "stderr": self.stderr[-2000:]})
        return self.events

    def _end(self, timeout: float) -> bool:
        """Waits for the probe (killing it after timeout) and collects its output; False if killed."""
        ended_itself = True
        try:
            self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            ended_itself = False
        if self._ended_write is not None:
            os.write(self._ended_write, b"x")
            self._reader.join()
            for fd in (self._ended_read, self._ended_write):
                os.close(fd)
            self._ended_write = None
            self.process.stdout.close()
            self._errors.seek(0)
            self.stderr = self._errors.read().decode("utf-8", "replace")
            self._errors.close()
        return ended_itself


@dataclass
class Case:
    """One case folder: app/ (Setup.exe + data file), temp/ (the launcher's TEMP and TMP),
    payload/ (what gets packed), and the recorder's report and release files."""
    tools: Tools
    name: str
    exe_name: str = "Setup.exe"
    root: Path = field(init=False)

    def __post_init__(self):
        self.root = self.tools.work / self.name
        unlock(self.root)
        shutil.rmtree(self.root, ignore_errors=True)
        for sub in ("app", "temp", "payload"):
            (self.root / sub).mkdir(parents=True)
        self.temp = self.root / "temp"
        self.payload = self.root / "payload"
        self.report = self.root / "report.json"
        self.release = self.root / "release"
        self.exe = self.root / "app" / self.exe_name
        shutil.copyfile(self.tools.launcher, self.exe)
        # The elevated suites hold a lock of their own, so that no other launcher unpacks in the
        # root meanwhile: what appears there during the case is this case's launcher's.
        self.root_before = set(entries(self.work_root))

    @property
    def work_root(self) -> Path:
        """Where the launcher under test creates its work folder and ZIP file."""
        return self.temp if self.tools.ordinary_user else system_temp()

    @property
    def work_root_windows(self) -> str:
        """The same folder as the launcher names it."""
        return win_path(self.temp) if self.tools.ordinary_user else SYSTEM_TEMP_WINDOWS

    @property
    def launcher_entries(self) -> dict[str, bool]:
        """What the launcher adds to the work folder beside what it unpacks (path: is a folder): an
        elevated launcher's ~temp, the program's TEMP."""
        return {} if self.tools.ordinary_user else {PROGRAM_TEMP: True}

    def new_in_root(self) -> list[str]:
        return sorted(set(entries(self.work_root)) - self.root_before)

    def leftovers(self) -> list[str]:
        """What the launch left: anything in TEMP, and anything new in the protected root."""
        return sorted(set(entries(self.temp)) | set(self.new_in_root()))

    @property
    def data_file(self) -> Path:
        return self.exe.with_name(self.exe.stem + "_data")

    def add_recorder(self, exit_code: int = 0, wait_for_release: bool = False, folder: Path | None = None,
                     temp_file: bool = False):
        """temp_file: the recorder leaves a file in its GetTempPathW folder and says whether it could."""
        folder = folder or self.payload
        folder.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(self.tools.recorder, folder / "recorder.exe")
        settings = [f"report={win_path(self.report)}", f"exit={exit_code}"]
        if wait_for_release:
            settings.append(f"release={win_path(self.release)}")
        if temp_file:
            settings.append("temp_file=yes")
        (folder / "recorder.ini").write_text("\n".join(settings) + "\n", encoding="utf-8")

    def pack(self, program: str = "recorder.exe", arguments: str = "", source: Path | None = None):
        command = [str(self.tools.pack), "pack", "--key", str(self.tools.key), "--program", program]
        if arguments:
            command += ["--args", arguments]
        command += ["--exe", str(self.exe), "--out", str(self.data_file), str(source or self.payload)]
        result = subprocess.run(command, capture_output=True, text=True)
        if result.returncode != 0:
            raise RuntimeError(f"tarnwick-pack failed: {result.stderr.strip()}")

    def probe(self, *steps: str, temp: Path | None = None, launcher_args: str = "",
              env: dict[str, str] | None = None, before_launch: tuple[str, ...] = ()) -> ProbeRun:
        """Starts the launcher with TEMP and TMP (and env) set, after the probe steps before_launch,
        then runs the given probe steps."""
        temp_win = win_path(temp if temp is not None else self.temp)
        settings = {"TEMP": temp_win, "TMP": temp_win, **(env or {})}
        return ProbeRun(self.tools, [*(part for name, value in settings.items() for part in ("set", name, value)),
                                     *before_launch, "launch", win_path(self.exe), launcher_args, *steps])

    def read_report(self):
        return json.loads(self.report.read_text(encoding="utf-8")) if self.report.exists() else None

    def wait_for_report(self, run: ProbeRun, timeout: float = 120):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.report.exists():
                return self.read_report()
            if run.process.poll() is not None:
                return self.read_report()
            time.sleep(0.05)
        return None

    def let_recorder_end(self):
        self.release.write_text("go")


def unlock(path: Path):
    """Clears the immutable flag that the unwritable-temp case sets, so the folder can go."""
    if path.exists():
        subprocess.run(["chattr", "-R", "-i", str(path)], capture_output=True)


def entries(folder: Path) -> list[str]:
    return sorted(p.name for p in folder.iterdir()) if folder.exists() else []
