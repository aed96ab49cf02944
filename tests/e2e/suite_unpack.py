"""Signed data files whose archive cannot be unpacked whole, and program fields that would leave the
work folder: the launcher ends with its message, starts nothing and leaves TEMP as it was. Every row
of the table of hostile names is given to the launcher as an entry name and, when it refuses the
path, as the program field."""
import zlib
from pathlib import Path

import hostile_names
import zip_writer

from craft_data_file import make_data_file
from e2e_env import Case, Checks, entries
from suite_messages import CANNOT_START, CORRUPT, NO_TEMP_FILES, box_steps, check_box
from zip_writer import deflated


def build_zip(entries_: list[dict]) -> bytes:
    """Every name flagged as UTF-8; the entries as the tests' ZIP writer takes them."""
    return zip_writer.build_zip(entries_, flags=zip_writer.UTF8_NAME)


def recorder_entries(case: Case) -> list[dict]:
    """The packaged program first, so that a copy that went on past a bad entry would start it."""
    case.add_recorder()
    return [{"name": name, "data": (case.payload / name).read_bytes()} for name in ("recorder.exe", "recorder.ini")]


def run_refused(case: Case, checks: Checks, archive: bytes, program: str, text: str):
    case.data_file.write_bytes(make_data_file(archive, program, "", "Setup_data", str(case.tools.key)))
    check_box(checks, case.probe(*box_steps()), text)
    checks.equal(case.leftovers(), [], "TEMP after the box")
    checks.expect(not case.report.exists(), "the packaged program never started")


def refused_archive(extra):
    """A case whose archive holds the packaged program and then the entries that extra(data) gives."""
    def case_fn(case: Case, checks: Checks):
        text = bytes(range(256)) * 64
        run_refused(case, checks, build_zip(recorder_entries(case) + extra(text)), "recorder.exe", NO_TEMP_FILES)
    return case_fn


case_bad_crc = refused_archive(lambda text: [{"name": "data.bin", "data": text, "crc": zlib.crc32(text) ^ 1}])
case_short_deflate_stream = refused_archive(lambda text: [
    {"name": "data.bin", "data": deflated(text)[:40], "method": 8, "size": len(text), "crc": zlib.crc32(text)}])
# Both names point at one local header and its data: together they declare more than the archive holds.
case_overlapping_entries = refused_archive(lambda text: [
    {"name": "data.bin", "data": deflated(text), "method": 8, "size": len(text), "crc": zlib.crc32(text)},
    {"name": "copy.bin", "data": deflated(text), "method": 8, "size": len(text), "crc": zlib.crc32(text),
     "at": 2}])
case_names_differing_in_case = refused_archive(lambda text: [
    {"name": "Readme.txt", "data": b"first"}, {"name": "README.TXT", "data": b"second"}])


def program_field(program: str):
    """Refused as corrupt before anything is written to TEMP."""
    def case_fn(case: Case, checks: Checks):
        run_refused(case, checks, build_zip(recorder_entries(case)), program, CORRUPT)
    return case_fn


def program_not_a_file(program: str, extra_name: str):
    """The field names no file of the work folder, though the archive holds extra_name beside it: the
    shell is never asked (it would find evil.exe by its extension search, or open a folder)."""
    def case_fn(case: Case, checks: Checks):
        entries_ = recorder_entries(case)
        entries_.append({"name": extra_name, "data": entries_[0]["data"]})
        run_refused(case, checks, build_zip(entries_), program, CANNOT_START)
    return case_fn


case_program_without_extension = program_not_a_file("evil", "evil.exe")
case_program_names_folder = program_not_a_file("tools", "tools/recorder.exe")


for _name, _fn in list(globals().items()):
    if _name.startswith("case_"):
        _fn.__name__ = _name

CASES = [case_bad_crc, case_short_deflate_stream, case_overlapping_entries, case_names_differing_in_case,
         case_program_without_extension, case_program_names_folder]


def entry_kept(row: hostile_names.HostileName):
    """The archive holds the packaged program and the row's entry: the launcher unpacks it under
    the path the table gives and starts the program."""
    def case_fn(case: Case, checks: Checks):
        entries_ = recorder_entries(case) + [{"name": row.text, "data": b"" if row.text[-1:] in b"/\\" else b"x"}]
        case.data_file.write_bytes(make_data_file(build_zip(entries_), "recorder.exe", "", "Setup_data",
                                                  str(case.tools.key)))
        run = case.probe("wait", "180000")
        run.finish()
        report = case.read_report()
        if checks.expect(report is not None, "the packaged program ran", run.events):
            listed = {f["path"]: f["folder"] for f in report["files"]}
            path = row.normalized.decode("utf-8")
            checks.equal(listed.get(path), row.text[-1:] in b"/\\", f"{row.where()}: unpacked as {path}")
        checks.equal((run.event("exit") or {}).get("code"), 0, "launcher exit code")
        checks.equal(case.leftovers(), [], "TEMP after the run")
    return case_fn


def entry_refused(row: hostile_names.HostileName):
    """The archive holds the packaged program first, then the row's entry, which the launcher's rule
    or the file system refuses: nothing is started and TEMP is left as it was."""
    def case_fn(case: Case, checks: Checks):
        archive = build_zip(recorder_entries(case) + [{"name": row.text, "data": b"planted"}])
        run_refused(case, checks, archive, "recorder.exe", NO_TEMP_FILES)
    return case_fn


def cases(table: Path) -> list:
    """The fixed cases, then each row of the table as an entry name and, when the launcher refuses
    the path, as the program field. A program field is UTF-16 and ends at its first NUL, so
    rows that are not UTF-8 or hold a NUL are given as entry names only."""
    table_cases = []
    for row in hostile_names.read(table):
        label = f"line{row.line}"
        entry_fn = entry_kept(row) if row.unpacks else entry_refused(row)
        if row.path == "refused":
            text = row.as_text()
            if text is not None and "\0" not in text:
                program_fn = program_field(text)
                program_fn.__name__ = f"case_program_{label}"
                table_cases.append(program_fn)
        entry_fn.__name__ = f"case_entry_{label}"
        table_cases.append(entry_fn)
    return CASES + table_cases
