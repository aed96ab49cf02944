#include "package/unpack.h"

#include <algorithm>
#include <cstdint>

#include "package/safe_name.h"
#include "package/shell_storage.h"
#include "package/zip/zip_storage.h"
#include "win32/handle_removal.h"
#include "win32/win_holders.h"
#include "win32/work_folder.h"

namespace {

constexpr uint32_t kPieceSize = 65536;
// Read only, direct, no share flag.
constexpr DWORD kOpenMode = STGM_READ | STGM_DIRECT;

// Copying through our storage needs its declared bytes free on the volume, and this margin on top:
// 1 MiB and 1/64 of the declared bytes, for cluster rounding, folder entries and whatever else
// writes to the volume meanwhile, so that the copy never fills it to its last cluster.
constexpr uint64_t kFreeSpaceMarginBytes = 1u << 20;
constexpr uint64_t kFreeSpaceMarginShare = 64;

// Creates folder, which must not exist yet, and holds it while unpacking runs; returns the handle,
// which held owns, or INVALID_HANDLE_VALUE. A folder swapped for a link before it was held is
// refused, so nothing is ever written through one. The folder inherits its parent's security.
HANDLE CreateFreshFolder(const std::wstring& folder, HeldHandles& held) {
    if (!CreateDirectoryW(folder.c_str(), nullptr)) {
        return INVALID_HANDLE_VALUE;
    }
    const HANDLE handle = HoldRealFolder(folder);
    if (handle == INVALID_HANDLE_VALUE) {
        return INVALID_HANDLE_VALUE;
    }
    held.Add(handle);
    return handle;
}

bool CopyElement(IStorage* storage, const STATSTG& stat, const std::wstring& folder, HeldHandles& held) {
    if (stat.pwcsName == nullptr || !IsSafeName(stat.pwcsName)) {
        return false;
    }
    const std::wstring path = folder + L'\\' + stat.pwcsName;
    if (stat.type == STGTY_STORAGE) {
        ComRef<IStorage> child;
        return SUCCEEDED(storage->OpenStorage(stat.pwcsName, nullptr, kOpenMode, nullptr, 0, child.Put())) &&
               CopyStorageToFolder(child.Get(), path, held);
    }
    if (stat.type == STGTY_STREAM) {
        ComRef<IStream> stream;
        return SUCCEEDED(storage->OpenStream(stat.pwcsName, nullptr, kOpenMode, 0, stream.Put())) &&
               CopyStreamToFile(stream.Get(), stat, path, held);
    }
    // An element that is neither file nor folder cannot be unpacked.
    return false;
}

// Copies the storage's elements into folder, which unpacking created.
bool CopyElements(IStorage* storage, const std::wstring& folder, HeldHandles& held) {
    ComRef<IEnumSTATSTG> elements;
    if (FAILED(storage->EnumElements(0, nullptr, 0, elements.Put()))) {
        return false;
    }
    for (;;) {
        STATSTG stat = {};
        ULONG fetched = 0;
        const HRESULT next = elements->Next(1, &stat, &fetched);
        TaskMem<wchar_t> name;
        *name.Put() = stat.pwcsName;
        if (FAILED(next)) {
            return false;
        }
        if (fetched == 0) {
            return true;
        }
        if (!CopyElement(storage, stat, folder, held)) {
            return false;
        }
    }
}

bool FitsFreeSpace(const std::wstring& folder, uint64_t declaredBytes) {
    ULARGE_INTEGER available;
    if (!GetDiskFreeSpaceExW(folder.c_str(), &available, nullptr, nullptr)) {
        return false;
    }
    const uint64_t margin = kFreeSpaceMarginBytes + declaredBytes / kFreeSpaceMarginShare;
    return declaredBytes <= available.QuadPart && margin <= available.QuadPart - declaredBytes;
}

// Copies through the shell's handler into folder, which the caller created and holds, empty. Should
// the shell fail anywhere (binding, enumerating, opening an element, reading), what it made below the
// folder is removed through the held folder, and the folder stays, empty, for our own storage to
// fill. Sets copied when the shell's copy was whole; false only when the folder could not be emptied.
bool CopyThroughShell(const std::wstring& zipPath, HANDLE folderHandle, const std::wstring& folder,
                      HeldHandles& held, bool& copied) {
    copied = false;
    ComRef<IStorage> root;
    if (FAILED(OpenShellStorage(zipPath, root.Put())) || !root) {
        return true;
    }
    HeldHandles shellMade;
    if (CopyElements(root.Get(), folder, shellMade)) {
        held.Take(shellMade);
        copied = true;
        return true;
    }
    // The handler may also hold what it opened until it is released; our own handles on what was
    // created must be closed before those entries can be deleted through the folder.
    root.Reset();
    shellMade.CloseAll();
    return RemoveFolderContents(folderHandle);
}

} // namespace

