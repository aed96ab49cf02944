#!/usr/bin/env python3
"""Writes archives whose directory layout other readers see differently from an exact reading, and one
with a Unicode Path field as WinRAR and 7-Zip write it: write_layout_fixtures.py OUTDIR

Every archive is written field by field (stored entries only), so that it can hold what a ZIP writer
never would. The refused ones are named refused-*.zip; each comment below says what Python's zipfile
makes of it, which is why a reader must refuse it rather than unpack something else.
"""
import pathlib
import sys
import zlib

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "common"))
from zip_writer import build_zip, central_header, end_record, local_header, unicode_path_extra  # noqa: E402


def local(name: bytes, data: bytes) -> bytes:
    return local_header(name, 0, zlib.crc32(data), len(data), len(data)) + data


def central(name: bytes, data: bytes, offset: int) -> bytes:
    return central_header(name, 0, zlib.crc32(data), len(data), len(data), offset)


class Archive:
    """Local entries first, then whatever directories and end records the layout wants."""

    def __init__(self, start: int = 0):
        self.start = start
        self.body = b""
        self.offsets = {}

    def add(self, name: str, data: bytes):
        self.offsets[name] = self.start + len(self.body)
        self.body += local(name.encode(), data)

    def directory(self, files: dict[str, bytes], shift: int = 0) -> bytes:
        return b"".join(central(n.encode(), d, self.offsets[n] + shift) for n, d in files.items())


FILES = {"a.txt": b"first file\n", "b.txt": b"second file\n", "c.txt": b"third file\n"}


def count_short() -> bytes:
    """The end record counts 2 entries while the directory holds 3: zipfile lists all three."""
    zip_ = Archive()
    for name, data in FILES.items():
        zip_.add(name, data)
    directory = zip_.directory(FILES)
    return zip_.body + directory + end_record(2, len(directory), len(zip_.body), 0)


def directory_slack() -> bytes:
    """The declared directory size holds 16 bytes after the last entry."""
    zip_ = Archive()
    for name, data in FILES.items():
        zip_.add(name, data)
    directory = zip_.directory(FILES) + b"\0" * 16
    return zip_.body + directory + end_record(3, len(directory), len(zip_.body), 0)


def stray_bytes() -> bytes:
    """16 bytes between the directory and the end record."""
    zip_ = Archive()
    for name, data in FILES.items():
        zip_.add(name, data)
    directory = zip_.directory(FILES)
    return zip_.body + directory + b"\0" * 16 + end_record(3, len(directory), len(zip_.body), 0)


def hidden_directory() -> bytes:
    """A second directory in the gap after the declared one. zipfile looks for the directory right
    before the end record and takes the distance as data prepended to the archive, so it lists b.txt
    where the declared directory names a.txt."""
    data = FILES["a.txt"] * 8  # room before b.txt's local header for the shift below
    zip_ = Archive()
    zip_.add("a.txt", data)
    zip_.add("b.txt", data)
    declared = zip_.directory({"a.txt": data})
    hidden_size = len(central(b"b.txt", data, 0))
    hidden = zip_.directory({"b.txt": data}, shift=-hidden_size)
    return zip_.body + declared + hidden + end_record(1, len(declared), len(zip_.body), 0)


def comment_overrun() -> bytes:
    """A whole archive (a.txt) whose comment holds a second one (b.txt) ending in an end record whose
    comment runs past the end of the file. zipfile takes that last end record and lists b.txt; the
    first end record's comment ends exactly at the end of the file."""
    outer = Archive()
    outer.add("a.txt", FILES["a.txt"])
    outer_directory = outer.directory({"a.txt": FILES["a.txt"]})
    head = outer.body + outer_directory
    inner_start = len(head) + 22
    inner = Archive(inner_start)
    inner.add("b.txt", FILES["b.txt"])
    inner_directory = inner.directory({"b.txt": FILES["b.txt"]})
    comment = inner.body + inner_directory + end_record(1, len(inner_directory), inner_start + len(inner.body), 100)
    return head + end_record(1, len(outer_directory), len(outer.body), len(comment)) + comment


def unicode_names() -> bytes:
    """As WinRAR and 7-Zip write names outside the OEM code page: the stored name has '?' for each such
    character, no UTF-8 flag, and a Unicode Path field holds the real name. A field whose CRC-32 does
    not match its stored name is ignored (the stored name stands)."""
    entries = [
        ("\u7a0b\u5e8f/", b"??/", b""),
        ("\u7a0b\u5e8f/\u0413\u043e\u0442\u043e\u0432\u043e.txt", b"??/??????.txt", b"ready\n"),
        ("stale.txt", b"kept.txt", b"stored name\n"),
    ]
    return build_zip([{"name": stored, "data": data,
                       "extra": unicode_path_extra(name, stored if name != "stale.txt" else b"old.txt")}
                      for name, stored, data in entries])


def main():
    out = pathlib.Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    for name, make in [("refused-count-short", count_short), ("refused-directory-slack", directory_slack),
                       ("refused-stray-bytes", stray_bytes), ("refused-hidden-directory", hidden_directory),
                       ("refused-comment-overrun", comment_overrun), ("unicode-path", unicode_names)]:
        (out / f"{name}.zip").write_bytes(make())


if __name__ == "__main__":
    main()
