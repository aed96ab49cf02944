#pragma once
// The central directory of a ZIP archive (APPNOTE 4.3), with ZIP64 sizes and offsets, read through a
// ZipByteSource. Every length and offset in the archive is treated as hostile. The archive is refused
// as a whole when its end record, ZIP64 records or central directory are missing, truncated or point
// outside the file; when the directory does not fill exactly the region the (ZIP64) end record declares
// (its entries end at offset + size, their number is the declared count, only the end records follow)
// or the last end record's comment runs past the end of the file; when an entry's local header is
// malformed or names another file than its central header; when an entry's data range (its local
// header through the end of its compressed data) reaches into another entry's range or into the
// central directory; or when the directory passes the limits below. Single-disk archives only.
//
// Limits: the directory (every entry) and the tree (zip_tree.h: a node per path component and its
// decoded name) stay in memory for as long as the archive is open. Measured at the limits below (under
// Wine by zip_storage_tests, ZipAllocation, with UTF-16 names; natively by zip_reader_tests, ZipMemory,
// with UTF-32 names): 100,000 entries with short names hold 27 MB (30 MB natively), 100,000 entries each
// in a folder of its own 40 MB (47 MB), 10 MiB of directory in 1000-byte names 23 MB (43 MB). That is
// about 270-400 bytes per entry plus 2 bytes per byte of name on Windows, well under 100 MB:
// - kMaxZipEntries entries (the ZIP64 count may claim far more);
// - kMaxCentralDirectoryBytes bytes of central directory, names, extra fields and comments included:
//   room for 100,000 entries with names of about 35 bytes and Info-ZIP's time and owner fields, or
//   50,000 with names of about 140 bytes;
// - kMaxZipTreeNodes nodes in the tree (checked by ZipTree::Build): paths may imply folders that have
//   no entry of their own, at most one per entry on average.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "package/zip/zip_byte_source.h"
#include "package/zip/zip_extra_fields.h"

constexpr uint64_t kMaxZipEntries = 100000;
constexpr uint64_t kMaxCentralDirectoryBytes = 10u << 20;
constexpr uint64_t kMaxZipTreeNodes = 2 * kMaxZipEntries;

struct ZipEntry {
    // The stored bytes, or the UTF-8 name of a Unicode Path field that matches them (utf8Name is then
    // set); decoding is the caller's (UTF-8 when utf8Name, else OEM).
    std::string name;
    bool utf8Name = false;
    bool encrypted = false;
    uint16_t method = 0;
    uint32_t crc32 = 0;
    uint64_t compressedSize = 0;
    uint64_t uncompressedSize = 0;
    uint64_t localHeaderOffset = 0;
    uint64_t dataOffset = 0; // after the local header; dataOffset + compressedSize <= ZipDirectory::dataEnd
    uint16_t dosTime = 0;
    uint16_t dosDate = 0;
    // From the NTFS field, else from the extended timestamp (missing atime/ctime taken from the local
    // header's copy, else equal to mtime); absent when neither field gives an mtime.
    std::optional<ZipFileTimes> times;
};

struct ZipDirectory {
    std::vector<ZipEntry> entries; // central directory order
    uint64_t dataEnd = 0;          // start of the central directory; all entry data lies below it
};

std::optional<ZipDirectory> ReadZipDirectory(const ZipByteSource& source);
