"""The Linux packager and tarnwick-pack.exe (under Wine) side by side: for the same folder and key both
data files run the same program, either packager's inspect reads either file, and keys made by either
pack on the other, with and without a passphrase. Ctrl+C at tarnwick-pack.exe's console leaves nothing."""
import json
import os
import random
import subprocess
from pathlib import Path

from e2e_env import Case, Checks, Skip, filetime_to_unix, win_path
from suite_success import build_tree, check_work_folder, expected_entries

PASSPHRASE_VARIABLE = "TARNWICK_E2E_PASSPHRASE"
PACKAGERS = ("linux", "windows")


def packager(case: Case, which: str, *args: str, env: dict[str, str] | None = None) -> subprocess.CompletedProcess:
    """Runs one packager to its end; the Windows one under Wine, with Unix paths (Wine's Z: drive)."""
    tools = case.tools
    if tools.pack_exe is None:
        raise Skip("no Windows packager given (--pack-exe)")
    command = [str(tools.pack)] if which == "linux" else [str(tools.wine_run), str(tools.prefix), str(tools.pack_exe)]
    # Wine, rarely, loses a new process in its own start-up: status 1 and not a byte of output, which
    # the packager never gives (every failure is named). Such a run is tried again, at most twice.
    for _ in range(3):
        result = subprocess.run(command + list(args), capture_output=True, text=True, timeout=900,
                                env={**os.environ, **(env or {})})
        if which == "linux" or result.returncode != 1 or result.stdout or result.stderr:
            break
    return result


def listed_entries(case: Case, which: str, data_file: Path) -> list | None:
    """What inspect --list --json of one packager says the archive holds; None when it refuses."""
    result = packager(case, which, "inspect", "--exe", str(case.exe), "--list", "--json", str(data_file))
    if result.returncode != 0:
        return None
    return json.loads(result.stdout)["entries"]


