#include "package/zip/zip_archive.h"

#include <string_view>

HRESULT OpenZipArchive(const wchar_t* path, std::shared_ptr<const ZipArchive>& archive) {
    std::unique_ptr<ZipFile> file = ZipFile::Open(path);
    if (!file) {
        const DWORD error = GetLastError();
        return error != ERROR_SUCCESS ? HRESULT_FROM_WIN32(error) : STG_E_FILENOTFOUND;
    }
    std::optional<ZipDirectory> directory = ReadZipDirectory(*file);
    if (!directory) {
        return STG_E_DOCFILECORRUPT;
    }
    ZipTree tree(*directory);
    const std::wstring_view fullPath(path);
    const size_t nameStart = fullPath.find_last_of(L"\\/:");
    std::wstring name(nameStart == std::wstring_view::npos ? fullPath : fullPath.substr(nameStart + 1));
    archive = std::make_shared<const ZipArchive>(
        ZipArchive{std::move(file), std::move(*directory), std::move(tree), std::move(name)});
    return S_OK;
}
