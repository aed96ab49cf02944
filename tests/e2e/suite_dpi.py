"""The progress dialog at 192 DPI: laid out for the screen's DPI (about twice its size at 96 DPI,
not drawn at 96 and stretched), whole in the work area and centred. Run with the held-work build, so the dialog is looked at while
the work certainly runs: once in the suite's prefix (96 DPI) and once in a prefix of its own set to
192 DPI, whose Wine server the suite ends. The dialog's screenshot at 192 DPI is left in the case
folder (progress-dialog-192dpi.png)."""
import dataclasses
import os
import subprocess
import time
from pathlib import Path

from e2e_env import Case, Checks, Tools, win_path

HIGH_DPI = 192


def set_dpi(tools: Tools, dpi: int):
    subprocess.run([str(tools.wine_run), str(tools.prefix), "reg", "add", r"HKCU\Control Panel\Desktop", "/v",
                    "LogPixels", "/t", "REG_DWORD", "/d", str(dpi), "/f"], capture_output=True, check=True)


def end_server(tools: Tools):
    env = {**os.environ, "WINEPREFIX": str(tools.prefix)}
    subprocess.run(["wineserver", "-k"], env=env, capture_output=True)
    subprocess.run(["wineserver", "-w"], env=env, capture_output=True)


def look_at_dialog(case: Case, screenshot: Path | None = None) -> tuple[dict, dict]:
    """The dialog as the probe saw it while the work was held, and how the launch ended."""
    case.add_recorder()
    case.pack()
    looked = case.root / "looked"
    run = case.probe("dialog", "60000", "held", "60000", "until-file", win_path(looked), "60000", "release",
                     "gone", "120000", "wait", "120000")
    deadline = time.monotonic() + 120
    while run.event("held") is None and run.process.poll() is None and time.monotonic() < deadline:
        time.sleep(0.05)
    dialog = run.event("dialog") or {}
    if screenshot is not None and dialog.get("found"):
        left, top, right, bottom = dialog["rect"]
        subprocess.run(["import", "-window", "root", "-crop", f"{right - left}x{bottom - top}+{left}+{top}",
                        "+repage", str(screenshot)], capture_output=True, env={**os.environ})
    looked.write_text("done")
    run.finish(300)
    return dialog, run.event("exit") or {}


def check_dialog(checks: Checks, dialog: dict, ended: dict, what: str) -> tuple[int, int] | None:
    if not checks.expect(dialog.get("found"), f"{what}: the progress dialog appears", dialog):
        return None
    checks.equal(dialog["statics"], ["Getting ready..."], f"{what}: dialog text")
    left, top, right, bottom = dialog["rect"]
    work_left, work_top, work_right, work_bottom = dialog["workarea"]
    checks.expect(work_left <= left < right <= work_right and work_top <= top < bottom <= work_bottom,
                  f"{what}: the whole dialog lies in the work area", dialog)
    width, height = right - left, bottom - top
    checks.equal([left, top], [int((work_left + work_right - width) / 2), int((work_top + work_bottom - height) / 2)],
                 f"{what}: dialog centred in the work area")
    checks.equal(ended.get("code"), 0, f"{what}: launcher exit code")
    return width, height


def case_dialog_at_192_dpi(case: Case, checks: Checks):
    normal = check_dialog(checks, *look_at_dialog(case), "96 DPI")
    high_tools = dataclasses.replace(case.tools, prefix=Path(f"{case.tools.prefix}-dpi{HIGH_DPI}"))
    try:
        set_dpi(high_tools, HIGH_DPI)
        end_server(high_tools)  # the next start reads the setting
        high_case = Case(high_tools, case.name + "_192")
        high = check_dialog(checks, *look_at_dialog(high_case, high_case.root / "progress-dialog-192dpi.png"),
                            "192 DPI")
    finally:
        end_server(high_tools)
    if normal and high:
        ratios = [high[0] / normal[0], high[1] / normal[1]]
        checks.expect(all(1.6 <= r <= 2.4 for r in ratios), "the dialog at 192 DPI is about twice its size at 96 DPI",
                      {"96": normal, "192": high})


CASES = [case_dialog_at_192_dpi]