def case_both_packagers_run_the_same_program(case: Case, checks: Checks):
    """One folder packed by each: the launcher runs the program with the stored arguments and the
    whole tree with its times, and both inspects list the same entries for both data files."""
    times = build_tree(case.payload)
    case.add_recorder()
    stored = '--mode "two words" end'
    listings = {}
    for which in PACKAGERS:
        case.report.unlink(missing_ok=True)
        packed = packager(case, which, "pack", "--key", str(case.tools.key), "--program", "recorder.exe",
                          "--args", stored, "--exe", str(case.exe), "--out", str(case.data_file), str(case.payload))
        if not checks.equal(packed.returncode, 0, f"{which} packager packs ({packed.stderr.strip()})"):
            continue
        run = case.probe("wait", "180000")
        run.finish()
        report = case.read_report()
        if checks.expect(report is not None, f"the program packed by the {which} packager ran", run.events):
            checks.equal(report["arguments"], stored, f"{which}: arguments as stored")
            check_work_folder(checks, case, report)
            listed = {f["path"]: f for f in report["files"]}
            checks.equal({p: f["folder"] for p, f in listed.items()},
                         {**expected_entries(case.payload), **case.launcher_entries}, f"{which}: unpacked tree")
            for relative, stamp in times.items():
                entry = listed.get(relative)
                if checks.expect(entry is not None, f"{which}: {relative} unpacked"):
                    checks.equal(round(filetime_to_unix(entry["mtime"])), stamp, f"{which}: {relative} time")
        checks.equal((run.event("exit") or {}).get("code"), 0, f"{which}: launcher exit code")
        checks.equal(case.leftovers(), [], f"{which}: nothing left after the run")
        kept = case.root / f"{which}_data"
        kept.write_bytes(case.data_file.read_bytes())
        for inspector in PACKAGERS:
            listings[(which, inspector)] = listed_entries(case, inspector, kept)
    for which in PACKAGERS:
        own = listings.get((which, which))
        checks.expect(own is not None, f"the {which} packager's inspect accepts its own file", listings)
        for inspector in PACKAGERS:
            checks.equal(listings.get((which, inspector)), own,
                         f"entries of the {which} file as the {inspector} inspect lists them")
    # The Linux packager stores DOS times (two-second steps); the Windows one adds the exact second.
    dos_steps = {which: [{**entry, "modified": entry["modified"] // 2 * 2}
                         for entry in listings.get((which, which)) or []] for which in PACKAGERS}
    checks.equal(dos_steps["windows"], dos_steps["linux"], "both files hold the same entries, times to DOS steps")


def case_both_packagers_warn_of_what_does_not_start_elevated(case: Case, checks: Checks):
    """A .url program is packed by each packager with the same one warning line on stderr: an elevated
    or SYSTEM launcher would not start it."""
    (case.payload / "site.url").write_text("[InternetShortcut]\r\nURL=file:///C:/windows/win.ini\r\n")
    for which in PACKAGERS:
        case.data_file.unlink(missing_ok=True)
        packed = packager(case, which, "pack", "--key", str(case.tools.key), "--program", "site.url", "--quiet",
                          "--exe", str(case.exe), "--out", str(case.data_file), str(case.payload))
        checks.equal(packed.returncode, 0, f"{which} packager packs")
        checks.expect(case.data_file.exists(), f"{which}: the data file is written")
        checks.equal(packed.stderr.replace("\r\n", "\n"),
                     "tarnwick-pack: warning: --program site.url is not started by an elevated or SYSTEM launcher, "
                     "which starts only .exe, .com, .msi, .bat and .cmd programs (\"Cannot start the process.\")\n",
                     f"{which} packager's stderr")


def case_keys_move_between_packagers(case: Case, checks: Checks):
    """A key made by either packager, clear or under a passphrase, packs on the other; the maker's
    inspect accepts the result with the public key, and OpenSSL finds the private key sound."""
    (case.payload / "setup.exe").write_bytes(b"MZ program")
    keys = case.root / "keys"
    keys.mkdir()
    passphrase_env = {PASSPHRASE_VARIABLE: "correct horse battery"}
    for maker in PACKAGERS:
        other = "windows" if maker == "linux" else "linux"
        for sealed in (False, True):
            what = f"{maker}'s {'encrypted' if sealed else 'clear'} key packed by the {other} packager"
            key = keys / f"{maker}-{'sealed' if sealed else 'clear'}.pem"
            secret = ["--passphrase-env", PASSPHRASE_VARIABLE] if sealed else []
            made = packager(case, maker, "keygen", "--quiet", *secret, str(key), env=passphrase_env)
            if not checks.equal(made.returncode, 0, f"{maker} keygen ({made.stderr.strip()})"):
                continue
            check = subprocess.run(["openssl", "pkey", "-check", "-noout", "-in", str(key),
                                    "-passin", f"env:{PASSPHRASE_VARIABLE}"],
                                   capture_output=True, text=True, env={**os.environ, **passphrase_env})
            checks.equal(check.returncode, 0, f"openssl pkey -check takes {key.name} ({check.stderr.strip()})")
            if maker == "windows":
                # Wine maps the key's DACL (its user alone) onto the Unix group's bits as well: on the
                # Linux side it looks group-readable, which the Linux packager would warn about.
                key.chmod(0o600)
            data_file = case.root / key.stem / "Setup_data"
            data_file.parent.mkdir()
            packed = packager(case, other, "pack", "--key", str(key), *secret, "--program", "setup.exe",
                              "--name", "Setup_data", "--quiet", "--out", str(data_file), str(case.payload),
                              env=passphrase_env)
            if not checks.equal((packed.returncode, packed.stderr), (0, ""), what):
                continue
            public = key.with_name(key.stem + ".pub.pem")
            inspected = packager(case, maker, "inspect", "--pub", str(public), "--name", "Setup_data", str(data_file))
            checks.equal((inspected.returncode, inspected.stdout.splitlines()[-1:]), (0, ["accepted"]),
                         f"{what}: the {maker} packager's inspect accepts it")


def case_ctrl_c_during_a_large_pack(case: Case, checks: Checks):
    """console_interrupter.exe, in a console of its own with tarnwick-pack.exe (Wine delivers console
    events only within one console), presses Ctrl+C once the packager's temporary output appears: the
    packager ends with 130 and leaves neither its temporary file nor a data file."""
    tools = case.tools
    if tools.pack_exe is None:
        raise Skip("no Windows packager given (--pack-exe)")
    (case.payload / "setup.exe").write_bytes(b"MZ program")
    # Incompressible, so it is deflated and then stored over: seconds of work at Wine's speed.
    (case.payload / "large.bin").write_bytes(random.Random(7).randbytes(128 << 20))
    out = case.root / "out"
    out.mkdir()
    report = case.root / "interrupted.json"
    pack = subprocess.list2cmdline([win_path(tools.pack_exe), "pack", "--key", win_path(tools.key), "--program",
                                    "setup.exe", "--name", "Setup_data", "--quiet", "--out",
                                    win_path(out / "Setup_data"), win_path(case.payload)])
    interrupter = tools.probe.with_name("console_interrupter.exe")
    subprocess.run([str(tools.wine_run), str(tools.prefix), "wineconsole", win_path(interrupter), win_path(report),
                    win_path(out), "120000", pack], capture_output=True, timeout=300)
    seen = json.loads(report.read_text()) if report.exists() else {}
    checks.expect(seen.get("appeared", "").startswith(".Setup_data."), "the temporary output appeared", seen)
    checks.expect(seen.get("sent"), "Ctrl+C was sent", seen)
    checks.equal(seen.get("exit"), 130, "the packager's exit code after Ctrl+C")
    checks.equal(sorted(p.name for p in out.iterdir()), [], "nothing left where the output was written")


CASES = [case_both_packagers_run_the_same_program, case_keys_move_between_packagers, case_ctrl_c_during_a_large_pack,
         case_both_packagers_warn_of_what_does_not_start_elevated]
