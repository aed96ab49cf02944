"""Payloads shaped like real application installs: 20,000 text files in about 1,200 folders, and an
archive at the ZIP reader's limit of 100,000 entries, more than the open files this machine allows a
process (20,000) and the Wine server alike. Each is unpacked whole, the program finds every file in
its work folder, and the root is left as it was."""
import io
import random
import shutil
import zipfile
from pathlib import Path

from craft_data_file import make_data_file
from e2e_env import PROGRAM_TEMP, Case, Checks

TEXT_FILES = 20_000
TOP_FOLDERS = 40
SUB_FOLDERS = 30  # 40 x 30 folders of files, and the 40 above them: 1,240 folders
ZIP_ENTRIES = 100_000
WORDS = ("setup", "module", "resource", "string", "value", "window", "install", "library", "version",
         "file", "folder", "table", "index", "record", "unpack", "launch", "program", "system")


def write_text_files(payload: Path, count: int = TEXT_FILES, seed: int = 20_000) -> None:
    """count text files of 1 to 32 KiB (most of them small: about 230 MB for 20,000) in 1,200
    folders, always the same."""
    rng = random.Random(seed)
    text = " ".join(rng.choice(WORDS) for _ in range(12_000)).encode() + b"\n"
    text = text * 2  # long enough to cut any file out of at any start below 64 KiB
    folders = [payload / f"pkg{top:02}" / f"mod{sub:02}" for top in range(TOP_FOLDERS) for sub in range(SUB_FOLDERS)]
    for folder in folders:
        folder.mkdir(parents=True)
    for index in range(count):
        size = 1024 + int(31 * 1024 * rng.random() ** 2)
        start = rng.randrange(len(text) // 2)
        (folders[index % len(folders)] / f"text{index:05}.txt").write_bytes(text[start:start + size])


def listed_files(report: dict) -> dict[str, int]:
    return {item["path"]: item["size"] for item in report["files"] if not item["folder"]}


def packed_files(payload: Path) -> dict[str, int]:
    return {str(p.relative_to(payload)).replace("/", "\\"): p.stat().st_size for p in payload.rglob("*")
            if p.is_file()}


def check_root_left_as_it_was(case: Case, checks: Checks) -> None:
    """And should it not be, what the case left goes, so that no later case meets it (the elevated
    root under Wine is never swept)."""
    checks.equal(case.leftovers(), [], "the root (and TEMP) after the exit")
    for name in case.new_in_root():
        path = case.work_root / name
        shutil.rmtree(path) if path.is_dir() else path.unlink()


def run_to_exit(case: Case, checks: Checks) -> dict | None:
    """Launches, lets the program run to its end; the program's report, the launcher's exit checked."""
    # A launch that fails shows its box and never exits by itself: the wait ends it after 3 minutes
    # (the launches here take 10 to 20 s).
    run = case.probe("wait", "180000")
    report = case.wait_for_report(run, timeout=240)
    events = run.finish(timeout=240)
    exit_event = next((e for e in events if e.get("event") == "exit"), {})
    checks.equal(exit_event.get("code"), 0, "launcher exit code")
    checks.expect(report is not None, "the packaged program ran", events[-5:])
    return report


def case_twenty_thousand_text_files(case: Case, checks: Checks):
    """Packed by the packager: every file is there, at its size, and nothing stays in the root."""
    case.add_recorder()
    write_text_files(case.payload)
    case.pack()
    report = run_to_exit(case, checks)
    if report is not None:
        seen = listed_files(report)
        expected = packed_files(case.payload)
        checks.equal(len(seen), TEXT_FILES + 2, "files the program counts in its work folder (with its own two)")
        checks.expect(seen == expected, "every file unpacked at its size",
                      sorted(set(seen.items()) ^ set(expected.items()))[:5])
    check_root_left_as_it_was(case, checks)


def case_hundred_thousand_entries(case: Case, checks: Checks):
    """The reader's limit, in a ZIP file written by Python's zipfile (ZIP64 end records): 99,998 empty
    files in 1,000 folders that have no entries of their own, and the program's two files."""
    case.add_recorder()
    buffer = io.BytesIO()
    names = [f"d{index % 1000:03}/e{index:05}" for index in range(ZIP_ENTRIES - 2)]
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_STORED) as archive:
        for own in ("recorder.exe", "recorder.ini"):
            archive.write(case.payload / own, own)
        for name in names:
            archive.writestr(name, b"")
    case.data_file.write_bytes(make_data_file(buffer.getvalue(), "recorder.exe", "", "Setup_data",
                                              str(case.tools.key)))
    report = run_to_exit(case, checks)
    if report is not None:
        seen = listed_files(report)
        checks.equal(len(seen), ZIP_ENTRIES, "files the program counts in its work folder")
        checks.expect(all(seen.get(name.replace("/", "\\")) == 0 for name in names), "every empty file unpacked")
        # Beside the payload's folders, an elevated launch's program has its TEMP folder.
        folders = [item["path"] for item in report["files"] if item["folder"] and item["path"] != PROGRAM_TEMP]
        checks.equal(len(folders), 1000, "the folders the names imply")
    check_root_left_as_it_was(case, checks)


CASES = [case_twenty_thousand_text_files, case_hundred_thousand_entries]
