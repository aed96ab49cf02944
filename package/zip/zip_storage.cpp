#include "package/zip/zip_storage.h"

#include <memory>

#include "package/zip/zip_archive.h"
#include "package/zip/zip_com_object.h"
#include "package/zip/zip_element_enum.h"
#include "package/zip/zip_entry_stream.h"
#include "package/zip/zip_read_only.h"
#include "package/zip/zip_stat.h"

namespace {

// STGM_READ is 0 and the sharing bits are not in this mask, so STGM_READ | STGM_SHARE_EXCLUSIVE
// (0x10) passes, while STGM_READWRITE | STGM_SHARE_EXCLUSIVE (0x12) leaves 0x2 and is refused.
constexpr DWORD kChangingModes =
    STGM_WRITE | STGM_READWRITE | STGM_CREATE | STGM_CONVERT | STGM_DELETEONRELEASE;

class ZipStorage final : public ZipReadOnlyStorage {
  public:
    ZipStorage(std::shared_ptr<const ZipArchive> archive, size_t folder)
        : archive_(std::move(archive)), folder_(folder) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        return Query(iid, object, {&IID_IStorage});
    }

    HRESULT STDMETHODCALLTYPE OpenStream(const OLECHAR* name, void* reserved1, DWORD mode, DWORD reserved2,
                                         IStream** stream) override {
        if (stream == nullptr) {
            return STG_E_INVALIDPOINTER;
        }
        *stream = nullptr;
        // The output is already null here, so a refusal below never leaves the caller's old
        // pointer in it.
        const HRESULT checked = CheckOpen(name, reserved1 == nullptr && reserved2 == 0, mode);
        if (FAILED(checked)) {
            return checked;
        }
        return GuardComCall([&]() -> HRESULT {
            const std::optional<size_t> child = archive_->tree.FindChild(folder_, name);
            // The empty test has to come first: *child may be read only when a node was found.
            if (!child || archive_->tree.Node(*child).isFolder) {
                return STG_E_FILENOTFOUND;
            }
            return CreateZipEntryStream(archive_, *child, stream);
        });
    }

    HRESULT STDMETHODCALLTYPE OpenStorage(const OLECHAR* name, IStorage* priority, DWORD mode, SNB exclude,
                                          DWORD reserved, IStorage** storage) override {
        if (storage == nullptr) {
            return STG_E_INVALIDPOINTER;
        }
        *storage = nullptr;
        // A priority storage and an exclusion list are not supported, so both count as reserved
        // arguments and must be null.
        const HRESULT checked =
            CheckOpen(name, priority == nullptr && exclude == nullptr && reserved == 0, mode);
        if (FAILED(checked)) {
            return checked;
        }
        return GuardComCall([&]() -> HRESULT {
            const std::optional<size_t> child = archive_->tree.FindChild(folder_, name);
            if (!child || !archive_->tree.Node(*child).isFolder) {
                return STG_E_FILENOTFOUND;
            }
            *storage = new ZipStorage(archive_, *child);
            return S_OK;
        });
    }

    HRESULT STDMETHODCALLTYPE EnumElements(DWORD, void*, DWORD, IEnumSTATSTG** elements) override {
        if (elements == nullptr) {
            return STG_E_INVALIDPOINTER;
        }
        *elements = nullptr;
        // The output is assigned only after the enumerator exists, so a failed allocation leaves
        // it null.
        return GuardComCall([&] {
            *elements = CreateZipElementEnum(archive_, folder_);
            return S_OK;
        });
    }

    HRESULT STDMETHODCALLTYPE Stat(STATSTG* stat, DWORD flag) override {
        if (stat == nullptr) {
            return STG_E_INVALIDPOINTER;
        }
        return GuardComCall([&] { return FillZipStat(*archive_, folder_, flag, *stat); });
    }

  private:
    ~ZipStorage() override = default;

    // The order decides which error a call with several faults gets: a null name with STGM_WRITE
    // gives STG_E_INVALIDPOINTER, not STG_E_ACCESSDENIED.
    static HRESULT CheckOpen(const OLECHAR* name, bool reservedUnused, DWORD mode) {
        if (name == nullptr) {
            return STG_E_INVALIDPOINTER;
        }
        if (!reservedUnused) {
            return STG_E_INVALIDPARAMETER;
        }
        return (mode & kChangingModes) != 0 ? STG_E_ACCESSDENIED : S_OK;
    }

    const std::shared_ptr<const ZipArchive> archive_;
    // An index into archive_->tree; it stays valid because the tree is const and archive_ keeps it
    // alive.
    const size_t folder_;
};

// The root storage over the archive that open gives; the declared bytes too when asked for.
template <class Open> HRESULT OpenRootStorage(Open open, IStorage** storage, uint64_t* declaredBytes) {
    return GuardComCall([&]() -> HRESULT {
        std::shared_ptr<const ZipArchive> archive;
        const HRESULT opened = open(archive);
        if (FAILED(opened)) {
            return opened;
        }
        // This must come before the move below, which leaves archive empty.
        if (declaredBytes != nullptr) {
            *declaredBytes = DeclaredFileBytes(archive->directory, archive->tree);
        }
        *storage = new ZipStorage(std::move(archive), ZipTree::kRoot);
        return S_OK;
    });
}

} // namespace

HRESULT OpenZipFileStorage(HANDLE file, const wchar_t* name, IStorage** storage, uint64_t* declaredBytes,
                           std::string* refusal) {
    if (storage == nullptr || name == nullptr || declaredBytes == nullptr) {
        return STG_E_INVALIDPOINTER;
    }
    *storage = nullptr;
    *declaredBytes = 0;
    return OpenRootStorage([&](auto& archive) { return OpenZipArchive(file, name, archive, refusal); },
                           storage, declaredBytes);
}
