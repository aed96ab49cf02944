# Lists each archive named on the command line as Python's zipfile reads it: a line "archive COUNT",
# then one line per entry, tab-separated: the name's UTF-8 bytes in hex, sizes, method, CRC-32, the
# DOS time as Unix seconds (read as local time), the SHA-256 of the content read back (which checks
# the CRC-32), the flags, made-by system and version, version needed, external attributes and the ids
# of the central extra fields. Any failure ends the run with Python's own message and status 1.
import hashlib
import struct
import sys
import time
import zipfile


def extra_ids(extra):
    ids = []
    while len(extra) >= 4:
        ident, size = struct.unpack('<HH', extra[:4])
        ids.append('%x' % ident)
        extra = extra[4 + size:]
    return ','.join(ids)


for path in sys.argv[1:]:
    with zipfile.ZipFile(path) as archive:
        entries = archive.infolist()
        print('archive', len(entries))
        for info in entries:
            digest = hashlib.sha256()
            with archive.open(info) as content:
                for piece in iter(lambda: content.read(1 << 20), b''):
                    digest.update(piece)
            seconds = int(time.mktime(info.date_time + (0, 0, -1)))
            print('\t'.join([info.filename.encode('utf-8').hex(), str(info.file_size), str(info.compress_size),
                             str(info.compress_type), '%x' % info.CRC, str(seconds), digest.hexdigest(),
                             '%x' % info.flag_bits, str(info.create_system), str(info.create_version),
                             str(info.extract_version), '%x' % info.external_attr, extra_ids(info.extra)]))
