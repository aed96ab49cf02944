#!/usr/bin/env python3
"""A code-signed launcher under Wine: signed with osslsigncode and a throwaway self-signed
certificate, it still runs its package, and `tarnwick-pack inspect --exe` reads its built-in key
(and refuses a launcher that holds another one).

run_signed.py --wine-run ... --prefix ... --launcher ... --probe ... --recorder ... --pack ... --key ... --work ..."""
import argparse
import subprocess
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree
from pathlib import Path

import e2e_env
from e2e_env import Case, Checks, Tools

KEY_SECTION = b".tnkey\0\0"


def run(command: list, **kwargs) -> subprocess.CompletedProcess:
    return subprocess.run([str(part) for part in command], capture_output=True, text=True, **kwargs)


def sign(launcher: Path, signed: Path, folder: Path, checks: Checks) -> bool:
    cert, key = folder / "publisher.crt", folder / "publisher.key"
    made = run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                "/CN=Tarnwick test publisher", "-keyout", key, "-out", cert])
    if not checks.equal(made.returncode, 0, f"throwaway certificate made ({made.stderr.strip()})"):
        return False
    signed.unlink(missing_ok=True)
    signing = run(["osslsigncode", "sign", "-certs", cert, "-key", key, "-n", "Tarnwick test", "-h", "sha256",
                   "-in", launcher, "-out", signed])
    if not checks.equal(signing.returncode, 0, f"osslsigncode sign ({signing.stdout}{signing.stderr})"):
        return False
    verified = run(["osslsigncode", "verify", "-CAfile", cert, "-in", signed])
    checks.equal(verified.returncode, 0, f"osslsigncode verify ({verified.stdout}{verified.stderr})")
    checks.expect(signed.stat().st_size > launcher.stat().st_size, "the signature is appended")
    return True


def with_other_key(launcher: Path, copy: Path):
    """A copy whose built-in modulus differs in one byte: a launcher built with another key."""
    image = bytearray(launcher.read_bytes())
    at = image.index(KEY_SECTION)
    raw_offset = int.from_bytes(image[at + 20:at + 24], "little")
    image[raw_offset + 500] ^= 0x10
    copy.write_bytes(bytes(image))


def case_signed_launcher(case: Case, checks: Checks):
    if not sign(case.tools.launcher, case.exe, case.root, checks):
        return
    case.add_recorder()
    case.pack(arguments="/signed")

    inspected = run([case.tools.pack, "inspect", "--exe", case.exe, case.data_file])
    checks.equal(inspected.returncode, 0, f"inspect --exe accepts the signed launcher's pair ({inspected.stdout})")
    other = case.root / "Other.exe"
    with_other_key(case.exe, other)
    refused = run([case.tools.pack, "inspect", "--exe", other, "--name", case.data_file.name, case.data_file])
    checks.equal(refused.returncode, 1, "inspect --exe refuses a launcher with another key")
    checks.expect("not made with this key" in refused.stdout, "the refusal says why", refused.stdout)

    probe = case.probe("wait", "180000")
    probe.finish()
    report = case.read_report()
    if checks.expect(report is not None, "the signed launcher ran the packaged program", probe.events):
        checks.equal(report["arguments"], "/signed", "stored arguments")
    checks.equal((probe.event("exit") or {}).get("code"), 0, "launcher exit code")


def main() -> int:
    parser = argparse.ArgumentParser()
    for option in ("wine-run", "prefix", "launcher", "probe", "recorder", "pack", "key", "work"):
        parser.add_argument("--" + option, required=True, type=Path)
    args = parser.parse_args()
    e2e_env.C_DRIVE = args.prefix / "drive_c"
    tools = Tools(args.wine_run, args.prefix, args.launcher, args.probe, args.recorder, args.pack, args.key,
                  args.work / "signed")
    checks = Checks()
    case_signed_launcher(Case(tools, "signed_launcher"), checks)
    print(f"{'ok  ' if not checks.failures else 'FAIL'} signed/signed_launcher", flush=True)
    for failure in checks.failures:
        print("     " + failure.replace("\n", "\n     "), flush=True)
    return 1 if checks.failures else 0


if __name__ == "__main__":
    sys.exit(main())
