#include "tools/pack/zip_entry_data.h"

#include <new>

#include "tools/pack/zip_records.h"

namespace {

constexpr size_t kPieceSize = 64 * 1024;
// A negative value makes zlib leave out its own header and checksum, as a ZIP entry holds bare
// deflate data; 15 stands for a 32 KiB window.
constexpr int kRawDeflateWindowBits = -15;
constexpr int kDefaultMemLevel = 8;

std::string Changed(const std::string& name, uint64_t size) {
    return std::string("cannot pack " + name + ": it changed while it was being packed (it was listed with " +
                       std::to_string(size) + " bytes)");
}

uint32_t Crc32(uint32_t crc, const uint8_t* data, size_t size) {
    return static_cast<uint32_t>(crc32_z(crc, data, size));
}

} // namespace

ZipEntryDataWriter::ZipEntryDataWriter(int level, ZipOutput& output, ZipWriterHost& host)
    : output_(output), host_(host), store_(level == kZipStoreLevel), input_(kPieceSize) {
    if (store_) {
        return;
    }
    deflated_.resize(kPieceSize);
    const int status = deflateInit2(&stream_, level, Z_DEFLATED, kRawDeflateWindowBits, kDefaultMemLevel,
                                    Z_DEFAULT_STRATEGY);
    if (status == Z_MEM_ERROR) {
        throw std::bad_alloc();
    }
    if (status != Z_OK) {
        host_.Fail("cannot start deflate at level " + std::to_string(level) + ": zlib refused it");
    }
}

ZipEntryDataWriter::~ZipEntryDataWriter() {
    if (!store_) {
        deflateEnd(&stream_);
    }
}

ZipEntryData ZipEntryDataWriter::Write(ZipContentSource& source, const std::string& name, uint64_t size,
                                       uint64_t doneBefore) {
    name_ = name;
    size_ = size;
    doneBefore_ = doneBefore;
    if (store_ || size == 0) {
        return Store(source);
    }
    // Kept so that the stored bytes can start exactly where the deflated ones did. Random content
    // of 100 bytes may deflate to 105: Store then overwrites the first 100 and Truncate drops the
    // last 5.
    const uint64_t start = output_.Position();
    if (std::optional<ZipEntryData> deflated = Deflate(source)) {
        return *deflated;
    }
    source.Rewind();
    output_.Seek(start);
    ZipEntryData stored = Store(source);
    output_.Truncate(); // the deflated bytes that ran past the stored ones
    return stored;
}

size_t ZipEntryDataWriter::ReadPiece(ZipContentSource& source, uint64_t& read) {
    host_.StopIfCancelled();
    const size_t got = source.Read(input_.data(), input_.size());
    read += got;
    // Stops a file that keeps growing at the first piece past its listed size.
    if (read > size_) {
        host_.Fail(Changed(name_, size_));
    }
    host_.Advanced(doneBefore_ + read);
    return got;
}

std::optional<ZipEntryData> ZipEntryDataWriter::Deflate(ZipContentSource& source) {
    if (deflateReset(&stream_) != Z_OK) {
        host_.Fail("cannot deflate " + name_ + ": zlib's stream is broken");
    }
    ZipEntryData data{kZipDeflated, Crc32(0, nullptr, 0), 0};
    uint64_t read = 0;
    size_t got = 0;
    do {
        got = ReadPiece(source, read);
        data.crc32 = Crc32(data.crc32, input_.data(), got);
        stream_.next_in = input_.data();
        stream_.avail_in = static_cast<uInt>(got);
        data.compressedSize += DrainDeflate(got == 0 ? Z_FINISH : Z_NO_FLUSH);
        if (data.compressedSize >= size_) {
            return std::nullopt;
        }
    } while (got != 0);
    if (read != size_) {
        host_.Fail(Changed(name_, size_));
    }
    return data;
}

uint64_t ZipEntryDataWriter::DrainDeflate(int flush) {
    uint64_t written = 0;
    int status = Z_OK;
    do {
        stream_.next_out = deflated_.data();
        stream_.avail_out = static_cast<uInt>(deflated_.size());
        status = deflate(&stream_, flush);
        // Z_BUF_ERROR only says that this call had nothing to do.
        if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
            host_.Fail("cannot deflate: zlib failed (" + std::to_string(status) + ")");
        }
        const size_t produced = deflated_.size() - stream_.avail_out;
        output_.Write(deflated_.data(), produced);
        written += produced;
    } while (stream_.avail_out == 0);
    if (flush == Z_FINISH && status != Z_STREAM_END) {
        host_.Fail("cannot deflate: zlib did not end the stream");
    }
    return written;
}

ZipEntryData ZipEntryDataWriter::Store(ZipContentSource& source) {
    ZipEntryData data{kZipStored, Crc32(0, nullptr, 0), 0};
    uint64_t read = 0;
    while (const size_t got = ReadPiece(source, read)) {
        data.crc32 = Crc32(data.crc32, input_.data(), got);
        output_.Write(input_.data(), got);
    }
    if (read != size_) {
        host_.Fail(Changed(name_, size_));
    }
    data.compressedSize = size_;
    return data;
}
