#include "package/zip/zip_directory.h"

#include <algorithm>
#include <numeric>

#include "package/zip/zip_byte_reader.h"
#include "package/zip/zip_format.h"

namespace {

constexpr size_t kEndSize = 22;
constexpr size_t kZip64EndSize = 56;
constexpr size_t kZip64LocatorSize = 20;
constexpr size_t kCentralSize = 46;
constexpr size_t kLocalSize = 30;
constexpr size_t kMaxCommentSize = 0xFFFF;
constexpr size_t kCentralPieceSize = 64 * 1024;
constexpr size_t kLocalPieceSize = 4 * 1024;
constexpr uint16_t kFlagEncrypted = 1u << 0;

// Where the central directory lies, and where it must end: at the record that follows it.
struct CentralExtent {
    uint64_t offset = 0;
    uint64_t size = 0;
    uint64_t count = 0;
    uint64_t limit = 0;
};

bool RangeFits(uint64_t offset, uint64_t size, uint64_t limit) {
    return size <= limit && offset <= limit - size;
}

// Each step of the reader ends in nothing (read on) or the fault that refuses the archive.
using Fault = std::optional<ZipFault>;

// The end record: the last signature in the file that has a whole record after it, as other readers
// take it. Its comment must fit inside the file; one that runs past the end refuses the archive rather
// than sending the search back to an earlier record, which could hide in that comment and name files
// that other readers never show.
Fault FindEndRecord(const ZipByteSource& source, std::vector<uint8_t>& tail, uint64_t& endOffset) {
    const uint64_t fileSize = source.Size();
    if (fileSize < kEndSize) {
        return ZipFault::kNoEndRecord;
    }
    const size_t tailSize = static_cast<size_t>(std::min<uint64_t>(fileSize, kEndSize + kMaxCommentSize));
    tail.resize(tailSize);
    if (!source.ReadAt(fileSize - tailSize, tail.data(), tailSize)) {
        return ZipFault::kReadFault;
    }
    for (size_t pos = tailSize - kEndSize + 1; pos-- > 0;) {
        ZipByteReader record(tail.data() + pos, kEndSize);
        uint32_t signature = 0;
        uint16_t commentSize = 0;
        record.Le(signature);
        if (signature != kEndSignature) {
            continue;
        }
        record.Skip(16);
        record.Le(commentSize);
        if (pos + kEndSize + commentSize > tailSize) {
            return ZipFault::kCommentPastEnd;
        }
        tail.erase(tail.begin(), tail.begin() + static_cast<std::ptrdiff_t>(pos));
        tail.resize(kEndSize);
        endOffset = fileSize - tailSize + pos;
        return std::nullopt;
    }
    return ZipFault::kNoEndRecord;
}

// The ZIP64 end record named by the locator just before the end record.
Fault ReadZip64End(const ZipByteSource& source, uint64_t locatorOffset, CentralExtent& extent) {
    uint8_t locatorBytes[kZip64LocatorSize];
    if (!source.ReadAt(locatorOffset, locatorBytes, sizeof locatorBytes)) {
        return ZipFault::kReadFault;
    }
    ZipByteReader locator(locatorBytes, sizeof locatorBytes);
    uint32_t signature = 0;
    uint32_t endDisk = 0;
    uint64_t endOffset = 0;
    uint32_t diskCount = 0;
    locator.Le(signature);
    locator.Le(endDisk);
    locator.Le(endOffset);
    locator.Le(diskCount);
    if (endDisk != 0 || diskCount > 1) {
        return ZipFault::kSeveralDisks;
    }
    if (!RangeFits(endOffset, kZip64EndSize, locatorOffset)) {
        return ZipFault::kZip64EndDamaged;
    }
    uint8_t endBytes[kZip64EndSize];
    if (!source.ReadAt(endOffset, endBytes, sizeof endBytes)) {
        return ZipFault::kReadFault;
    }
    ZipByteReader end(endBytes, sizeof endBytes);
    uint64_t recordSize = 0;
    uint32_t disk = 0;
    uint32_t centralDisk = 0;
    end.Le(signature);
    end.Le(recordSize);
    end.Skip(4); // versions
    end.Le(disk);
    end.Le(centralDisk);
    end.Skip(8); // entries on this disk
    end.Le(extent.count);
    end.Le(extent.size);
    end.Le(extent.offset);
    // The record, its extensible data included, must end where the locator begins.
    const uint64_t recordEnd = endOffset + 12;
    if (signature != kZip64EndSignature || recordSize < kZip64EndSize - 12 ||
        recordSize != locatorOffset - recordEnd) {
        return ZipFault::kZip64EndDamaged;
    }
    if (disk != 0 || centralDisk != 0) {
        return ZipFault::kSeveralDisks;
    }
    extent.limit = endOffset;
    return std::nullopt;
}

Fault FindCentralDirectory(const ZipByteSource& source, CentralExtent& extent) {
    std::vector<uint8_t> endBytes;
    uint64_t endOffset = 0;
    if (const Fault fault = FindEndRecord(source, endBytes, endOffset)) {
        return fault;
    }
    ZipByteReader end(endBytes.data(), endBytes.size());
    uint16_t disk = 0;
    uint16_t centralDisk = 0;
    uint16_t count = 0;
    uint32_t size = 0;
    uint32_t offset = 0;
    end.Skip(4);
    end.Le(disk);
    end.Le(centralDisk);
    end.Skip(2); // entries on this disk
    end.Le(count);
    end.Le(size);
    end.Le(offset);

    uint8_t locatorBytes[4] = {};
    uint32_t locatorSignature = 0;
    if (endOffset >= kZip64LocatorSize &&
        source.ReadAt(endOffset - kZip64LocatorSize, locatorBytes, sizeof locatorBytes) &&
        ZipByteReader(locatorBytes, sizeof locatorBytes).Le(locatorSignature) &&
        locatorSignature == kZip64LocatorSignature) {
        if (const Fault fault = ReadZip64End(source, endOffset - kZip64LocatorSize, extent)) {
            return fault;
        }
    } else if (disk == 0 && centralDisk == 0) {
        extent = CentralExtent{offset, size, count, endOffset};
    } else {
        return ZipFault::kSeveralDisks;
    }
    // The directory fills exactly the region the end record declares: nothing hides between its last
    // entry and the end records, where other readers would look for a directory of their own.
    if (extent.size > extent.limit || extent.offset != extent.limit - extent.size) {
        return ZipFault::kDirectoryMisplaced;
    }
    if (extent.count > extent.size / kCentralSize) {
        return ZipFault::kCountMismatch;
    }
    if (extent.count > kMaxZipEntries) {
        return ZipFault::kTooManyEntries;
    }
    if (extent.size > kMaxCentralDirectoryBytes) {
        return ZipFault::kDirectoryTooLarge;
    }
    return std::nullopt;
}

// Reads ranges of the archive below a limit through one buffer of at least pieceSize bytes, so that
// many short records lying close together (the central directory; the local headers of small files,
// visited in file order) cost one read per piece rather than one per record.
class ReadWindow {
  public:
    ReadWindow(const ZipByteSource& source, uint64_t limit, size_t pieceSize)
        : source_(source), limit_(limit), pieceSize_(pieceSize) {}

