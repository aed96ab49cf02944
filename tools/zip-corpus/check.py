#!/usr/bin/env python3
"""Checks the launcher's ZIP reader and the packager against other readers over a collection of
archives (one written by other ZIP projects for their own tests, with a MANIFEST of what each expects):

    tools/zip-corpus/check.py CORPUS [--build build/native] [--key KEY.pem] [--pub KEY.pub.pem]

For every archive it compares the reader (zip-listing reader: the launcher's directory, tree and
checked entry reads) with Python's zipfile and libzip (names, folder or file, size and CRC-32 of the
content each actually reads), then packs the archive with tarnwick-pack and compares its verdict and,
with inspect --list, its names with the reader's. Prints one line per archive that is not a plain
agreement and the totals. Not part of the tests: a fresh machine has no corpus.
"""
import argparse
import subprocess
import sys
import tempfile
import zipfile
import zlib
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path


def by_python(path: Path):
    """(accepted, entries or reason); entries as (name, folder, size, crc)."""
    try:
        with zipfile.ZipFile(path) as archive:
            entries = []
            for info in archive.infolist():
                if info.is_dir():
                    entries.append((info.filename, True, 0, 0))
                    continue
                with archive.open(info) as stream:
                    data = stream.read()
                entries.append((info.filename, False, len(data), zlib.crc32(data)))
            return True, entries
    except Exception as error:  # every refusal counts, whatever its kind
        return False, f"{type(error).__name__}: {error}"


def by_listing(tool: Path, mode: str, path: Path):
    result = subprocess.run([str(tool), mode, str(path)], capture_output=True)
    lines = result.stdout.decode().splitlines()
    if result.returncode != 0 or not lines:
        return False, f"zip-listing failed: {result.stderr.decode().strip()}"
    if lines[-1] != "accepted":
        return False, lines[-1].removeprefix("refused: ")
    entries = []
    for line in lines[:-1]:
        name, folder, size, crc = line.split("\t")
        entries.append((bytes.fromhex(name).decode("utf-8", "replace"), folder == "1", int(size), int(crc)))
    return True, entries


def same_names(ours: list, theirs: list) -> bool:
    """The reader reads unflagged names as Latin-1 on Linux (the launcher: the OEM code page); the
    others read them as code page 437. Compare them as the same bytes."""
    if len(ours) != len(theirs):
        return False
    for a, b in zip(ours, theirs):
        if a[1:] != b[1:]:
            return False
        if a[0] != b[0]:
            try:
                if a[0].encode("latin-1").decode("cp437") != b[0]:
                    return False
            except UnicodeError:
                return False
    return True


def pack(tools: argparse.Namespace, path: Path, program: str, scratch: Path):
    """(accepted, error lines, names listed by inspect)."""
    out = scratch / "Setup_data"
    out.unlink(missing_ok=True)
    packed = subprocess.run([str(tools.pack), "pack", "--quiet", "--key", str(tools.key), "--program", program,
                             "--name", "Setup_data", "--out", str(out), str(path)], capture_output=True)
    errors = [line.removeprefix("tarnwick-pack: ") for line in packed.stderr.decode("utf-8", "replace").splitlines()]
    if packed.returncode != 0:
        return False, errors, []
    listed = subprocess.run([str(tools.pack), "inspect", "--pub", str(tools.pub), "--list", str(out)],
                            capture_output=True)
    names = []
    for line in listed.stdout.decode("utf-8", "replace").splitlines():
        # "        size  YYYY-MM-DD HH:MM:SS  name" (or "-" for no time)
        if len(line) > 14 and line[12:14] == "  " and line[:12].strip().isdigit():
            names.append(line[14:].split("  ", 1)[1])
    return listed.returncode == 0, errors, names


def check(tools: argparse.Namespace, corpus: Path, line: str) -> dict:
    fields = line.split("\t")
    path = corpus / "archives" / fields[0]
    row = {"file": fields[0], "expected": fields[4]}
    row["python"] = by_python(path)
    row["libzip"] = by_listing(tools.listing, "libzip", path)
    row["reader"] = by_listing(tools.listing, "reader", path)
    accepted, entries = row["reader"]
    if not accepted:
        accepted_by_other = row["python"][0] and isinstance(row["python"][1], list) and row["python"][1]
        entries = row["python"][1] if accepted_by_other else []
    files = [e[0] for e in entries if not e[1]]
    program = files[0].replace("/", "\\") if files else "none.exe"
    with tempfile.TemporaryDirectory(prefix="zip-corpus-") as scratch:
        row["pack"] = pack(tools, path, program, Path(scratch))
    row["has_file"] = bool(files)
    return row


