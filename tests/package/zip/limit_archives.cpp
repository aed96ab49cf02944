/*
 * Describes each extreme archive by a count and a naming function, so its bytes exist only once
 * Build runs. The counts are computed from the reader's limits and follow them when they change.
 */
#include "tests/package/zip/limit_archives.h"

#include "package/zip/zip_directory.h"
#include "tests/package/zip/zip_writer.h"

namespace {

constexpr size_t kCentralHeaderSize = 46;

// Pads to seven digits, so 42 with prefix "f" gives "f0000042" and names stay equally long below
// ten million.
std::string Numbered(const char* prefix, size_t i) {
    const std::string text = std::to_string(i);
    return prefix + std::string(text.size() < 7 ? 7 - text.size() : 0, '0') + text;
}

// Names of exactly `length` bytes, distinct per entry.
std::function<std::string(size_t)> LongNames(size_t length) {
    // The 8 is the prefix letter plus seven digits; a smaller length would wrap around.
    return [length](size_t i) { return Numbered("n", i) + std::string(length - 8, 'x'); };
}

} // namespace

std::string LimitArchive::Build() const {
    std::vector<TestZipEntry> entries;
    entries.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        entries.emplace_back(name(i));
    }
    TestZipLayout layout;
    layout.zip64End = count > 0xFFFF;
    return BuildTestZip(entries, layout);
}

std::vector<LimitArchive> ArchivesAtTheLimits() {
    const size_t longName = 1000;
    // The root takes one node and each entry two, folder and file. Central headers take 46 + 1000
    // bytes each, rounded down to stay within the limit.
    return {
        {"most entries, short names", kMaxZipEntries, [](size_t i) { return Numbered("f", i); }},
        {"most nodes: each entry in a folder of its own", (kMaxZipTreeNodes - 1) / 2,
         [](size_t i) { return Numbered("d", i) + "/f"; }},
        {"largest directory, long names", kMaxCentralDirectoryBytes / (kCentralHeaderSize + longName),
         LongNames(longName)},
    };
}

std::vector<LimitArchive> ArchivesPastTheLimits() {
    const size_t longName = 60000;
    // Adding one after rounding down passes the limit; each "a/b/c/f" path adds four nodes.
    return {
        {"one entry too many", kMaxZipEntries + 1, [](size_t i) { return Numbered("f", i); }},
        {"a directory too large", kMaxCentralDirectoryBytes / (kCentralHeaderSize + longName) + 1,
         LongNames(longName)},
        {"too many folders", kMaxZipTreeNodes / 4 + 1, [](size_t i) { return Numbered("a", i) + "/b/c/f"; }},
    };
}
