#include "package/zip/zip_entry_stream.h"

#include <zlib.h>

#include <algorithm>
#include <vector>

#include "package/zip/zip_com_object.h"
#include "package/zip/zip_stat.h"

namespace {

constexpr uint16_t kMethodStored = 0;
constexpr uint16_t kMethodDeflated = 8;
constexpr size_t kInputBufferSize = 16 * 1024;
constexpr int kRawDeflateWindowBits = -15;
const HRESULT kCrcMismatch = HRESULT_FROM_WIN32(ERROR_CRC);

class ZipEntryStream final : public ZipComObject<IStream> {
public:
    ZipEntryStream(std::shared_ptr<const ZipArchive> archive, size_t node, uint64_t dataOffset)
        : archive_(std::move(archive)),
          node_(node),
          entry_(archive_->directory.entries[*archive_->tree.Node(node).entry]),
          dataOffset_(dataOffset) {}

    // Only deflated entries need the inflater; false when zlib cannot allocate its state.
    bool StartInflater() {
        inflater_ = std::make_unique<z_stream>();
        inflater_->zalloc = Z_NULL;
        inflater_->zfree = Z_NULL;
        inflater_->opaque = Z_NULL;
        if (inflateInit2(inflater_.get(), kRawDeflateWindowBits) != Z_OK) {
            inflater_.reset();
            return false;
        }
        input_.resize(kInputBufferSize);
        return true;
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        return Query(iid, object, {&IID_ISequentialStream, &IID_IStream});
    }

    HRESULT STDMETHODCALLTYPE Read(void* buffer, ULONG count, ULONG* read) override {
        if (read != nullptr) {
            *read = 0;
        }
        if (buffer == nullptr) {
            return STG_E_INVALIDPOINTER;
        }
        if (FAILED(failure_)) {
            return failure_;
        }
        const ULONG wanted = static_cast<ULONG>(std::min<uint64_t>(count, entry_.uncompressedSize - delivered_));
        uint8_t* const out = static_cast<uint8_t*>(buffer);
        HRESULT result = inflater_ ? Inflate(out, wanted) : ReadStored(out, wanted);
        if (SUCCEEDED(result)) {
            crc_ = crc32(crc_, out, wanted);
            delivered_ += wanted;
            if (wanted > 0 && delivered_ == entry_.uncompressedSize) {
                result = CheckEnd();
            }
        }
        if (FAILED(result)) {
            failure_ = result;
            return result;
        }
        if (read != nullptr) {
            *read = wanted;
        }
        return wanted == count ? S_OK : S_FALSE;
    }

    HRESULT STDMETHODCALLTYPE Stat(STATSTG* stat, DWORD flag) override {
        if (stat == nullptr) {
            return STG_E_INVALIDPOINTER;
        }
        return FillZipStat(*archive_, node_, flag, *stat);
    }

    HRESULT STDMETHODCALLTYPE Write(const void*, ULONG, ULONG* written) override {
        if (written != nullptr) {
            *written = 0;
        }
        return STG_E_ACCESSDENIED;
    }
    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER) override { return STG_E_ACCESSDENIED; }
    // Nothing is ever pending in a read-only stream.
    HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Revert() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
        return STG_E_INVALIDFUNCTION;
    }
    HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
        return STG_E_INVALIDFUNCTION;
    }
    HRESULT STDMETHODCALLTYPE Clone(IStream** clone) override {
        if (clone != nullptr) {
            *clone = nullptr;
        }
        return E_NOTIMPL;
    }

private:
    ~ZipEntryStream() override {
        if (inflater_) {
            inflateEnd(inflater_.get());
        }
    }

    HRESULT ReadStored(uint8_t* out, ULONG count) {
        return archive_->file->ReadAt(dataOffset_ + delivered_, out, count) ? S_OK : STG_E_READFAULT;
    }

    // Refills the input buffer from the entry's compressed bytes; a stream that wants more input than
    // the entry holds is truncated.
    HRESULT Refill() {
        const size_t piece = static_cast<size_t>(std::min<uint64_t>(input_.size(), entry_.compressedSize - consumed_));
        if (piece == 0) {
            return STG_E_DOCFILECORRUPT;
        }
        if (!archive_->file->ReadAt(dataOffset_ + consumed_, input_.data(), piece)) {
            return STG_E_READFAULT;
        }
        consumed_ += piece;
        inflater_->next_in = input_.data();
        inflater_->avail_in = static_cast<uInt>(piece);
        return S_OK;
    }

    // Inflates until out is full. The deflate stream may end only together with the entry.
    HRESULT Inflate(uint8_t* out, ULONG count) {
        inflater_->next_out = out;
        inflater_->avail_out = count;
        while (inflater_->avail_out > 0) {
            if (streamEnded_) {
                return STG_E_DOCFILECORRUPT;
            }
            if (inflater_->avail_in == 0) {
                if (const HRESULT refilled = Refill(); FAILED(refilled)) {
                    return refilled;
                }
            }
            const int status = inflate(inflater_.get(), Z_NO_FLUSH);
            if (status == Z_STREAM_END) {
                streamEnded_ = true;
            } else if (status != Z_OK) {
                return STG_E_DOCFILECORRUPT;
            }
        }
        return S_OK;
    }

    // After the last byte: the deflate stream must end here, without one more byte, and the CRC match.
    HRESULT CheckEnd() {
        if (inflater_) {
            uint8_t spare = 0;
            while (!streamEnded_) {
                inflater_->next_out = &spare;
                inflater_->avail_out = 1;
                if (inflater_->avail_in == 0) {
                    if (const HRESULT refilled = Refill(); FAILED(refilled)) {
                        return refilled;
                    }
                }
                const int status = inflate(inflater_.get(), Z_NO_FLUSH);
                if (inflater_->avail_out == 0 || (status != Z_OK && status != Z_STREAM_END)) {
                    return STG_E_DOCFILECORRUPT;
                }
                streamEnded_ = status == Z_STREAM_END;
            }
        }
        return crc_ == entry_.crc32 ? S_OK : kCrcMismatch;
    }

    const std::shared_ptr<const ZipArchive> archive_;
    const size_t node_;
    const ZipEntry& entry_;
    const uint64_t dataOffset_;
    std::unique_ptr<z_stream> inflater_;
    std::vector<uint8_t> input_;
    uint64_t consumed_ = 0;   // compressed bytes handed to the inflater
    uint64_t delivered_ = 0;  // uncompressed bytes handed to the caller
    uLong crc_ = 0;
    bool streamEnded_ = false;
    HRESULT failure_ = S_OK;
};

}  // namespace

HRESULT CreateZipEntryStream(const std::shared_ptr<const ZipArchive>& archive, size_t node, IStream** stream) {
    *stream = nullptr;
    const ZipEntry& entry = archive->directory.entries[*archive->tree.Node(node).entry];
    if (entry.encrypted || (entry.method != kMethodStored && entry.method != kMethodDeflated)) {
        return STG_E_UNIMPLEMENTEDFUNCTION;
    }
    const std::optional<uint64_t> dataOffset = LocateEntryData(*archive->file, archive->directory, entry);
    if (!dataOffset || (entry.method == kMethodStored && entry.compressedSize != entry.uncompressedSize)) {
        return STG_E_DOCFILECORRUPT;
    }
    ZipEntryStream* const created = new ZipEntryStream(archive, node, *dataOffset);
    if (entry.method == kMethodDeflated && !created->StartInflater()) {
        created->Release();
        return E_OUTOFMEMORY;
    }
    *stream = created;
    return S_OK;
}
