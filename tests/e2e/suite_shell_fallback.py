"""The launcher build whose shell fails at one point per case, after it unpacked its first file: what
the shell made is removed, the launcher's own storage unpacks into the same folder, the program starts
from that copy, and TEMP is clean once it ends."""
from e2e_env import Case, Checks, ProbeRun, entries, win_path

# The points the fake shell can fail at (tests/e2e/fake_shell/fake_shell.cpp); "none" is whole.
FAILURE_POINTS = ["bind", "enumeration", "open", "read", "short-read", "past-end", "none"]


def falls_back_at(point: str):
    def case_fn(case: Case, checks: Checks):
        case.add_recorder()
        # Every file holds bytes, so that whichever is the shell's second file, reading it fails.
        (case.payload / "data").mkdir()
        (case.payload / "data" / "more.txt").write_bytes(b"more data\n" * 1000)
        (case.payload / "last.txt").write_bytes(b"last\n")
        case.pack()
        temp = win_path(case.temp)
        run = ProbeRun(case.tools, ["set", "TEMP", temp, "set", "TMP", temp, "set", "TARNWICK_FAKE_SHELL", point,
                                    "launch", win_path(case.exe), "", "wait", "120000"])
        run.finish()
        report = case.read_report()
        if checks.expect(report is not None, "the packaged program ran", run.events):
            listed = {f["path"]: f["folder"] for f in report["files"]}
            expected = {str(p.relative_to(case.payload)).replace("/", "\\"): p.is_dir()
                        for p in case.payload.rglob("*")}
            checks.equal(listed, expected, "the unpacked tree")
        checks.equal((run.event("exit") or {}).get("code"), 0, "launcher exit code")
        checks.equal(case.leftovers(), [], "TEMP after the run")
    case_fn.__name__ = "case_" + point.replace("-", "_")
    return case_fn


CASES = [falls_back_at(point) for point in FAILURE_POINTS]
