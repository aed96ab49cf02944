#pragma once
// What the archive in a proven payload unpacks to, read from the data file itself before any copy of
// the archive is written, so that a root without room for it is refused before anything is begun.
// The counter keystream starts at any block, so the payload is decrypted just where the ZIP
// directory reader (package/zip/zip_directory.h) asks, through a small window: the end records, the
// central directory and each entry's local header, not the entries' data. The archive is read with
// the same reader and tree rules as when it is unpacked (package/zip/zip_tree.h).
#include <cstdint>
#include <optional>

#include <windows.h>

#include "crypto/aes_drbg.h"
#include "package/data_file.h"

struct PayloadContents {
    uint64_t fileBytes = 0; // the declared sizes of every file the tree presents, summed
    uint64_t entries = 0;   // files and folders the tree presents, implied folders included
};

// dataFile is the data file whose payload the verify pass proved, shared for reading only since, so
// the bytes are the proven ones; generator stands at the payload's first block (it is copied, not
// moved). The file's position is left anywhere. nullopt when the reader or the tree refuses the
// archive, or a read fails.
std::optional<PayloadContents> ReadPayloadContents(HANDLE dataFile, const PackageHeader& header,
                                                   const AES_DRBG& generator);
