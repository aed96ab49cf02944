#pragma once
// The central directory of a ZIP archive (APPNOTE 4.3), with ZIP64 sizes and offsets, read through a
// ZipByteSource. Every length and offset in the archive is treated as hostile. The archive is refused
// as a whole, with the one reason found first (ZipFault below): the directory must fill exactly the
// region the (ZIP64) end record declares, each entry's local header must name the file its central
// header names, and no entry's data range (its local header through the end of its compressed data)
// may reach into another entry's range or into the central directory. Single-disk archives only.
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
#include <utility>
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

// Why an archive is refused. The first group is the archive's as a whole, the second one entry's.
enum class ZipFault {
    kReadFault,          // the source failed a read
    kNoEndRecord,        // no end record signature with a whole record after it
    kCommentPastEnd,     // the last end record's comment runs past the end of the file
    kSeveralDisks,       // an end record, the ZIP64 locator or an entry names another disk
    kZip64EndDamaged,    // the ZIP64 locator points outside, or its end record is missing or mis-sized
    kDirectoryMisplaced, // the directory does not end exactly where the (ZIP64) end record begins
    kCountMismatch,      // the declared entry count does not account for exactly the directory's bytes
    kTooManyEntries,     // more than kMaxZipEntries
    kDirectoryTooLarge,  // more than kMaxCentralDirectoryBytes
    // One entry's:
    kCentralPastDirectory, // its central record runs past the directory
    kCentralSignature,     // its central record does not begin with the central signature
    kExtraFieldsDamaged,   // a field of its central extra block runs past the block
    kZip64FieldMissing,    // a size or offset is all-ones but its ZIP64 field does not carry it
    kDataPastDirectory,    // its local header or data reaches into the central directory
    kLocalSignature,       // no local header signature where its central record points
    kLocalNameDiffers,     // its local header names another file
    kOverlap,              // its local header lies inside an earlier entry's data range
};

struct ZipRefusal {
    ZipFault fault = ZipFault::kReadFault;
    // The entry's place in the central directory counting from 1, as a user counts; 0 for a fault of
    // the archive as a whole.
    uint64_t entry = 0;
    bool operator==(const ZipRefusal&) const = default;
};

// The directory, or the reason the archive is refused; read as an optional directory.
class ZipDirectoryResult {
  public:
    ZipDirectoryResult(ZipDirectory directory) : directory_(std::move(directory)) {}
    ZipDirectoryResult(ZipRefusal refusal) : refusal_(refusal) {}

    explicit operator bool() const { return directory_.has_value(); }
    ZipDirectory& operator*() { return *directory_; }
    const ZipDirectory& operator*() const { return *directory_; }
    ZipDirectory* operator->() { return &*directory_; }
    const ZipDirectory* operator->() const { return &*directory_; }
    // Meaningful only when there is no directory.
    const ZipRefusal& Refusal() const { return refusal_; }

  private:
    std::optional<ZipDirectory> directory_;
    ZipRefusal refusal_;
};

ZipDirectoryResult ReadZipDirectory(const ZipByteSource& source);
