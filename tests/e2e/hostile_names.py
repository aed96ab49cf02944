"""The one table of hostile names (tests/data/hostile_names.tsv), as the C++ reader
(tests/common/hostile_names.h) reads it: each row's text as bytes and the verdicts of its layers. The
table's own header says what each column means."""
import re
from dataclasses import dataclass
from pathlib import Path

HEADER = "text\tname\tpath\tunpack\tpack\treason"
_ESCAPE = re.compile(r"\\(\\|x[0-9A-Fa-f]{2}|u[0-9A-Fa-f]{4}|U[0-9A-Fa-f]{8}|\{[0-9]+\})")


@dataclass(frozen=True)
class HostileName:
    line: int
    written: str
    text: bytes             # UTF-8, or not UTF-8 at all
    name_safe: bool
    path: str               # "ok", "as" or "refused"
    normalized: bytes       # unless refused: the path the launcher takes, parts joined with '\'
    unpacks: bool           # the launcher unpacks it as the entry of an archive
    packs: bool
    pack_words: str
    reason: str

    def where(self) -> str:
        return f"hostile_names.tsv:{self.line} {self.written}"

    def as_text(self) -> str | None:
        """The text as a string, or None when it is not UTF-8."""
        try:
            return self.text.decode("utf-8")
        except UnicodeDecodeError:
            return None


def decode(written: str) -> bytes:
    """The bytes a field stands for; ValueError for an escape the table does not know."""
    out = b""
    last = b""
    i = 0
    while i < len(written):
        if written[i] != "\\":
            last = written[i].encode("utf-8")
            out += last
            i += 1
            continue
        match = _ESCAPE.match(written, i)
        if not match:
            raise ValueError(f"unknown escape in {written!r}")
        body = match.group(1)
        i = match.end()
        if body == "\\":
            last = b"\\"
        elif body[0] == "x":
            last = bytes([int(body[1:], 16)])
        elif body[0] in "uU":
            code = int(body[1:], 16)
            if code > 0x10FFFF or 0xD800 <= code <= 0xDFFF:
                raise ValueError(f"not a Unicode scalar value in {written!r}")
            last = chr(code).encode("utf-8")
        else:
            count = int(body[1:-1])
            if not last or count == 0:
                raise ValueError(f"\\{{N}} needs a character before it and a count in {written!r}")
            out += last * (count - 1)
            last = b""
            continue
        out += last
    return out


def _row(number: int, fields: list[str]) -> HostileName:
    written, name, path, unpack, pack, reason = fields
    if any(field.endswith(" ") for field in fields):
        raise ValueError("a field ends in a space: write it as \\x20")
    text = decode(written)
    if name not in ("ok", "refused"):
        raise ValueError("name is neither ok nor refused")
    if path == "ok":
        verdict, normalized = "ok", text.replace(b"/", b"\\")
    elif path.startswith("as ") and len(path) > 3:
        verdict, normalized = "as", decode(path[3:])
    elif path == "refused":
        verdict, normalized = "refused", b""
    else:
        raise ValueError("path is none of ok, as NORMALISED, refused")
    if unpack not in ("ok", "refused"):
        raise ValueError("unpack is neither ok nor refused")
    reason_text = decode(reason).decode("utf-8")
    if pack == "ok":
        packs, words = True, ""
    elif pack == "refused":
        packs, words = False, reason_text
    elif pack.startswith("refused: "):
        packs, words = False, decode(pack[9:]).decode("utf-8")
    else:
        raise ValueError("pack is none of ok, refused, refused: WORDS")
    if verdict == "refused" and (name == "ok" or unpack == "ok"):
        raise ValueError("a path the rule refuses is neither a safe name nor unpacked")
    return HostileName(number, written, text, name == "ok", verdict, normalized, unpack == "ok", packs, words,
                       reason_text)


def read(table: Path) -> list[HostileName]:
    """Every row; ValueError naming the line for a malformed table."""
    rows = []
    header_seen = False
    for number, line in enumerate(table.read_text(encoding="utf-8").split("\n"), start=1):
        if not line or line.startswith("#"):
            continue
        try:
            if not header_seen:
                if line != HEADER:
                    raise ValueError(f"expected the column names {HEADER!r}")
                header_seen = True
                continue
            fields = line.split("\t")
            if len(fields) != 6:
                raise ValueError(f"expected 6 tab-separated fields, found {len(fields)}")
            rows.append(_row(number, fields))
        except ValueError as error:
            raise ValueError(f"{table}:{number}: {error}") from None
    if not rows:
        raise ValueError(f"{table}: no rows")
    return rows