void HeldHandles::Add(HANDLE handle) {
    try {
        handles_.push_back(handle);
    } catch (...) {
        CloseHandle(handle);
        throw;
    }
}

void HeldHandles::Take(HeldHandles& other) {
    handles_.reserve(handles_.size() + other.handles_.size());
    handles_.insert(handles_.end(), other.handles_.begin(), other.handles_.end());
    other.handles_.clear();
}

void HeldHandles::CloseAll() {
    for (const HANDLE handle : handles_) {
        CloseHandle(handle);
    }
    handles_.clear();
}

bool UnpackZipFile(HANDLE zipFile, const std::wstring& zipPath, HANDLE folderHandle,
                   const std::wstring& folder, UnpackSource source, std::string* archiveRefusal) {
    HeldHandles held;
    if (source == UnpackSource::kShellFirst) {
        bool copied = false;
        if (!CopyThroughShell(zipPath, folderHandle, folder, held, copied)) {
            return false;
        }
        if (copied) {
            return true;
        }
    }
    // Read through the handle the caller held since it wrote the file, never reopened by name, so
    // these are the bytes that were proven.
    ComRef<IStorage> root;
    uint64_t declaredBytes = 0;
    if (FAILED(OpenZipFileStorage(zipFile, zipPath.c_str(), root.Put(), &declaredBytes, archiveRefusal))) {
        return false;
    }
    return FitsFreeSpace(folder, declaredBytes) && CopyElements(root.Get(), folder, held);
}

bool CopyStorageToFolder(IStorage* storage, const std::wstring& folder, HeldHandles& held) {
    return CreateFreshFolder(folder, held) != INVALID_HANDLE_VALUE && CopyElements(storage, folder, held);
}

bool CopyStreamToFile(IStream* stream, const STATSTG& stat, const std::wstring& path, HeldHandles& held) {
    // A new file only: two elements that map to one file (names that differ only in case) fail
    // instead of overwriting each other. No sharing while unpacking runs.
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    held.Add(file);
    std::vector<uint8_t> buffer(kPieceSize);
    for (uint64_t remaining = stat.cbSize.QuadPart; remaining != 0;) {
        const auto piece = static_cast<ULONG>(std::min<uint64_t>(remaining, kPieceSize));
        ULONG read = 0;
        if (FAILED(stream->Read(buffer.data(), piece, &read)) || read != piece) {
            return false;
        }
        DWORD written = 0;
        if (!WriteFile(file, buffer.data(), piece, &written, nullptr) || written != piece) {
            return false;
        }
        remaining -= piece;
    }
    // The stream must end where its declared size says, not merely hold at least that much.
    uint8_t beyond = 0;
    ULONG readBeyond = 0;
    if (FAILED(stream->Read(&beyond, 1, &readBeyond)) || readBeyond != 0) {
        return false;
    }
    SetFileTime(file, &stat.ctime, &stat.atime, &stat.mtime);
    return true;
}
