#include "package/zip/zip_directory.h"

#include <algorithm>

#include "package/zip/zip_byte_reader.h"

namespace {

constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kZip64EndSignature = 0x06064b50;
constexpr uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr uint32_t kLocalSignature = 0x04034b50;
constexpr size_t kEndSize = 22;
constexpr size_t kZip64EndSize = 56;
constexpr size_t kZip64LocatorSize = 20;
constexpr size_t kCentralSize = 46;
constexpr size_t kLocalSize = 30;
constexpr size_t kMaxCommentSize = 0xFFFF;
constexpr uint16_t kFlagEncrypted = 1u << 0;
constexpr uint16_t kFlagUtf8 = 1u << 11;
constexpr uint8_t kUnixAtimeFlag = 1u << 1;
constexpr uint8_t kUnixCtimeFlag = 1u << 2;

// Where the central directory lies, and the limit it must end below (the record that follows it).
struct CentralExtent {
    uint64_t offset = 0;
    uint64_t size = 0;
    uint64_t count = 0;
    uint64_t limit = 0;
};

bool RangeFits(uint64_t offset, uint64_t size, uint64_t limit) { return size <= limit && offset <= limit - size; }

// The end record, searched backwards over the largest possible comment. A record whose comment ends
// exactly at the end of the file wins; otherwise the last one whose comment fits.
std::optional<uint64_t> FindEndRecord(const ZipByteSource& source, std::vector<uint8_t>& tail) {
    const uint64_t fileSize = source.Size();
    if (fileSize < kEndSize) {
        return std::nullopt;
    }
    const size_t tailSize = static_cast<size_t>(std::min<uint64_t>(fileSize, kEndSize + kMaxCommentSize));
    tail.resize(tailSize);
    if (!source.ReadAt(fileSize - tailSize, tail.data(), tailSize)) {
        return std::nullopt;
    }
    std::optional<size_t> fitting;
    for (size_t pos = tailSize - kEndSize + 1; pos-- > 0;) {
        ZipByteReader record(tail.data() + pos, kEndSize);
        uint32_t signature = 0;
        uint16_t commentSize = 0;
        record.Le(signature);
        if (signature != kEndSignature || !record.Skip(16) || !record.Le(commentSize)) {
            continue;
        }
        if (pos + kEndSize + commentSize == tailSize) {
            fitting = pos;
            break;
        }
        if (!fitting && pos + kEndSize + commentSize < tailSize) {
            fitting = pos;
        }
    }
    if (!fitting) {
        return std::nullopt;
    }
    tail.erase(tail.begin(), tail.begin() + static_cast<std::ptrdiff_t>(*fitting));
    tail.resize(kEndSize);
    return fileSize - tailSize + *fitting;
}

// The ZIP64 end record named by the locator just before the end record.
std::optional<CentralExtent> ReadZip64End(const ZipByteSource& source, uint64_t locatorOffset) {
    uint8_t locatorBytes[kZip64LocatorSize];
    if (!source.ReadAt(locatorOffset, locatorBytes, sizeof locatorBytes)) {
        return std::nullopt;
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
    if (endDisk != 0 || diskCount > 1 || !RangeFits(endOffset, kZip64EndSize, locatorOffset)) {
        return std::nullopt;
    }
    uint8_t endBytes[kZip64EndSize];
    if (!source.ReadAt(endOffset, endBytes, sizeof endBytes)) {
        return std::nullopt;
    }
    ZipByteReader end(endBytes, sizeof endBytes);
    uint32_t disk = 0;
    uint32_t centralDisk = 0;
    CentralExtent extent;
    end.Le(signature);
    end.Skip(12);  // record size, versions
    end.Le(disk);
    end.Le(centralDisk);
    end.Skip(8);  // entries on this disk
    end.Le(extent.count);
    end.Le(extent.size);
    end.Le(extent.offset);
    if (signature != kZip64EndSignature || disk != 0 || centralDisk != 0) {
        return std::nullopt;
    }
    extent.limit = endOffset;
    return extent;
}

std::optional<CentralExtent> FindCentralDirectory(const ZipByteSource& source) {
    std::vector<uint8_t> endBytes;
    const std::optional<uint64_t> endOffset = FindEndRecord(source, endBytes);
    if (!endOffset) {
        return std::nullopt;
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
    end.Skip(2);  // entries on this disk
    end.Le(count);
    end.Le(size);
    end.Le(offset);

    std::optional<CentralExtent> extent;
    uint8_t locatorBytes[4] = {};
    uint32_t locatorSignature = 0;
    if (*endOffset >= kZip64LocatorSize &&
        source.ReadAt(*endOffset - kZip64LocatorSize, locatorBytes, sizeof locatorBytes) &&
        ZipByteReader(locatorBytes, sizeof locatorBytes).Le(locatorSignature) &&
        locatorSignature == kZip64LocatorSignature) {
        extent = ReadZip64End(source, *endOffset - kZip64LocatorSize);
    } else if (disk == 0 && centralDisk == 0) {
        extent = CentralExtent{offset, size, count, *endOffset};
    }
    if (!extent || !RangeFits(extent->offset, extent->size, extent->limit) ||
        extent->count > extent->size / kCentralSize) {
        return std::nullopt;
    }
    return extent;
}

// Sequential reads through the central directory in 64 KiB pieces, never past its end.
class CentralWindow {
public:
    CentralWindow(const ZipByteSource& source, const CentralExtent& extent)
        : source_(source), end_(extent.offset + extent.size), next_(extent.offset) {}

    bool Next(size_t count, const uint8_t*& out) {
        if (!RangeFits(next_, count, end_)) {
            return false;
        }
        if (next_ < start_ || next_ + count > start_ + buffer_.size()) {
            const uint64_t want = std::max<uint64_t>(count, kPieceSize);
            buffer_.resize(static_cast<size_t>(std::min(want, end_ - next_)));
            if (!source_.ReadAt(next_, buffer_.data(), buffer_.size())) {
                return false;
            }
            start_ = next_;
        }
        out = buffer_.data() + (next_ - start_);
        next_ += count;
        return true;
    }

private:
    static constexpr uint64_t kPieceSize = 64 * 1024;
    const ZipByteSource& source_;
    const uint64_t end_;
    uint64_t next_;
    uint64_t start_ = 0;
    std::vector<uint8_t> buffer_;
};

struct LocalHeader {
    uint64_t dataOffset = 0;
    std::vector<uint8_t> extra;
};

std::optional<LocalHeader> ReadLocalHeader(const ZipByteSource& source, const ZipEntry& entry, uint64_t dataEnd,
                                           bool wantExtra) {
    uint8_t bytes[kLocalSize];
    if (!RangeFits(entry.localHeaderOffset, kLocalSize, dataEnd) ||
        !source.ReadAt(entry.localHeaderOffset, bytes, sizeof bytes)) {
        return std::nullopt;
    }
    ZipByteReader header(bytes, sizeof bytes);
    uint32_t signature = 0;
    uint16_t nameSize = 0;
    uint16_t extraSize = 0;
    header.Le(signature);
    header.Skip(22);
    header.Le(nameSize);
    header.Le(extraSize);
    LocalHeader local;
    local.dataOffset = entry.localHeaderOffset + kLocalSize + nameSize + extraSize;
    if (signature != kLocalSignature || !RangeFits(local.dataOffset, entry.compressedSize, dataEnd)) {
        return std::nullopt;
    }
    if (wantExtra) {
        local.extra.resize(extraSize);
        if (!source.ReadAt(local.dataOffset - extraSize, local.extra.data(), extraSize)) {
            return std::nullopt;
        }
    }
    return local;
}

// NTFS times first, then the extended timestamp; a time the central copy lacks but whose flag is set
// is taken from the local header's copy, any still missing equals mtime.
std::optional<ZipFileTimes> EntryTimes(const ZipByteSource& source, const ZipEntry& entry, uint64_t dataEnd,
                                       const uint8_t* extra, size_t extraSize) {
    if (std::optional<ZipFileTimes> ntfs = ReadNtfsTimes(extra, extraSize)) {
        return ntfs;
    }
    std::optional<ZipUnixTimes> unix = ReadExtendedTimestamp(extra, extraSize);
    if (!unix || !unix->mtime) {
        return std::nullopt;
    }
    const bool atimeMissing = (unix->flags & kUnixAtimeFlag) != 0 && !unix->atime;
    const bool ctimeMissing = (unix->flags & kUnixCtimeFlag) != 0 && !unix->ctime;
    if (atimeMissing || ctimeMissing) {
        if (std::optional<LocalHeader> local = ReadLocalHeader(source, entry, dataEnd, true)) {
            if (std::optional<ZipUnixTimes> localUnix = ReadExtendedTimestamp(local->extra.data(), local->extra.size())) {
                unix->atime = unix->atime ? unix->atime : localUnix->atime;
                unix->ctime = unix->ctime ? unix->ctime : localUnix->ctime;
            }
        }
    }
    ZipFileTimes times;
    times.mtime = UnixSecondsToFileTime(*unix->mtime);
    times.atime = UnixSecondsToFileTime(unix->atime.value_or(*unix->mtime));
    times.ctime = UnixSecondsToFileTime(unix->ctime.value_or(*unix->mtime));
    return times;
}

std::optional<ZipEntry> ReadCentralHeader(CentralWindow& window, const ZipByteSource& source, uint64_t dataEnd) {
    const uint8_t* fixed = nullptr;
    if (!window.Next(kCentralSize, fixed)) {
        return std::nullopt;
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
    ZipEntry entry;
    header.Le(signature);
    header.Skip(4);  // versions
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
    header.Skip(6);  // internal and external attributes
    header.Le(localHeaderOffset);

    const uint8_t* name = nullptr;
    if (signature != kCentralSignature || !window.Next(nameSize, name)) {
        return std::nullopt;
    }
    entry.name.assign(reinterpret_cast<const char*>(name), nameSize);
    const uint8_t* extraBytes = nullptr;
    if (!window.Next(extraSize, extraBytes)) {
        return std::nullopt;
    }
    const std::vector<uint8_t> extra(extraBytes, extraBytes + extraSize);
    const uint8_t* comment = nullptr;
    if (!window.Next(commentSize, comment)) {
        return std::nullopt;
    }

    ZipWideFields wide{uncompressedSize, compressedSize, localHeaderOffset, diskStart};
    if (!ExpandZip64Fields(extra.data(), extra.size(), wide) || wide.diskStart != 0) {
        return std::nullopt;
    }
    entry.uncompressedSize = wide.uncompressedSize;
    entry.compressedSize = wide.compressedSize;
    entry.localHeaderOffset = wide.localHeaderOffset;
    entry.utf8Name = (flags & kFlagUtf8) != 0;
    entry.encrypted = (flags & kFlagEncrypted) != 0;
    if (!RangeFits(entry.localHeaderOffset, kLocalSize, dataEnd) ||
        !RangeFits(entry.localHeaderOffset + kLocalSize, entry.compressedSize, dataEnd)) {
        return std::nullopt;
    }
    entry.times = EntryTimes(source, entry, dataEnd, extra.data(), extra.size());
    return entry;
}

}  // namespace

std::optional<ZipDirectory> ReadZipDirectory(const ZipByteSource& source) {
    const std::optional<CentralExtent> extent = FindCentralDirectory(source);
    if (!extent) {
        return std::nullopt;
    }
    ZipDirectory directory;
    directory.dataEnd = extent->offset;
    CentralWindow window(source, *extent);
    for (uint64_t i = 0; i < extent->count; ++i) {
        std::optional<ZipEntry> entry = ReadCentralHeader(window, source, directory.dataEnd);
        if (!entry) {
            return std::nullopt;
        }
        directory.entries.push_back(std::move(*entry));
    }
    return directory;
}

std::optional<uint64_t> LocateEntryData(const ZipByteSource& source, const ZipDirectory& directory,
                                        const ZipEntry& entry) {
    const std::optional<LocalHeader> local = ReadLocalHeader(source, entry, directory.dataEnd, false);
    if (!local) {
        return std::nullopt;
    }
    return local->dataOffset;
}
