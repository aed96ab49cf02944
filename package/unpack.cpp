#include "package/unpack.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include <shlobj.h>

#include "app/win_holders.h"
#include "package/zip/zip_storage.h"

namespace {

constexpr uint32_t kPieceSize = 65536;
// Read only, direct, no share flag.
constexpr DWORD kOpenMode = STGM_READ | STGM_DIRECT;

// The shell's compressed-folder handler: desktop folder, item of the ZIP file, bound as storage.
bool CopyThroughShell(const std::wstring& zipPath, const std::wstring& folder) {
    ComRef<IShellFolder> desktop;
    if (FAILED(SHGetDesktopFolder(desktop.Put()))) {
        return false;
    }
    TaskMem<ITEMIDLIST> item;
    if (FAILED(desktop->ParseDisplayName(nullptr, nullptr, const_cast<wchar_t*>(zipPath.c_str()), nullptr,
                                         item.Put(), nullptr))) {
        return false;
    }
    ComRef<IStorage> root;
    if (FAILED(desktop->BindToObject(item.Get(), nullptr, IID_IStorage, root.PutVoid()))) {
        return false;
    }
    CopyStorageToFolder(root.Get(), folder);
    return true;
}

} // namespace

bool UnpackZipFile(const std::wstring& zipPath, const std::wstring& folder) {
    if (CopyThroughShell(zipPath, folder)) {
        return true;
    }
    // No storage from the shell (Wine and stripped-down systems have no ZIP handler).
    ComRef<IStorage> root;
    if (FAILED(OpenZipFileStorage(zipPath.c_str(), root.Put()))) {
        return false;
    }
    CopyStorageToFolder(root.Get(), folder);
    return true;
}

void CopyStorageToFolder(IStorage* storage, const std::wstring& folder) {
    if (!CreateDirectoryW(folder.c_str(), nullptr)) {
        return;
    }
    ComRef<IEnumSTATSTG> elements;
    if (FAILED(storage->EnumElements(0, nullptr, 0, elements.Put()))) {
        return;
    }
    for (;;) {
        STATSTG stat = {};
        ULONG fetched = 0;
        if (FAILED(elements->Next(1, &stat, &fetched)) || fetched == 0) {
            break;
        }
        TaskMem<wchar_t> name;
        *name.Put() = stat.pwcsName;
        const std::wstring path = folder + L'\\' + stat.pwcsName;
        if (stat.type == STGTY_STORAGE) {
            ComRef<IStorage> child;
            if (FAILED(storage->OpenStorage(stat.pwcsName, nullptr, kOpenMode, nullptr, 0, child.Put()))) {
                break;
            }
            CopyStorageToFolder(child.Get(), path);
        } else if (stat.type == STGTY_STREAM) {
            ComRef<IStream> stream;
            if (SUCCEEDED(storage->OpenStream(stat.pwcsName, nullptr, kOpenMode, 0, stream.Put()))) {
                CopyStreamToFile(stream.Get(), stat, path);
            }
        }
    }
}

void CopyStreamToFile(IStream* stream, const STATSTG& stat, const std::wstring& path) {
    const OwnedFile file(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsOpen()) {
        return;
    }
    std::vector<uint8_t> buffer(kPieceSize);
    for (uint64_t remaining = stat.cbSize.QuadPart; remaining != 0;) {
        const auto piece = static_cast<ULONG>(std::min<uint64_t>(remaining, kPieceSize));
        ULONG read = 0;
        if (FAILED(stream->Read(buffer.data(), piece, &read)) || read != piece) {
            return;
        }
        DWORD written = 0;
        if (!WriteFile(file.Get(), buffer.data(), piece, &written, nullptr) || written != piece) {
            return;
        }
        remaining -= piece;
    }
    SetFileTime(file.Get(), &stat.ctime, &stat.atime, &stat.mtime);
}
