// What an open archive holds in memory, natively: the directory and the tree of archives at the
// reader's limits, and the limits themselves. glibc's heap statistics measure it (the figures are an
// upper bound for Windows, where names are UTF-16 rather than UTF-32); not under the sanitizers, whose
// allocator keeps its own books.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdio>

#include "package/zip/zip_tree.h"
#include "tests/package/zip/limit_archives.h"
#include "tests/package/zip/memory_source.h"

namespace {

struct Held {
    bool accepted = false;
    size_t bytes = 0; // heap held by the directory and the tree once both are built
};

// Heap in use: small blocks, and the large ones glibc maps on their own.
size_t HeapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

Held Open(const std::string& zip) {
    const size_t before = HeapInUse();
    const MemorySource source(zip);
    ZipDirectoryResult directory = ReadZipDirectory(source);
    std::optional<ZipTree> tree;
    if (directory) {
        tree = ZipTree::Build(*directory);
        DropStoredNames(*directory); // as the storage does
    }
    const size_t after = HeapInUse();
    return Held{tree.has_value(), after - before};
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
    const double boundMb = 60.0; // well under the 100 MB the directory may take
    for (const LimitArchive& archive : ArchivesAtTheLimits()) {
        const Held held = Open(archive.Build());
        EXPECT_TRUE(held.accepted) << archive.what;
        const double mb = held.bytes / 1e6;
        std::printf("[ figures  ] %s: %zu entries, %.1f MB, %.0f bytes per entry\n", archive.what,
                    archive.count, mb, static_cast<double>(held.bytes) / archive.count);
        EXPECT_LT(mb, boundMb) << archive.what;
    }
}

TEST(ZipLimits, RefusesArchivesPastTheLimits) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "counting only, and slow under the sanitizers: the native build runs it";
#endif
    for (const LimitArchive& archive : ArchivesPastTheLimits()) {
        EXPECT_FALSE(Open(archive.Build()).accepted) << archive.what;
    }
}

} // namespace
