#pragma once
// Archives at and just past the ZIP reader's limits (package/zip/zip_directory.h), shared by the native
// memory test and the one under Wine.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

struct LimitArchive {
    const char* what;
    size_t count;                            // entries
    std::function<std::string(size_t)> name; // of entry i
    // The archive: empty stored entries, with a ZIP64 end record when the count needs one.
    std::string Build() const;
};

// Each at one limit, to be accepted: the most entries with short names, the most tree nodes, the
// largest central directory with long names.
std::vector<LimitArchive> ArchivesAtTheLimits();
// Each one step past one limit, to be refused.
std::vector<LimitArchive> ArchivesPastTheLimits();
