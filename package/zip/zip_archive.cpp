/*
 * Opens a ZIP archive in stages: the handle is wrapped, the directory read through it, a tree
 * built from the directory, and all three moved into one shared const object. A stage that fails
 * returns at once and leaves the caller's archive pointer as it was.
 */
#include "package/zip/zip_archive.h"

#include <cstdint>
#include <string_view>

#include "package/zip/zip_refusal_text.h"

namespace {

// HRESULT_FROM_WIN32(0) is S_OK, so without the fallback a failure that set no error code would
// pass for success; error 5 gives 0x80070005.
HRESULT LastErrorOr(HRESULT fallback) {
    const DWORD error = GetLastError();
    return error != ERROR_SUCCESS ? HRESULT_FROM_WIN32(error) : fallback;
}

HRESULT ReadArchive(std::unique_ptr<ZipFile> file, std::wstring name,
                    std::shared_ptr<const ZipArchive>& archive, std::string* refusal) {
    ZipDirectoryResult directory = ReadZipDirectory(*file);
    if (!directory) {
        if (refusal != nullptr) {
            *refusal = DescribeZipRefusal(directory.Refusal());
        }
        return STG_E_DOCFILECORRUPT;
    }
    std::optional<ZipTree> tree = ZipTree::Build(*directory);
    if (!tree) {
        if (refusal != nullptr) {
            *refusal = kZipTreeRefusalText;
        }
        return STG_E_DOCFILECORRUPT;
    }
    DropStoredNames(*directory);
    archive = std::make_shared<const ZipArchive>(
        ZipArchive{std::move(file), std::move(*directory), std::move(*tree), std::move(name)});
    return S_OK;
}

} // namespace

HRESULT OpenZipArchive(HANDLE file, const wchar_t* name, std::shared_ptr<const ZipArchive>& archive,
                       std::string* refusal) {
    std::unique_ptr<ZipFile> own = ZipFile::OpenHandle(file);
    if (!own) {
        // Taken straight after the failure, before another call can replace the thread's last
        // error.
        return LastErrorOr(STG_E_READFAULT);
    }
    return ReadArchive(std::move(own), name, archive, refusal);
}
