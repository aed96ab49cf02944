#pragma once
// The central directory of a ZIP archive (APPNOTE 4.3), with ZIP64 sizes and offsets, read through a
// ZipByteSource. Every length and offset in the archive is treated as hostile: an archive whose end
// record, ZIP64 records or central directory are missing, truncated or point outside the file is
// refused as a whole, and so is one whose entries claim data beyond the start of the central directory.
// Single-disk archives only.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "package/zip/zip_byte_source.h"
#include "package/zip/zip_extra_fields.h"

struct ZipEntry {
    std::string name;  // the stored bytes; decoding is the caller's (UTF-8 when utf8Name, else OEM)
    bool utf8Name = false;
    bool encrypted = false;
    uint16_t method = 0;
    uint32_t crc32 = 0;
    uint64_t compressedSize = 0;
    uint64_t uncompressedSize = 0;
    uint64_t localHeaderOffset = 0;
    uint16_t dosTime = 0;
    uint16_t dosDate = 0;
    // From the NTFS field, else from the extended timestamp (missing atime/ctime taken from the local
    // header's copy, else equal to mtime); absent when neither field gives an mtime.
    std::optional<ZipFileTimes> times;
};

struct ZipDirectory {
    std::vector<ZipEntry> entries;  // central directory order
    uint64_t dataEnd = 0;           // start of the central directory; all entry data lies below it
};

std::optional<ZipDirectory> ReadZipDirectory(const ZipByteSource& source);

// Offset of the entry's data, after its local header; nullopt when the local header is malformed or
// the data would reach past dataEnd.
std::optional<uint64_t> LocateEntryData(const ZipByteSource& source, const ZipDirectory& directory,
                                        const ZipEntry& entry);