    // False when the range passes the limit or, telling ReadFailed, the source fails the read.
    bool At(uint64_t offset, size_t count, const uint8_t*& out) {
        readFailed_ = false;
        if (!RangeFits(offset, count, limit_)) {
            return false;
        }
        if (offset < start_ || offset - start_ > buffer_.size() ||
            count > buffer_.size() - (offset - start_)) {
            const uint64_t want = std::max(count, pieceSize_);
            buffer_.resize(static_cast<size_t>(std::min(want, limit_ - offset)));
            start_ = offset;
            if (!source_.ReadAt(offset, buffer_.data(), buffer_.size())) {
                buffer_.clear();
                readFailed_ = true;
                return false;
            }
        }
        out = buffer_.data() + (offset - start_);
        return true;
    }

    // The fault of the last At that returned false, outside when the range passed the limit.
    ZipFault FaultOr(ZipFault outside) const { return readFailed_ ? ZipFault::kReadFault : outside; }

  private:
    const ZipByteSource& source_;
    const uint64_t limit_;
    const size_t pieceSize_;
    uint64_t start_ = 0;
    std::vector<uint8_t> buffer_;
    bool readFailed_ = false;
};

// The extended timestamp of a central header whose flags announce a time the central copy lacks: the
// local header's copy supplies it.
struct PendingTimes {
    size_t entry = 0;
    ZipUnixTimes unix;
};

ZipFileTimes ToFileTimes(const ZipUnixTimes& unix) {
    ZipFileTimes times;
    times.mtime = UnixSecondsToFileTime(*unix.mtime);
    times.atime = UnixSecondsToFileTime(unix.atime.value_or(*unix.mtime));
    times.ctime = UnixSecondsToFileTime(unix.ctime.value_or(*unix.mtime));
    return times;
}

// NTFS times first, then the extended timestamp. True when the times are settled; false when a time
// whose flag is set is missing and the local header's copy is wanted (unix then holds the central copy).
bool CentralTimes(const uint8_t* extra, size_t extraSize, std::optional<ZipFileTimes>& times,
                  ZipUnixTimes& unix) {
    times = ReadNtfsTimes(extra, extraSize);
    if (times) {
        return true;
    }
    std::optional<ZipUnixTimes> central = ReadExtendedTimestamp(extra, extraSize);
    if (!central || !central->mtime) {
        return true;
    }
    const bool atimeMissing = (central->flags & kUnixAtimeFlag) != 0 && !central->atime;
    const bool ctimeMissing = (central->flags & kUnixCtimeFlag) != 0 && !central->ctime;
    if (atimeMissing || ctimeMissing) {
        unix = *central;
        return false;
    }
    times = ToFileTimes(*central);
    return true;
}

Fault ReadCentralHeader(ReadWindow& window, uint64_t& next, uint64_t dataEnd, ZipEntry& entry,
                        std::optional<ZipUnixTimes>& pending, std::optional<std::string>& unicodeName) {
    const uint8_t* fixed = nullptr;
    if (!window.At(next, kCentralSize, fixed)) {
        return window.FaultOr(ZipFault::kCentralPastDirectory);
    }
    ZipByteReader header(fixed, kCentralSize);
    uint32_t signature = 0;
    uint16_t flags = 0;
    uint32_t compressedSize = 0;
    uint32_t uncompressedSize = 0;
    uint16_t nameSize = 0;
    uint16_t extraSize = 0;
    uint16_t commentSize = 0;
    uint16_t diskStart = 0;
    uint32_t localHeaderOffset = 0;
    header.Le(signature);
    header.Skip(4); // versions
    header.Le(flags);
    header.Le(entry.method);
    header.Le(entry.dosTime);
    header.Le(entry.dosDate);
    header.Le(entry.crc32);
    header.Le(compressedSize);
    header.Le(uncompressedSize);
    header.Le(nameSize);
    header.Le(extraSize);
    header.Le(commentSize);
    header.Le(diskStart);
    header.Skip(6); // internal and external attributes
    header.Le(localHeaderOffset);
    next += kCentralSize;

    // Name, extra block and comment in one piece, so that neither pointer outlives a window refill.
    const size_t variableSize = size_t{nameSize} + extraSize + commentSize;
    const uint8_t* variable = nullptr;
    if (signature != kCentralSignature) {
        return ZipFault::kCentralSignature;
    }
    if (!window.At(next, variableSize, variable)) {
        return window.FaultOr(ZipFault::kCentralPastDirectory);
    }
    next += variableSize;
    entry.name.assign(reinterpret_cast<const char*>(variable), nameSize);
    const uint8_t* const extra = variable + nameSize;

    ZipWideFields wide{uncompressedSize, compressedSize, localHeaderOffset, diskStart};
    if (!ExtraFieldsFit(extra, extraSize)) {
        return ZipFault::kExtraFieldsDamaged;
    }
    if (!ExpandZip64Fields(extra, extraSize, wide)) {
        return ZipFault::kZip64FieldMissing;
    }
    if (wide.diskStart != 0) {
        return ZipFault::kSeveralDisks;
    }
    entry.uncompressedSize = wide.uncompressedSize;
    entry.compressedSize = wide.compressedSize;
    entry.localHeaderOffset = wide.localHeaderOffset;
    entry.utf8Name = (flags & kFlagUtf8) != 0;
    entry.encrypted = (flags & kFlagEncrypted) != 0;
    unicodeName = ReadUnicodePath(extra, extraSize, entry.name);
    if (!RangeFits(entry.localHeaderOffset, kLocalSize, dataEnd) ||
        !RangeFits(entry.localHeaderOffset + kLocalSize, entry.compressedSize, dataEnd)) {
        return ZipFault::kDataPastDirectory;
    }
    ZipUnixTimes unix;
    if (!CentralTimes(extra, extraSize, entry.times, unix)) {
        pending = unix;
    }
    return std::nullopt;
}

// Reads the entry's local header: sets its data offset (refused when the data would pass dataEnd) and,
// when wanted, completes its extended timestamp from the local copy.
Fault ReadLocalHeader(ReadWindow& window, ZipEntry& entry, uint64_t dataEnd, ZipUnixTimes* pending) {
    const uint8_t* fixed = nullptr;
    if (!window.At(entry.localHeaderOffset, kLocalSize, fixed)) {
        return window.FaultOr(ZipFault::kDataPastDirectory);
    }
    ZipByteReader header(fixed, kLocalSize);
    uint32_t signature = 0;
    uint16_t nameSize = 0;
    uint16_t extraSize = 0;
    header.Le(signature);
    header.Skip(22);
    header.Le(nameSize);
    header.Le(extraSize);
    entry.dataOffset = entry.localHeaderOffset + kLocalSize + nameSize + extraSize;
    if (signature != kLocalSignature) {
        return ZipFault::kLocalSignature;
    }
    if (!RangeFits(entry.dataOffset, entry.compressedSize, dataEnd)) {
        return ZipFault::kDataPastDirectory;
    }
    // The local header names the same file: a reader that goes by local headers sees no other file.
    const uint8_t* name = nullptr;
    if (nameSize != entry.name.size()) {
        return ZipFault::kLocalNameDiffers;
    }
    if (!window.At(entry.localHeaderOffset + kLocalSize, nameSize, name)) {
        return window.FaultOr(ZipFault::kDataPastDirectory);
    }
    if (entry.name.compare(0, nameSize, reinterpret_cast<const char*>(name), nameSize) != 0) {
        return ZipFault::kLocalNameDiffers;
    }
    if (pending != nullptr) {
        const uint8_t* extra = nullptr;
        if (window.At(entry.dataOffset - extraSize, extraSize, extra)) {
            if (std::optional<ZipUnixTimes> local = ReadExtendedTimestamp(extra, extraSize)) {
                pending->atime = pending->atime ? pending->atime : local->atime;
                pending->ctime = pending->ctime ? pending->ctime : local->ctime;
            }
        }
        entry.times = ToFileTimes(*pending);
    }
    return std::nullopt;
}

// Visits the local headers in file order (one window serves runs of small files) and checks that no
// entry's data range reaches into the next one's: each byte of the archive belongs to one entry at most.
// Entries at one offset are visited in directory order, so the later one is the one refused.
std::optional<ZipRefusal> ReadLocalHeaders(const ZipByteSource& source, ZipDirectory& directory,
                                           std::vector<PendingTimes>& pending) {
    std::vector<size_t> order(directory.entries.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return directory.entries[a].localHeaderOffset < directory.entries[b].localHeaderOffset;
    });
    std::sort(pending.begin(), pending.end(),
              [](const PendingTimes& a, const PendingTimes& b) { return a.entry < b.entry; });
    // Small pieces: a local header and its name rarely pass 4 KiB, and a large file's data lies between
    // one header and the next.
    ReadWindow window(source, directory.dataEnd, kLocalPieceSize);
    uint64_t previousEnd = 0;
    for (const size_t index : order) {
        ZipEntry& entry = directory.entries[index];
        if (entry.localHeaderOffset < previousEnd) {
            return ZipRefusal{ZipFault::kOverlap, index + 1};
        }
        const auto wanted = std::lower_bound(pending.begin(), pending.end(), index,
                                             [](const PendingTimes& p, size_t i) { return p.entry < i; });
        ZipUnixTimes* const times =
            wanted != pending.end() && wanted->entry == index ? &wanted->unix : nullptr;
        if (const Fault fault = ReadLocalHeader(window, entry, directory.dataEnd, times)) {
            return ZipRefusal{*fault, index + 1};
        }
        previousEnd = entry.dataOffset + entry.compressedSize;
    }
    return std::nullopt;
}

} // namespace

