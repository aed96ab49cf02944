"""Damaged, cut and renamed data files are refused as corrupt before anything is written to TEMP."""
from e2e_env import Case, Checks, entries
from suite_messages import box_steps, check_box

HEADER_SIZE = 1024


_reference = {}


def reference_file(case: Case) -> bytes:
    """One sound data file per suite run, packed once and damaged afresh by each case."""
    if "data" not in _reference:
        source = Case(case.tools, "reference")
        source.add_recorder()
        (source.payload / "filler.bin").write_bytes(bytes(range(256)) * 300)
        source.pack()
        _reference["data"] = source.data_file.read_bytes()
    return _reference["data"]


def flipped(data: bytes, offset: int) -> bytes:
    return data[:offset] + bytes([data[offset] ^ 0x01]) + data[offset + 1:]


def refused(case: Case, checks: Checks, data: bytes, text: str = "Setup_data is corrupt.", caption: str = "Setup"):
    case.data_file.write_bytes(data)
    check_box(checks, case.probe(*box_steps()), text, caption)
    checks.equal(case.leftovers(), [], "TEMP after the box")
    checks.expect(not case.report.exists(), "nothing ran")


def damaged_at(offset_of):
    """A case that flips one bit at an offset chosen from the file's size."""
    def case_fn(case: Case, checks: Checks):
        data = reference_file(case)
        refused(case, checks, flipped(data, offset_of(len(data))))
    return case_fn


def case_1023_bytes(case: Case, checks: Checks):
    refused(case, checks, reference_file(case)[:HEADER_SIZE - 1])


def case_payload_cut_short(case: Case, checks: Checks):
    refused(case, checks, reference_file(case)[:-1])


def case_renamed_pair(case: Case, checks: Checks):
    """Setup.exe + Setup_data renamed to Other.exe + Other_data: the stored name no longer fits."""
    other = Case(case.tools, case.name + "_other", exe_name="Other.exe")
    refused(other, checks, reference_file(case), "Other_data is corrupt.", "Other")


# A sample of single-bit changes: the RSA value's first, middle and last byte, then the payload's
# first and last byte.
case_header_first_byte = damaged_at(lambda size: 0)
case_header_middle_byte = damaged_at(lambda size: 517)
case_header_last_byte = damaged_at(lambda size: HEADER_SIZE - 1)
case_payload_first_byte = damaged_at(lambda size: HEADER_SIZE)
case_payload_last_byte = damaged_at(lambda size: size - 1)

for _name, _fn in list(globals().items()):
    if _name.startswith("case_"):
        _fn.__name__ = _name

CASES = [case_1023_bytes, case_payload_cut_short, case_renamed_pair, case_header_first_byte, case_header_middle_byte,
         case_header_last_byte, case_payload_first_byte, case_payload_last_byte]
