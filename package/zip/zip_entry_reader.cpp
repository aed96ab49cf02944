#include "package/zip/zip_entry_reader.h"

#include <algorithm>

#include "contract/expects.h"
#include "package/zip/zip_crc32.h"

namespace {

constexpr uint16_t kMethodStored = 0;
constexpr uint16_t kMethodDeflated = 8;
constexpr size_t kInputBufferSize = 16 * 1024;
constexpr int kRawDeflateWindowBits = -15;
// zlib counts in 32 bits; longer requests are served in pieces of this size.
constexpr size_t kPieceLimit = size_t{1} << 30;

} // namespace

ZipEntrySupport CheckZipEntrySupport(const ZipEntry& entry) {
    if (entry.encrypted || (entry.method != kMethodStored && entry.method != kMethodDeflated)) {
        return ZipEntrySupport::kUnsupported;
    }
    if (entry.method == kMethodStored && entry.compressedSize != entry.uncompressedSize) {
        return ZipEntrySupport::kCorrupt;
    }
    return ZipEntrySupport::kSupported;
}

ZipEntryReader::ZipEntryReader(const ZipByteSource& source, const ZipEntry& entry)
    : source_(source), entry_(entry) {
    TARNWICK_EXPECTS(CheckZipEntrySupport(entry) == ZipEntrySupport::kSupported);
}

ZipEntryReader::~ZipEntryReader() {
    if (inflater_) {
        inflateEnd(inflater_.get());
    }
}

bool ZipEntryReader::Start() {
    // Some writers give an empty file the deflate method and no data at all.
    const bool emptyWithoutStream = entry_.compressedSize == 0 && entry_.uncompressedSize == 0;
    if (entry_.method != kMethodDeflated || emptyWithoutStream) {
        return true;
    }
    inflater_ = std::make_unique<z_stream>();
    inflater_->zalloc = Z_NULL;
    inflater_->zfree = Z_NULL;
    inflater_->opaque = Z_NULL;
    inflater_->next_in = Z_NULL;
    inflater_->avail_in = 0;
    if (inflateInit2(inflater_.get(), kRawDeflateWindowBits) != Z_OK) {
        inflater_.reset();
        return false;
    }
    input_.resize(kInputBufferSize);
    return true;
}

ZipReadStatus ZipEntryReader::Read(uint8_t* out, size_t count, size_t& produced) {
    produced = 0;
    if (failure_ != ZipReadStatus::kOk) {
        return failure_;
    }
    const size_t wanted = static_cast<size_t>(std::min<uint64_t>(count, Remaining()));
    ZipReadStatus status = inflater_ ? Inflate(out, wanted) : ReadStored(out, wanted);
    if (status == ZipReadStatus::kOk) {
        crc_ = ZipCrc32(crc_, out, wanted);
        delivered_ += wanted;
        if (!endChecked_ && Remaining() == 0) {
            endChecked_ = true;
            status = CheckEnd();
        }
    }
    if (status != ZipReadStatus::kOk) {
        failure_ = status;
        return status;
    }
    produced = wanted;
    return ZipReadStatus::kOk;
}

ZipReadStatus ZipEntryReader::ReadStored(uint8_t* out, size_t count) {
    return source_.ReadAt(entry_.dataOffset + delivered_, out, count) ? ZipReadStatus::kOk
                                                                      : ZipReadStatus::kReadFault;
}

// Refills the input buffer from the entry's compressed bytes when it is empty and any are left.
ZipReadStatus ZipEntryReader::Refill() {
    const size_t piece =
        static_cast<size_t>(std::min<uint64_t>(input_.size(), entry_.compressedSize - consumed_));
    if (inflater_->avail_in != 0 || piece == 0) {
        return ZipReadStatus::kOk;
    }
    if (!source_.ReadAt(entry_.dataOffset + consumed_, input_.data(), piece)) {
        return ZipReadStatus::kReadFault;
    }
    consumed_ += piece;
    inflater_->next_in = input_.data();
    inflater_->avail_in = static_cast<uInt>(piece);
    return ZipReadStatus::kOk;
}

// One inflate step into out. zlib may hold output after taking all of its input, so it runs even when
// no input is left; only a step that can make no progress (Z_BUF_ERROR) means the stream is cut short.
ZipReadStatus ZipEntryReader::Step(uint8_t* out, size_t count, size_t& produced) {
    produced = 0;
    if (const ZipReadStatus refilled = Refill(); refilled != ZipReadStatus::kOk) {
        return refilled;
    }
    inflater_->next_out = out;
    inflater_->avail_out = static_cast<uInt>(count);
    const int status = inflate(inflater_.get(), Z_NO_FLUSH);
    produced = count - inflater_->avail_out;
    if (status == Z_STREAM_END) {
        streamEnded_ = true;
    } else if (status != Z_OK) {
        return ZipReadStatus::kCorrupt;
    }
    return ZipReadStatus::kOk;
}

// Inflates until out is full. The deflate stream may end only together with the entry.
ZipReadStatus ZipEntryReader::Inflate(uint8_t* out, size_t count) {
    size_t done = 0;
    while (done < count) {
        if (streamEnded_) {
            return ZipReadStatus::kCorrupt;
        }
        size_t produced = 0;
        if (const ZipReadStatus stepped = Step(out + done, std::min(count - done, kPieceLimit), produced);
            stepped != ZipReadStatus::kOk) {
            return stepped;
        }
        done += produced;
    }
    return ZipReadStatus::kOk;
}

// After the last byte: the deflate stream must end here, without one more byte, having used all of the
// entry's compressed bytes; and the CRC must match.
ZipReadStatus ZipEntryReader::CheckEnd() {
    if (inflater_) {
        uint8_t spare = 0;
        while (!streamEnded_) {
            size_t produced = 0;
            if (const ZipReadStatus stepped = Step(&spare, 1, produced); stepped != ZipReadStatus::kOk) {
                return stepped;
            }
            if (produced != 0) {
                return ZipReadStatus::kCorrupt;
            }
        }
        if (inflater_->avail_in != 0 || consumed_ != entry_.compressedSize) {
            return ZipReadStatus::kCorrupt;
        }
    }
    return crc_ == entry_.crc32 ? ZipReadStatus::kOk : ZipReadStatus::kCrcMismatch;
}