ZipDirectoryResult ReadZipDirectory(const ZipByteSource& source) {
    CentralExtent extent;
    if (const Fault fault = FindCentralDirectory(source, extent)) {
        return ZipRefusal{*fault};
    }
    ZipDirectory directory;
    directory.dataEnd = extent.offset;
    directory.entries.reserve(static_cast<size_t>(extent.count));
    std::vector<PendingTimes> pending;
    // Names from Unicode Path fields, taken once the local headers were compared with the stored names.
    std::vector<std::pair<size_t, std::string>> unicodeNames;
    ReadWindow window(source, extent.offset + extent.size, kCentralPieceSize);
    uint64_t next = extent.offset;
    for (uint64_t i = 0; i < extent.count; ++i) {
        ZipEntry entry;
        std::optional<ZipUnixTimes> times;
        std::optional<std::string> unicodeName;
        if (const Fault fault =
                ReadCentralHeader(window, next, directory.dataEnd, entry, times, unicodeName)) {
            return ZipRefusal{*fault, i + 1};
        }
        if (times) {
            pending.push_back(PendingTimes{directory.entries.size(), *times});
        }
        if (unicodeName) {
            unicodeNames.emplace_back(directory.entries.size(), std::move(*unicodeName));
        }
        directory.entries.push_back(std::move(entry));
    }
    // The declared count must account for every byte of the directory: an entry the count leaves out
    // would be a file that other readers unpack and this one would not.
    if (next != extent.offset + extent.size) {
        return ZipRefusal{ZipFault::kCountMismatch};
    }
    if (const std::optional<ZipRefusal> refusal = ReadLocalHeaders(source, directory, pending)) {
        return *refusal;
    }
    for (auto& [index, name] : unicodeNames) {
        directory.entries[index].name = std::move(name);
        directory.entries[index].utf8Name = true;
    }
    return directory;
}
