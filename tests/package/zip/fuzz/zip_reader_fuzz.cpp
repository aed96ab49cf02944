// Fuzzes the portable ZIP reader as the storage uses it: the directory (end records, ZIP64, extra
// fields, local headers, limits), the tree over its names, and the checked inflating entry reader, two
// ways chosen by the first input byte:
//  - raw (even byte, as every archive begins with 'P'): the input is the archive. What an accepted
//    archive yields must keep the reader's promises: entry data ranges lie below the central directory
//    and do not overlap; every presented name is one safe component, unique among its siblings without
//    regard to case; an entry read to its end delivered exactly its declared size and CRC-32.
//  - built (odd byte): the rest describes entries (names, content, method, ZIP64 forms, times) that the
//    tests' ZIP writer turns into an archive. The directory must accept it and read back what was
//    written, and, when the tree accepts the names, every file must read back exactly.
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
#include "tests/package/zip/memory_source.h"
#include "tests/package/zip/zip_writer.h"

namespace {

constexpr size_t kOutputBudget = 1u << 20; // per input, so that a deflate bomb costs no more than this
constexpr uint64_t kLocalHeaderSize = 30;

void Require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// A refusal names an entry (counted from 1, within the limit) exactly when its fault is one entry's; a
// disk fault may be the archive's or an entry's, and a read fault never comes from memory.
void CheckRefusal(const ZipRefusal& refusal) {
    Require(refusal.fault != ZipFault::kReadFault);
    if (refusal.fault >= ZipFault::kCentralPastDirectory) {
        Require(refusal.entry >= 1 && refusal.entry <= kMaxZipEntries);
    } else if (refusal.fault != ZipFault::kSeveralDisks) {
        Require(refusal.entry == 0);
    } else {
        Require(refusal.entry <= kMaxZipEntries);
    }
}

void CheckDirectory(const ZipDirectory& directory, uint64_t archiveSize) {
    Require(directory.entries.size() <= kMaxZipEntries && directory.dataEnd <= archiveSize);
    std::vector<std::pair<uint64_t, uint64_t>> ranges;
    for (const ZipEntry& entry : directory.entries) {
        Require(entry.dataOffset >= entry.localHeaderOffset + kLocalHeaderSize);
        Require(entry.compressedSize <= directory.dataEnd &&
                entry.dataOffset <= directory.dataEnd - entry.compressedSize);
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

// Reads the input front to back; zeros once it is used up.
class Cursor {
  public:
    Cursor(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    std::string Bytes(size_t count) {
        std::string out;
        while (count-- > 0 && pos_ < size_) {
            out.push_back(static_cast<char>(data_[pos_++]));
        }
        return out;
    }

  private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

std::vector<TestZipEntry> DescribedEntries(Cursor& input) {
    std::vector<TestZipEntry> entries;
    for (size_t count = input.Byte() % 6; count > 0; --count) {
        const uint8_t options = input.Byte();
        std::string name = input.Bytes(1 + input.Byte() % 12);
        // Content: a stretch of input repeated, so that deflate gets long matches and sizes pass 64 KiB.
        const std::string stretch = input.Bytes(input.Byte() % 64);
        const size_t repeats = (options & 0x80) != 0 ? 1 + input.Byte() * 2 : 1;
        std::string content;
        for (size_t i = 0; i < repeats && !stretch.empty(); ++i) {
            content += stretch;
        }
        TestZipEntry entry(std::move(name), std::move(content), (options & 1) != 0);
        entry.zip64 = (options & 2) != 0;
        entry.flags = (options & 4) != 0 ? 1u << 11 : 0;
        if ((options & 8) != 0) {
            entry.centralExtra = UnixTimesExtra(7, {static_cast<int32_t>(input.Byte()) << 20});
            entry.localExtra = UnixTimesExtra(7, {1, 2, 3});
        }
        if ((options & 16) != 0) {
            entry.centralExtra += NtfsTimesExtra(input.Byte(), 2, 3);
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

void FuzzBuilt(const uint8_t* data, size_t size) {
    Cursor input(data, size);
    const uint8_t layoutOptions = input.Byte();
    TestZipLayout layout;
    layout.zip64End = (layoutOptions & 1) != 0;
    layout.comment = input.Bytes(layoutOptions >> 5);
    const std::vector<TestZipEntry> entries = DescribedEntries(input);
    const std::string archive = BuildTestZip(entries, layout);

    const MemorySource source(archive);
    const ZipDirectoryResult directory = ReadZipDirectory(source);
    Require(directory && directory->entries.size() == entries.size());
    CheckDirectory(*directory, archive.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        const ZipEntry& entry = directory->entries[i];
        Require(entry.name == entries[i].name && entry.uncompressedSize == entries[i].data.size());
        Require(archive.compare(entry.dataOffset - entry.name.size() - entries[i].localExtra.size() -
                                    (entries[i].zip64 ? 20 : 0),
                                entry.name.size(), entry.name) == 0);
    }
    const std::optional<ZipTree> tree = ZipTree::Build(*directory);
    if (!tree) {
        return;
    }
    CheckTree(*tree);
    for (size_t index = 0; index < tree->NodeCount(); ++index) {
        const ZipNode& node = tree->Node(index);
        if (node.isFolder || !node.entry) {
            continue;
        }
        const ZipEntry& entry = directory->entries[*node.entry];
        ZipEntryReader reader(source, entry);
        Require(reader.Start());
        std::string content(entry.uncompressedSize + 1, '\0');
        size_t produced = 0;
        Require(reader.Read(reinterpret_cast<uint8_t*>(content.data()), content.size(), produced) ==
                ZipReadStatus::kOk);
        content.resize(produced);
        Require(content == entries[*node.entry].data);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0 && (data[0] & 1) != 0) {
        FuzzBuilt(data + 1, size - 1);
        return 0;
    }
    const MemorySource source(std::string_view(reinterpret_cast<const char*>(data), size));
    const ZipDirectoryResult directory = ReadZipDirectory(source);
    if (!directory) {
        CheckRefusal(directory.Refusal());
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