def compare(reader: list, other: tuple) -> str:
    ok, seen = other
    if not ok:
        return "refuses"
    if same_names(reader, seen):
        return "same"
    return "names" if [e[1:] for e in reader] == [e[1:] for e in seen] else "content"


def classify(row: dict) -> tuple[str, str]:
    """agree: the reader shows what Python and libzip show, or all refuse; names: the same files and
    content, but a reference names some otherwise (Python 3.11 ignores Unicode Path fields); refuse:
    the reader refuses what a reference reads; differ: the reader accepts, and a reference refuses it
    or reads other files or content."""
    reader_ok, reader = row["reader"]
    python_ok, python = row["python"]
    libzip_ok, libzip = row["libzip"]
    if not reader_ok:
        if not python_ok and not libzip_ok:
            return "agree", ""
        return "refuse", f"the reader: {reader}; python {'reads it' if python_ok else 'refuses: ' + python}; " \
                         f"libzip {'reads it' if libzip_ok else 'refuses: ' + libzip}"
    views = {"python": compare(reader, row["python"]), "libzip": compare(reader, row["libzip"])}
    if set(views.values()) == {"same"}:
        return "agree", ""
    detail = ", ".join(f"{name} {view}" + (f" ({row[name][1]})" if view == "refuses" else "")
                       for name, view in views.items() if view != "same")
    if "same" in views.values() and set(views.values()) <= {"same", "names"}:
        return "names", detail
    return "differ", detail


def compare_packager(row: dict) -> tuple[str, str]:
    reader_ok, reader = row["reader"]
    pack_ok, errors, names = row["pack"]
    if reader_ok and not row["has_file"]:
        # No file to name as the program: pack refuses for that alone.
        only_program = all("is not a file in" in e for e in errors)
        return ("agree", "") if only_program or pack_ok else ("differ", "; ".join(errors))
    if reader_ok and pack_ok:
        ours = [e[0] for e in reader]
        return ("agree", "") if ours == names else ("differ", f"names {names} vs {ours}")
    if not reader_ok and not pack_ok:
        return "agree", ""
    if reader_ok and not pack_ok:
        return "stricter", "; ".join(errors)
    return "differ", "the packager accepts what the reader refuses"


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("corpus", type=Path)
    parser.add_argument("--build", type=Path, default=Path("build/native"))
    parser.add_argument("--key", type=Path, default=Path("build/dev-key/tarnwick-dev.pem"))
    parser.add_argument("--pub", type=Path, default=Path("build/dev-key/tarnwick-dev.pub.pem"))
    parser.add_argument("--jobs", type=int, default=2)
    args = parser.parse_args()
    args.listing = args.build / "tools/zip-corpus/zip-listing"
    args.pack = args.build / "tools/pack/tarnwick-pack"
    lines = [line for line in (args.corpus / "MANIFEST").read_text().splitlines()
             if line and not line.startswith("#")]
    with ThreadPoolExecutor(args.jobs) as pool:
        rows = list(pool.map(lambda line: check(args, args.corpus, line), lines))

    totals: dict[str, int] = {}
    pack_totals: dict[str, int] = {}
    for row in rows:
        verdict, why = classify(row)
        totals[verdict] = totals.get(verdict, 0) + 1
        if verdict != "agree":
            print(f"reader {verdict}: {row['file']} (publisher: {row['expected']}): {why}")
        pack_verdict, pack_why = compare_packager(row)
        pack_totals[pack_verdict] = pack_totals.get(pack_verdict, 0) + 1
        if pack_verdict != "agree":
            print(f"packager {pack_verdict}: {row['file']}: {pack_why}")
    print(f"{len(rows)} archives; reader vs Python and libzip: {totals}; packager vs reader: {pack_totals}")
    return 1 if totals.get("differ") or pack_totals.get("differ") else 0


if __name__ == "__main__":
    sys.exit(main())
