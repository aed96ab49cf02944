#pragma once
// The headers and end records of a ZIP archive (APPNOTE 4.3) as this writer fills them. ZIP64 forms
// (APPNOTE 4.5.3, 4.3.14, 4.3.15) appear only where a value does not fit its 16- or 32-bit field:
// an ordinary archive holds none.
//
// What every entry says, as libzip writes it (the tests' reference): made by Unix, version 6.3; needed
// version 2.0 (4.5 with ZIP64 forms); no data descriptor; files 0100644. Where it differs, for readers:
// the UTF-8 flag (bit 11) on every name, ASCII ones too, so no reader falls back to a code page; the
// time also as an extra field (zip_entry_times.h); folders 040755 and the DOS folder attribute, not
// libzip's world-writable 040777.
#include <cstdint>
#include <ctime>
#include <string>

constexpr uint16_t kZipStored = 0;
constexpr uint16_t kZipDeflated = 8;

// What the local and central headers of one entry say.
struct ZipHeaderFields {
    std::string name; // '/'-separated; a folder's ends in '/'
    time_t modified = 0;
    uint16_t method = kZipStored;
    uint32_t crc32 = 0;
    uint64_t compressedSize = 0;
    uint64_t uncompressedSize = 0;
    uint64_t localHeaderOffset = 0;
};

// The local header and its name and extra fields. Its length depends only on the name, the time and
// whether uncompressedSize fits 32 bits (the sizes then go into a ZIP64 field), so the header written
// before the data, with the listed size, can be overwritten in place once the CRC-32 and the
// compressed size are known.
std::string LocalHeader(const ZipHeaderFields& fields);

std::string CentralHeader(const ZipHeaderFields& fields);

// The end of central directory record, after the ZIP64 end record and its locator when the count
// passes 65,534 or the directory's size or offset does not fit 32 bits; a field that fits keeps its
// value beside the ZIP64 copy.
std::string EndRecords(uint64_t entryCount, uint64_t directoryOffset, uint64_t directorySize);
