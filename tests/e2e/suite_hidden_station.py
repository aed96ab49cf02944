"""Nobody to answer: the launcher started on a window station that nobody sees (one made with
CreateWindowStationW, which reports itself not visible) shows no message box. Each failure ends the
launch by itself, as if OK had been pressed, with the failure's code in the exit-code build or 0 in
the usual build; a sound package runs its program. A box would wait there for ever: the wait's limit
is what catches it."""
from e2e_env import Case, Checks
from suite_exit_codes import CANNOT_OPEN_CODE, CANNOT_START_CODE, CORRUPT_CODE, NO_TEMP_FILES_CODE
from suite_messages import crafted, packed, refused_archive

# Far longer than a launch takes; a launcher still waiting then is taken as waiting on a box.
LONGEST_LAUNCH_MS = 60000
PROGRAM_CODE = 3010


def truncated(case: Case):
    """A sound package cut short after its header block: refused as corrupt."""
    packed(case)
    data = case.data_file.read_bytes()
    case.data_file.write_bytes(data[:2000])


# name, how the package is made, TEMP (None: the case's own), the exit-code build's code
ROWS = [
    ("missing_data_file", lambda case: None, None, CANNOT_OPEN_CODE),
    ("truncated_data_file", truncated, None, CORRUPT_CODE),
    ("no_temp_files", refused_archive, None, NO_TEMP_FILES_CODE),
    ("cannot_start", lambda case: crafted(case, "missing.exe"), None, CANNOT_START_CODE),
]


def launch_unseen(case: Case, checks: Checks, temp_name: str | None = None):
    run = case.probe("wait", str(LONGEST_LAUNCH_MS), temp=case.root / temp_name if temp_name else None,
                     before_launch=("hidden-station",))
    run.finish()
    launched = run.event("launched") or {}
    checks.expect(launched.get("ok") and launched.get("hidden_station"),
                  "the launcher is started on a window station of its own", run.events)
    checks.equal(launched.get("station_visible"), False, "that station reports itself not visible")
    ended = run.event("exit") or {}
    checks.equal(ended.get("timeout"), False, "the launcher ends by itself, no box waiting")
    return ended


def failure_case(name: str, prepare, temp_name: str | None, code: int, exit_codes: bool):
    def case_fn(case: Case, checks: Checks):
        prepare(case)
        ended = launch_unseen(case, checks, temp_name)
        checks.equal(ended.get("code"), code if exit_codes else 0, "launcher exit code")
        checks.expect(not case.report.exists(), "nothing ran")
        checks.equal(case.leftovers(), [], "TEMP and the root after the launch")

    case_fn.__name__ = "case_" + name
    return case_fn


def sound_package_case(exit_codes: bool):
    def case_sound_package(case: Case, checks: Checks):
        case.add_recorder(exit_code=PROGRAM_CODE)
        case.pack()
        ended = launch_unseen(case, checks)
        checks.expect(case.read_report() is not None, "the program ran")
        checks.equal(ended.get("code"), PROGRAM_CODE if exit_codes else 0, "launcher exit code")
        checks.equal(case.leftovers(), [], "TEMP and the root after the launch")

    return case_sound_package


def cases(exit_codes: bool):
    return [failure_case(*row, exit_codes) for row in ROWS] + [sound_package_case(exit_codes)]


CASES = cases(exit_codes=False)
EXIT_CODE_CASES = cases(exit_codes=True)
