/*
 * Presents one archive entry as a COM stream over ZipEntryReader. CreateZipEntryStream checks the
 * entry first, then builds the stream and starts its reader, and hands the stream out only once
 * that has worked. From then on Read forwards to the reader and translates its status, while Stat
 * answers from the archive's tree and directory without touching the entry's data.
 */
#include "package/zip/zip_entry_stream.h"

#include "package/zip/zip_com_object.h"
#include "package/zip/zip_entry_reader.h"
#include "package/zip/zip_read_only.h"
#include "package/zip/zip_stat.h"

namespace {

HRESULT ToHresult(ZipReadStatus status) {
    switch (status) {
    case ZipReadStatus::kOk:
        return S_OK;
    case ZipReadStatus::kCrcMismatch:
        return HRESULT_FROM_WIN32(ERROR_CRC);
    case ZipReadStatus::kReadFault:
        return STG_E_READFAULT;
    // Shares the return below with any value outside the enum.
    case ZipReadStatus::kCorrupt:
        break;
    }
    return STG_E_DOCFILECORRUPT;
}

class ZipEntryStream final : public ZipReadOnlyStream {
  public:
    // The node must have an entry. The reader is built from archive_, as the parameter has been
    // moved from by then.
    ZipEntryStream(std::shared_ptr<const ZipArchive> archive, size_t node)
        : archive_(std::move(archive)), node_(node),
          reader_(*archive_->file, archive_->directory.entries[*archive_->tree.Node(node).entry]) {}

    bool Start() { return reader_.Start(); }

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
        return GuardComCall([&]() -> HRESULT {
            size_t produced = 0;
            const HRESULT result = ToHresult(reader_.Read(static_cast<uint8_t*>(buffer), count, produced));
            if (FAILED(result)) {
                return result;
            }
            if (read != nullptr) {
                *read = static_cast<ULONG>(produced);
            }
            // A request for 100 bytes with 40 left gives 40 and S_FALSE; a request for 0 gives
            // S_OK.
            return produced == count ? S_OK : S_FALSE;
        });
    }

    HRESULT STDMETHODCALLTYPE Stat(STATSTG* stat, DWORD flag) override {
        if (stat == nullptr) {
            return STG_E_INVALIDPOINTER;
        }
        return GuardComCall([&] { return FillZipStat(*archive_, node_, flag, *stat); });
    }

  private:
    ~ZipEntryStream() override = default;

    // Declared before reader_, which keeps references into the archive: it is built first and
    // destroyed last.
    const std::shared_ptr<const ZipArchive> archive_;
    const size_t node_;
    ZipEntryReader reader_;
};

} // namespace

HRESULT CreateZipEntryStream(const std::shared_ptr<const ZipArchive>& archive, size_t node,
                             IStream** stream) {
    *stream = nullptr;
    const ZipEntry& entry = archive->directory.entries[*archive->tree.Node(node).entry];
    switch (CheckZipEntrySupport(entry)) {
    case ZipEntrySupport::kUnsupported:
        return STG_E_UNIMPLEMENTEDFUNCTION;
    case ZipEntrySupport::kCorrupt:
        return STG_E_DOCFILECORRUPT;
    case ZipEntrySupport::kSupported:
        break;
    }
    ZipEntryStream* const created = new ZipEntryStream(archive, node);
    bool started = false;
    try {
        started = created->Start();
    } catch (...) {
        // The destructor is private, so a stream that failed to start is disposed of through its
        // reference count.
        created->Release();
        throw;
    }
    if (!started) {
        created->Release();
        return E_OUTOFMEMORY;
    }
    *stream = created;
    return S_OK;
}
