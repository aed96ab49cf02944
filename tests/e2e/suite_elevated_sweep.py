"""The elevated launcher's sweep, seen working under Wine. Wine reports every file as the user's
while the token's default owner is another SID, so the shipped owner rule never matches there; the
build under test takes the owner it expects from TARNWICK_TEST_LEFTOVER_OWNER. A killed elevated
launch's leftover in the protected root stays through a launch with the shipped rule, and goes with
the next one that expects the owner the system gives new files."""
import json
import subprocess

from e2e_env import Case, Checks, win_path
from suite_cleanup import MARKER_SUFFIX, leave_killed_launch, next_launch

OWNER_VARIABLE = "TARNWICK_TEST_LEFTOVER_OWNER"


def owner_of_new_files(case: Case) -> str:
    """The owner the system reports for a file a Windows process creates in the root."""
    planter = case.tools.probe.with_name("marker_planter.exe")
    result = subprocess.run([str(case.tools.wine_run), str(case.tools.prefix), str(planter), "owner",
                             case.work_root_windows], capture_output=True, timeout=120)
    for line in result.stdout.decode("utf-8", "replace").splitlines():
        if line.startswith("{"):
            return json.loads(line).get("sid", "")
    return ""


def case_elevated_launch_sweeps_an_earlier_leftover(case: Case, checks: Checks):
    owner = owner_of_new_files(case)
    if not checks.expect(owner.startswith("S-1-"), "the owner of new files in the root", owner):
        return
    work = leave_killed_launch(case, checks)
    if work is None:
        return
    try:
        next_launch(case, checks)
        checks.equal(case.new_in_root(), [work.name, work.name + MARKER_SUFFIX],
                     "with the shipped owner rule (never matching under Wine) the leftover stays")
        next_launch(case, checks, env={OWNER_VARIABLE: owner})
        checks.equal(case.new_in_root(), [], "the elevated launch expecting that owner swept the leftover")
    finally:
        subprocess.run(["rm", "-rf", str(work), str(work.with_name(work.name + MARKER_SUFFIX))], capture_output=True)


CASES = [case_elevated_launch_sweeps_an_earlier_leftover]
