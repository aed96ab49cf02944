// What an open archive holds in memory, natively: the directory and the tree of archives at the
// reader's limits, and the limits themselves. glibc's heap statistics measure it (the figures are an
// upper bound for Windows, where names are UTF-16 rather than UTF-32); not under the sanitizers, whose
// allocator keeps its own books.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdio>
#include <functional>

#include "package/zip/zip_tree.h"
#include "tests/zip/memory_source.h"
#include "tests/zip/zip_writer.h"

namespace {

constexpr size_t kCentralHeaderSize = 46;

struct Held {
    bool accepted = false;
    size_t bytes = 0;  // heap held by the directory and the tree once both are built
};

// Heap in use: small blocks, and the large ones glibc maps on their own.
size_t HeapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

Held Open(const std::string& zip) {
    const size_t before = HeapInUse();
    const MemorySource source(zip);
    std::optional<ZipDirectory> directory = ReadZipDirectory(source);
    std::optional<ZipTree> tree;
    if (directory) {
        tree = ZipTree::Build(*directory);
        DropStoredNames(*directory);  // as the storage does
    }
    const size_t after = HeapInUse();
    return Held{tree.has_value(), after - before};
}

// count entries named by name(i), with a ZIP64 end record when the count needs one.
std::string ArchiveOf(size_t count, const std::function<std::string(size_t)>& name) {
    std::vector<TestZipEntry> entries;
    entries.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        entries.emplace_back(name(i));
    }
    TestZipLayout layout;
    layout.zip64End = count > 0xFFFF;
    return BuildTestZip(entries, layout);
}

std::string Numbered(const char* prefix, size_t i, size_t width) {
    std::string text = std::to_string(i);
    return prefix + std::string(width - text.size(), '0') + text;
}

class ZipMemory : public testing::Test {
protected:
    void SetUp() override {
#if defined(__SANITIZE_ADDRESS__)
        GTEST_SKIP() << "heap statistics are the sanitizer's";
#endif
    }
};

TEST_F(ZipMemory, StaysBoundedAtTheLimits) {
    const double boundMb = 60.0;  // well under the 100 MB the directory may take
    struct Case {
        const char* what;
        size_t count;
        std::function<std::string(size_t)> name;
    };
    const size_t longName = 1000;
    const size_t longCount = kMaxCentralDirectoryBytes / (kCentralHeaderSize + longName);
    const Case cases[] = {
        {"most entries, short names", kMaxZipEntries, [](size_t i) { return Numbered("f", i, 7); }},
        {"most nodes: each entry in a folder of its own", (kMaxZipTreeNodes - 1) / 2,
         [](size_t i) { return Numbered("d", i, 7) + "/f"; }},
        {"largest directory, long names", longCount,
         [&](size_t i) { return Numbered("n", i, 8) + std::string(longName - 9, 'x'); }},
    };
    for (const Case& c : cases) {
        const Held held = Open(ArchiveOf(c.count, c.name));
        EXPECT_TRUE(held.accepted) << c.what;
        const double mb = held.bytes / 1e6;
        std::printf("[ figures  ] %s: %zu entries, %.1f MB, %.0f bytes per entry\n", c.what, c.count, mb,
                    static_cast<double>(held.bytes) / c.count);
        EXPECT_LT(mb, boundMb) << c.what;
    }
}

TEST(ZipLimits, RefusesArchivesPastTheLimits) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "counting only, and slow under the sanitizers: the native build runs it";
#endif
    struct Case {
        const char* what;
        size_t count;
        std::function<std::string(size_t)> name;
    };
    const size_t longName = 60000;
    const Case cases[] = {
        {"one entry too many", kMaxZipEntries + 1, [](size_t i) { return Numbered("f", i, 7); }},
        {"a directory too large", kMaxCentralDirectoryBytes / (kCentralHeaderSize + longName) + 1,
         [&](size_t i) { return Numbered("n", i, 8) + std::string(longName - 9, 'x'); }},
        {"too many folders", kMaxZipTreeNodes / 4 + 1,
         [](size_t i) { return Numbered("a", i, 7) + "/b/c/f"; }},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(Open(ArchiveOf(c.count, c.name)).accepted) << c.what;
    }
}

}  // namespace
