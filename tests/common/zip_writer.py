"""The tests' ZIP writer in Python: archives written field by field, so that they can say what the data
does not hold (a wrong size or CRC-32, two entries over one local header, directories a ZIP writer
never writes). The C++ tests have theirs in tests/package/zip/zip_writer.h.

build_zip writes a whole archive from a list of entries; local_header, central_header and end_record
are the records themselves, for layouts that place them by hand."""
import struct
import zlib

UTF8_NAME = 0x800  # general purpose flag 11: the name is UTF-8
DOS_DATE = 0x21    # 1980-01-01


def local_header(name: bytes, method: int, crc: int, packed: int, size: int, flags: int = 0,
                 extra: bytes = b"") -> bytes:
    return struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, flags, method, 0, DOS_DATE, crc, packed, size, len(name),
                       len(extra)) + name + extra


def central_header(name: bytes, method: int, crc: int, packed: int, size: int, offset: int, flags: int = 0,
                   extra: bytes = b"") -> bytes:
    return struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, flags, method, 0, DOS_DATE, crc, packed, size,
                       len(name), len(extra), 0, 0, 0, 0, offset) + name + extra


def end_record(count: int, size: int, offset: int, comment_size: int = 0) -> bytes:
    return struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, count, count, size, offset, comment_size)


def unicode_path_extra(name: str, stored: bytes) -> bytes:
    """The Info-ZIP Unicode Path field (0x7075): version 1, the CRC-32 of the stored name, the UTF-8
    name."""
    body = struct.pack("<BI", 1, zlib.crc32(stored)) + name.encode()
    return struct.pack("<HH", 0x7075, len(body)) + body


def deflated(data: bytes) -> bytes:
    packer = zlib.compressobj(9, zlib.DEFLATED, -15)
    return packer.compress(data) + packer.flush()


def build_zip(entries: list[dict], flags: int = 0) -> bytes:
    """Local headers with their data, the central directory, the end record; every entry with the
    given flags. Each entry: name (text, or bytes as stored), data (the bytes stored), and optionally
    method (8 = deflate), size (declared uncompressed), crc (the data's own for a stored entry, 0
    otherwise), extra (the same field in both headers), and at (the index of an earlier entry whose
    local header and data it points at instead of its own)."""
    body = b""
    offsets = []
    central = b""
    for entry in entries:
        name = entry["name"] if isinstance(entry["name"], bytes) else entry["name"].encode()
        data = entry["data"]
        method = entry.get("method", 0)
        size = entry.get("size", len(data))
        crc = entry.get("crc", zlib.crc32(data) if method == 0 else 0)
        extra = entry.get("extra", b"")
        if "at" in entry:
            offset = offsets[entry["at"]]
        else:
            offset = len(body)
            body += local_header(name, method, crc, len(data), size, flags, extra) + data
        offsets.append(offset)
        central += central_header(name, method, crc, len(data), size, offset, flags, extra)
    return body + central + end_record(len(entries), len(central), len(body))
