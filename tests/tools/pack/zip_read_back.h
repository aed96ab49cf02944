#pragma once
// A written archive as three independent readers take it: the launcher's own (ReadZipInput, and
// ReadZipDirectory with ZipEntryReader for the content), Python's zipfile (zip_read_back.py) and
// libzip with its stricter consistency checks. Each gives every entry in directory order.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/pack/zip_archive_writer.h"

struct ReadBackEntry {
    std::string name; // the stored bytes
    uint64_t size = 0;
    uint64_t compressedSize = 0;
    uint16_t method = 0;
    uint32_t crc32 = 0;
    int64_t modified = 0; // Unix seconds, as this reader takes the entry's time
    std::string sha256;   // of the content read back, in hex
};

// The header fields only Python's zipfile shows.
struct PythonEntry {
    ReadBackEntry read;
    uint16_t flags = 0;
    int madeBySystem = 0;
    int madeByVersion = 0;
    int versionNeeded = 0;
    uint32_t externalAttributes = 0;
    std::string extraIds; // of the central header's extra fields, in hex, ',' between
};

struct LauncherReadBack {
    std::vector<std::string> problems; // ReadZipInput's
    std::vector<ReadBackEntry> entries;
    std::vector<bool> utf8Marked;
};

// One Python run over all the archives; throws std::runtime_error with its output when it fails.
std::vector<std::vector<PythonEntry>> ReadWithPython(const std::vector<std::filesystem::path>& archives);
// Throws std::runtime_error naming what libzip refused.
std::vector<ReadBackEntry> ReadWithLibzip(const std::filesystem::path& archive);
LauncherReadBack ReadWithLauncher(const std::filesystem::path& archive);

// Whether the archive ends with a ZIP64 end record and its locator before the end record.
bool HasZip64EndRecords(const std::filesystem::path& archive);

// Hex SHA-256 through OpenSSL: the expectation the readers' digests are held to. The source is read
// from where it stands to its end.
std::string Sha256Hex(const std::string& bytes);
std::string Sha256Hex(ZipContentSource& source);
