"""The progress dialog: its text, its place in the work area, and that the user cannot cancel it.
Run with the held-work launcher build, whose work waits for the test's release: the keys reach the
dialog while the work certainly runs, and only then is the work let go."""
from e2e_env import Case, Checks, entries

KEYS = ("escape", "altf4", "close")


def case_progress_dialog(case: Case, checks: Checks):
    case.add_recorder()
    case.pack()
    steps = ["dialog", "60000", "held", "60000"]
    for key in KEYS:
        steps += ["send", key, "alive"]
    run = case.probe(*steps, "release", "gone", "300000", "wait", "300000")
    run.finish(600)

    dialog = run.event("dialog") or {}
    if checks.expect(dialog.get("found"), "the progress dialog appears", run.events):
        checks.equal(dialog["caption"], "", "dialog caption")
        checks.equal(dialog["statics"], ["Getting ready..."], "dialog text")
        checks.equal(dialog["buttons"], [], "dialog buttons")
        left, top, right, bottom = dialog["rect"]
        work_left, work_top, work_right, work_bottom = dialog["workarea"]
        width, height = right - left, bottom - top
        checks.equal([left, top], [int((work_left + work_right - width) / 2), int((work_top + work_bottom - height) / 2)],
                     "dialog centred in the work area")
    checks.expect((run.event("held") or {}).get("held"), "the work holds while the keys are pressed", run.events)
    # Each key is looked at once the dialog has handled it; the work is still held then.
    alive = [e for e in run.events if e.get("event") == "alive"]
    checks.equal([e["handled"] for e in alive], [True] * len(KEYS), "the dialog handled Escape, Alt+F4 and Close")
    checks.equal([e["window"] for e in alive], [True] * len(KEYS), "dialog up after Escape, Alt+F4 and Close")
    checks.expect((run.event("release") or {}).get("ok"), "the work was let go", run.events)
    checks.expect((run.event("gone") or {}).get("gone"), "the dialog ends once the work is done", run.events)
    checks.expect(case.read_report() is not None, "the packaged program ran after the dialog ended")
    checks.equal((run.event("exit") or {}).get("code"), 0, "launcher exit code")
    checks.equal(case.leftovers(), [], "TEMP after the run")


CASES = [case_progress_dialog]
