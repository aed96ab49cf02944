#pragma once
// The extra fields this reader understands (APPNOTE 4.5): ZIP64 extended information (0x0001),
// NTFS times (0x000A), the Info-ZIP extended timestamp (0x5455) and Unicode Path (0x7075). A malformed
// extra block is read up to the first field that does not fit, so one bad field cannot move a read
// outside the block.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// FILETIME values: 100 ns ticks since 1601-01-01 UTC.
struct ZipFileTimes {
    uint64_t mtime = 0;
    uint64_t atime = 0;
    uint64_t ctime = 0;
};

// The header fields that ZIP64 widens, as the header holds them (all-ones means "in the extra field").
struct ZipWideFields {
    uint64_t uncompressedSize = 0;
    uint64_t compressedSize = 0;
    uint64_t localHeaderOffset = 0;
    uint32_t diskStart = 0;
};

// Whether every field's declared size fits inside the block and a tail too short for a field header
// holds only zero padding. Readers that find a field running past its block refuse the archive; this
// one does too, for the central directory's blocks.
bool ExtraFieldsFit(const uint8_t* extra, size_t size);

// Replaces each all-ones field by its value from the ZIP64 field, which stores only those fields, in
// this order. False when a field is all-ones but the extra block does not carry it.
bool ExpandZip64Fields(const uint8_t* extra, size_t size, ZipWideFields& fields);

// mtime, atime and ctime from the NTFS field's attribute tag 1.
std::optional<ZipFileTimes> ReadNtfsTimes(const uint8_t* extra, size_t size);

// The extended timestamp: flag bits 0, 1, 2 announce mtime, atime, ctime (Unix seconds, signed). The
// central directory's copy keeps the local flags but usually only mtime, so a flagged time may be absent.
struct ZipUnixTimes {
    uint8_t flags = 0;
    std::optional<int32_t> mtime;
    std::optional<int32_t> atime;
    std::optional<int32_t> ctime;
};
std::optional<ZipUnixTimes> ReadExtendedTimestamp(const uint8_t* extra, size_t size);

uint64_t UnixSecondsToFileTime(int32_t seconds);

// The Info-ZIP Unicode Path field, as WinRAR, WinZip and 7-Zip write it beside a name stored in a code
// page: version 1, the CRC-32 of the header's stored name, then the name in UTF-8. That UTF-8 name when
// the version is 1 and the CRC-32 matches stored; otherwise nothing and the stored name stands (a field
// whose CRC-32 differs belongs to a name that a tool has changed since).
std::optional<std::string> ReadUnicodePath(const uint8_t* extra, size_t size, std::string_view stored);
