"""The leaver test program as the packaged program, and what the launch waits for among the
processes it starts: a second stage from the work folder, but not a program from elsewhere. Shared
by the suites of an ordinary user's launcher (the shell's start) and an elevated one (a suspended
start)."""
import re
from pathlib import Path

from e2e_env import Case, Checks, ProbeRun, win_path

# The leaver's report path reaches it through the environment: a deep case folder would not fit
# the 127 units of packaged arguments.
REPORT_VARIABLE = "LEAVER_REPORT"


def leaver_env(report: Path) -> dict[str, str]:
    return {REPORT_VARIABLE: win_path(report)}


def program(case: Case, name: str) -> Path:
    """The test programs are built beside the recorder."""
    return case.tools.recorder.with_name(name)


def report_lines(path: Path) -> list[str]:
    return path.read_text(encoding="utf-8").splitlines() if path.exists() else []


def run_leaver(case: Case, mode: str, *arguments: str) -> tuple[ProbeRun, list[str]]:
    """Packs the leaver (beside what the payload holds) to run as `mode REPORT arguments`, runs the
    launcher until it ends, and gives the run and the leaver's report lines."""
    report = case.root / "leaver.txt"
    (case.payload / "leaver.exe").write_bytes(program(case, "leaver.exe").read_bytes())
    case.pack(program="leaver.exe", arguments=" ".join([mode, f'"%{REPORT_VARIABLE}%"', *arguments]))
    run = case.probe("wait", "180000", env=leaver_env(report))
    run.finish()
    return run, report_lines(report)


IN_A_JOB = "in a job at its start"
SECOND_STAGE_LINE = re.compile(r"^second stage (\d+)$")
STAGE_ENDS_LINE = re.compile(r"^second stage ends (\d+)$")
SLEEPER_LINE = re.compile(r"^sleeper (\d+)$")


def end_process(case: Case, pid: str) -> ProbeRun:
    """Ends a process that the case caused, by its id."""
    ending = ProbeRun(case.tools, ["end", pid, "30000"])
    ending.finish()
    return ending


def second_stage(case: Case, checks: Checks, program_code: int, launcher_code: int, adopted_at_start: bool):
    """The program copies itself into the work folder, starts that copy as its second stage and returns
    with program_code; the stage reads a file of the work folder 3 s later. The launcher ends only
    after the stage (its end time after the stage's last note), with launcher_code, and leaves
    nothing. adopted_at_start: the program was in the job from its first instruction (a suspended
    start), not only a moment later (the shell's)."""
    (case.payload / "data").mkdir()
    (case.payload / "data" / "payload.txt").write_text("unpacked\n")
    run, lines = run_leaver(case, "stage", str(program_code))
    stage = SECOND_STAGE_LINE.match(lines[1]) if len(lines) > 1 else None
    ends = STAGE_ENDS_LINE.match(lines[3]) if len(lines) > 3 else None
    try:
        in_job = [IN_A_JOB] if adopted_at_start else [IN_A_JOB, "in a job later"]
        checks.expect(lines[:1] and lines[0] in in_job, "the program was in a job", lines)
        checks.expect(stage and lines[2:3] == ["found: unpacked"] and ends,
                      "the second stage found the work folder's file 3 s after the program returned", lines)
        exit_event = run.event("exit") or {}
        checks.equal(exit_event.get("code"), launcher_code, "launcher exit code")
        if checks.expect(ends and exit_event.get("end_time", 0) >= int(ends.group(1)),
                         "the launcher ended after the second stage", (exit_event, lines)):
            # Printed, not asserted: how soon after the stage's last note the launcher ended.
            print(f"  launcher ended {(exit_event['end_time'] - int(ends.group(1))) / 1e4:.0f} ms after the second stage")
        checks.equal(case.leftovers(), [], "TEMP and the root after the run")
    finally:
        if stage:
            ended = ProbeRun(case.tools, ["ended", stage.group(1), "0"])
            ended.finish()
            if not (ended.event("ended") or {}).get("ended"):
                checks.expect(False, "the second stage had ended with the launcher", ended.events)
                end_process(case, stage.group(1))


def program_outside(case: Case, checks: Checks):
    """The program starts a 30-second program placed outside the work folder and returns: the
    launcher ends at once, while that program still runs (the test then ends it), leaving nothing."""
    run, lines = run_leaver(case, "outside")
    sleeper = SLEEPER_LINE.match(lines[0]) if lines else None
    if not checks.expect(sleeper, "the program started its sleeper outside", lines):
        return
    after = ProbeRun(case.tools, ["ended", sleeper.group(1), "0", "end", sleeper.group(1), "30000"])
    after.finish()
    checks.equal((run.event("exit") or {}).get("code"), 0, "launcher exit code")
    checks.equal((after.event("ended") or {}).get("ended"), False, "the sleeper still ran once the launcher had ended")
    checks.expect((after.event("end") or {}).get("ended"), "the test ended the sleeper", after.events)
    checks.equal(case.leftovers(), [], "TEMP and the root after the run")
