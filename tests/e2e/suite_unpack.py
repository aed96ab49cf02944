"""Signed data files whose archive cannot be unpacked whole, and program fields that would leave the
work folder: the launcher ends with its message, starts nothing and leaves TEMP as it was."""
import struct
import zlib

from craft_data_file import make_data_file
from e2e_env import Case, Checks, entries
from suite_messages import CANNOT_START, CORRUPT, NO_TEMP_FILES, box_steps, check_box


def local_header(name: bytes, method: int, crc: int, packed: int, size: int) -> bytes:
    return struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0x800, method, 0, 0x21, crc, packed, size,
                       len(name), 0) + name


def central_header(name: bytes, method: int, crc: int, packed: int, size: int, offset: int) -> bytes:
    return struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, 0x800, method, 0, 0x21, crc, packed, size,
                       len(name), 0, 0, 0, 0, 0, offset) + name


def build_zip(entries_: list[dict]) -> bytes:
    """A ZIP written field by field, so that it can say what the data does not hold. Each entry:
    name, data (the bytes stored), and optionally method (8 = deflate), size (declared
    uncompressed), crc, and at (the index of an earlier entry whose local header and data it
    points at instead of its own)."""
    body = b""
    offsets = []
    central = b""
    for entry in entries_:
        name = entry["name"].encode()
        data = entry["data"]
        method = entry.get("method", 0)
        size = entry.get("size", len(data))
        crc = entry.get("crc", zlib.crc32(data) if method == 0 else 0)
        if "at" in entry:
            offset = offsets[entry["at"]]
        else:
            offset = len(body)
            body += local_header(name, method, crc, len(data), size) + data
        offsets.append(offset)
        central += central_header(name, method, crc, len(data), size, offset)
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(entries_), len(entries_), len(central), len(body), 0)
    return body + central + end


def deflated(data: bytes) -> bytes:
    packer = zlib.compressobj(9, zlib.DEFLATED, -15)
    return packer.compress(data) + packer.flush()


def recorder_entries(case: Case) -> list[dict]:
    """The packaged program first, so that a copy that went on past a bad entry would start it."""
    case.add_recorder()
    return [{"name": name, "data": (case.payload / name).read_bytes()} for name in ("recorder.exe", "recorder.ini")]


def run_refused(case: Case, checks: Checks, archive: bytes, program: str, text: str):
    case.data_file.write_bytes(make_data_file(archive, program, "", "Setup_data", str(case.tools.key)))
    check_box(checks, case.probe(*box_steps()), text)
    checks.equal(entries(case.temp), [], "TEMP after the box")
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


PROGRAM_FIELDS = {
    "parent": "..\\x.exe",
    "up_twice": "a\\..\\..\\x.exe",
    "drive": "C:\\x.exe",
    "unc": "\\\\s\\x.exe",
    "stream": "x:y.exe",
    "device": "CON",
}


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


for _field, _program in PROGRAM_FIELDS.items():
    globals()[f"case_program_{_field}"] = program_field(_program)

for _name, _fn in list(globals().items()):
    if _name.startswith("case_"):
        _fn.__name__ = _name

CASES = [case_bad_crc, case_short_deflate_stream, case_overlapping_entries, case_names_differing_in_case,
         *(globals()[f"case_program_{field}"] for field in PROGRAM_FIELDS), case_program_without_extension,
         case_program_names_folder]
