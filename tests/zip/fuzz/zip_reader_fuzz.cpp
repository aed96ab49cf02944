// Fuzzes the portable ZIP reader as the storage uses it: the directory (end records, ZIP64, extra
// fields, local headers, limits), the tree over its names, and the checked inflating entry reader. The
// input is the archive; what an accepted archive yields must keep the reader's promises:
//  - entry data ranges lie below the central directory and do not overlap;
//  - every presented name is one safe component, unique among its siblings without regard to case;
//  - an entry read to its end delivered exactly its declared size with its declared CRC-32.
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "package/safe_name.h"
#include "package/zip/zip_entry_reader.h"
#include "package/zip/zip_names.h"
#include "package/zip/zip_tree.h"
#include "tests/zip/memory_source.h"

namespace {

constexpr size_t kOutputBudget = 1u << 20;  // per input, so that a deflate bomb costs no more than this
constexpr uint64_t kLocalHeaderSize = 30;

void Require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

void CheckDirectory(const ZipDirectory& directory, uint64_t archiveSize) {
    Require(directory.entries.size() <= kMaxZipEntries && directory.dataEnd <= archiveSize);
    std::vector<std::pair<uint64_t, uint64_t>> ranges;
    for (const ZipEntry& entry : directory.entries) {
        Require(entry.dataOffset >= entry.localHeaderOffset + kLocalHeaderSize);
        Require(entry.compressedSize <= directory.dataEnd && entry.dataOffset <= directory.dataEnd - entry.compressedSize);
        ranges.emplace_back(entry.localHeaderOffset, entry.dataOffset + entry.compressedSize);
    }
    std::sort(ranges.begin(), ranges.end());
    for (size_t i = 1; i < ranges.size(); ++i) {
        Require(ranges[i - 1].second <= ranges[i].first);
    }
}

void CheckTree(const ZipTree& tree) {
    Require(tree.NodeCount() <= kMaxZipTreeNodes);
    for (size_t index = 0; index < tree.NodeCount(); ++index) {
        const ZipNode& node = tree.Node(index);
        Require(node.isFolder || node.children.empty());
        std::vector<std::wstring> folded;
        for (const size_t child : node.children) {
            const ZipNode& element = tree.Node(child);
            Require(IsSafeName(element.name) && element.parent == index);
            Require(tree.FindChild(index, element.name) == child);
            folded.push_back(FoldZipNameCase(element.name));
        }
        std::sort(folded.begin(), folded.end());
        Require(std::adjacent_find(folded.begin(), folded.end()) == folded.end());
    }
}

// Reads the entry in pieces of `piece` bytes until it ends, fails or the budget is spent.
void ReadEntry(const ZipByteSource& source, const ZipEntry& entry, size_t piece, size_t& budget) {
    if (CheckZipEntrySupport(entry) != ZipEntrySupport::kSupported) {
        return;
    }
    ZipEntryReader reader(source, entry);
    Require(reader.Start());
    std::vector<uint8_t> buffer(piece);
    uint64_t total = 0;
    uLong crc = crc32(0, Z_NULL, 0);
    while (budget > 0) {
        size_t produced = 0;
        const size_t want = std::min(piece, budget);
        if (reader.Read(buffer.data(), want, produced) != ZipReadStatus::kOk) {
            Require(produced == 0);
            return;
        }
        Require(produced <= want);
        crc = crc32(crc, buffer.data(), static_cast<uInt>(produced));
        total += produced;
        budget -= produced;
        if (produced < want) {
            // The end: all of it, and as declared.
            Require(reader.Remaining() == 0 && total == entry.uncompressedSize && crc == entry.crc32);
            return;
        }
        if (reader.Remaining() == 0) {
            Require(total == entry.uncompressedSize && crc == entry.crc32);
            return;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const MemorySource source(std::string_view(reinterpret_cast<const char*>(data), size));
    const std::optional<ZipDirectory> directory = ReadZipDirectory(source);
    if (!directory) {
        return 0;
    }
    CheckDirectory(*directory, size);
    const std::optional<ZipTree> tree = ZipTree::Build(*directory);
    if (!tree) {
        return 0;
    }
    CheckTree(*tree);
    DeclaredFileBytes(*directory, *tree);
    // The last byte of the input picks the read size, from one byte to 64 KiB.
    const size_t piece = size == 0 ? 1 : 1 + (static_cast<size_t>(data[size - 1]) * 257) % 65536;
    size_t budget = kOutputBudget;
    for (size_t index = 0; index < tree->NodeCount(); ++index) {
        const ZipNode& node = tree->Node(index);
        if (!node.isFolder && node.entry) {
            ReadEntry(source, directory->entries[*node.entry], piece, budget);
        }
    }
    return 0;
}
