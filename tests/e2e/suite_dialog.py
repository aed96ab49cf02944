"""The progress dialog: its text, its place in the work area, and that the user cannot cancel it."""
import os
import zipfile

from e2e_env import Case, Checks, entries

# Large enough that the dialog is still up when the probe's keys arrive (it stays up for about
# half a second under Wine here); stored, not deflated, so that packing it is quick.
BIG_PAYLOAD_MIB = 128


def pack_big(case: Case):
    case.add_recorder()
    archive = case.root / "big.zip"
    with zipfile.ZipFile(archive, "w", zipfile.ZIP_STORED) as z:
        for name in ("recorder.exe", "recorder.ini"):
            z.write(case.payload / name, name)
        with z.open("big.bin", "w", force_zip64=True) as out:
            for _ in range(BIG_PAYLOAD_MIB):
                out.write(os.urandom(1 << 20))
    case.pack(source=archive)
    archive.unlink()


def case_progress_dialog(case: Case, checks: Checks):
    pack_big(case)
    keys = []
    for key in ("escape", "altf4", "close"):
        keys += ["send", key, "alive", "50"]
    run = case.probe("dialog", "60000", *keys, "gone", "300000", "wait", "300000")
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
    # The dialog may end on its own once the work is done, but never before: a key that closed it
    # shows as a window gone while the launcher has not unpacked yet.
    alive = [e for e in run.events if e.get("event") == "alive"]
    checks.equal([e["window"] or e["unpacked"] for e in alive], [True] * 3,
                 "dialog up after Escape, Alt+F4 and Close until the work is done")
    checks.expect(bool(alive) and alive[0]["window"], "the keys reached the dialog during the work", alive)
    checks.expect(case.read_report() is not None, "the packaged program ran after the dialog ended")
    checks.equal((run.event("exit") or {}).get("code"), 0, "launcher exit code")
    checks.equal(entries(case.temp), [], "TEMP after the run")


CASES = [case_progress_dialog]
