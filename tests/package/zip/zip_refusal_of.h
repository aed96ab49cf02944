#pragma once
// The directory reader's verdict on archive bytes, for tests: nothing when it reads them, else why not;
// gtest prints a refusal in the packager's words.
#include <optional>
#include <ostream>
#include <string>

#include "package/zip/zip_directory.h"
#include "package/zip/zip_refusal_text.h"
#include "tests/package/zip/memory_source.h"

// Archive bytes and the reason the directory reader gives for refusing them.
struct RefusedArchive {
    const char* what;
    std::string bytes;
    ZipRefusal refusal;
};

inline std::optional<ZipRefusal> RefusalOf(const std::string& bytes) {
    const MemorySource source(bytes);
    const ZipDirectoryResult directory = ReadZipDirectory(source);
    return directory ? std::nullopt : std::optional<ZipRefusal>(directory.Refusal());
}

inline void PrintTo(const ZipRefusal& refusal, std::ostream* out) {
    *out << DescribeZipRefusal(refusal);
}
