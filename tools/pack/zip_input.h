#pragma once
// A .zip input read with the launcher's own ZIP reader (package/zip/), so the packager sees the names
// the launcher will write and refuses, before anything is written, every archive the launcher's
// storage would refuse: a directory it does not read exactly (see zip_directory.h), names
// (entry_names.h), the tree's limit, methods other than stored and deflate, encryption, and data that
// does not read back whole with its declared sizes and CRC-32.
#include <string>
#include <vector>

#include "package/file_io.h"
#include "tools/pack/archive.h"

struct ZipInput {
    std::vector<ArchiveEntry> entries; // in directory order; empty when the directory is refused
    std::vector<std::string> problems; // one line each, naming the entry and the reason
};

// Reads and checks the archive of size bytes in the open file zip (its position is not used), named
// shownName in the problems.
ZipInput ReadZipInput(FileHandle zip, uint64_t size, const std::string& shownName);

// The same for the file at zipPath.
ZipInput ReadZipInput(const std::string& zipPath);
