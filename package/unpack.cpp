#include "package/unpack.h"

#include <algorithm>
#include <vector>

#include "package/parallel_copy.h"
#include "package/safe_name.h"
#include "package/shell_storage.h"
#include "package/zip/zip_storage.h"
#include "win32/handle_removal.h"
#include "win32/nt_relative_open.h"
#include "win32/win_holders.h"
#include "win32/work_folder.h"

namespace {

constexpr uint32_t kPieceSize = 65536;
// Read only, direct, no share flag.
constexpr DWORD kOpenMode = STGM_READ | STGM_DIRECT;
// A folder on the current path: listed, and no delete sharing while its contents are written.
constexpr ULONG kHeldFolderSharing = FILE_SHARE_READ | FILE_SHARE_WRITE;

bool CopyElements(IStorage* storage, const SharedFolder& folder, uint64_t& created, FileCopyPool* pool);

bool CopyElement(IStorage* storage, const STATSTG& stat, const SharedFolder& folder, uint64_t& created,
                 FileCopyPool* pool) {
    if (stat.pwcsName == nullptr || !IsSafeName(stat.pwcsName)) {
        return false;
    }
    const std::wstring name = stat.pwcsName;
    if (stat.type == STGTY_STORAGE) {
        ComRef<IStorage> child;
        if (FAILED(storage->OpenStorage(name.c_str(), nullptr, kOpenMode, nullptr, 0, child.Put()))) {
            return false;
        }
        // A new folder only: one that exists already (an element spelled again in another case) fails.
        const HANDLE sub = CreateEntryInFolder(folder.get(), name, EntryKind::kFolder, kListingFolderAccess,
                                               kHeldFolderSharing, nullptr);
        if (sub == INVALID_HANDLE_VALUE) {
            return false;
        }
        const SharedFolder held = OwnFolder(sub);
        ++created;
        return CopyElements(child.Get(), held, created, pool);
    }
    if (stat.type == STGTY_STREAM) {
        ComRef<IStream> stream;
        if (FAILED(storage->OpenStream(name.c_str(), nullptr, kOpenMode, 0, stream.Put()))) {
            return false;
        }
        if (pool != nullptr) {
            IStream* const handedOver = stream.Get();
            handedOver->AddRef();
            return pool->Submit(handedOver, stat, name, folder);
        }
        return CopyStreamToFile(stream.Get(), stat, folder.get(), name, created);
    }
    // An element that is neither file nor folder cannot be unpacked.
    return false;
}

// Copies the storage's elements into the held folder; files through the pool when there is one.
bool CopyElements(IStorage* storage, const SharedFolder& folder, uint64_t& created, FileCopyPool* pool) {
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
        if (!CopyElement(storage, stat, folder, created, pool)) {
            return false;
        }
    }
}

// Copies through the shell's handler into folder, which the caller created and holds, empty. Should
// the shell fail anywhere (binding, enumerating, opening an element, reading), what it made below the
// folder is removed through the held folder, and the folder stays, empty, for our own storage to
// fill. Sets copied when the shell's copy was whole; false only when the folder could not be emptied.
bool CopyThroughShell(const std::wstring& zipPath, HANDLE folder, uint64_t& created, bool& copied) {
    copied = false;
    ComRef<IStorage> root;
    if (FAILED(OpenShellStorage(zipPath, root.Put())) || !root) {
        return true;
    }
    if (CopyStorageIntoFolder(root.Get(), folder, created)) {
        copied = true;
        return true;
    }
    // The handler may hold what it opened until it is released.
    root.Reset();
    if (!RemoveFolderContents(folder)) {
        return false;
    }
    created = 0;
    return true;
}

} // namespace

bool UnpackZipFile(HANDLE zipFile, const std::wstring& zipPath, HANDLE folderHandle, UnpackSource source,
                   uint64_t& createdEntries, std::string* archiveRefusal) {
    createdEntries = 0;
    if (source == UnpackSource::kShellFirst) {
        bool copied = false;
        if (!CopyThroughShell(zipPath, folderHandle, createdEntries, copied)) {
            return false;
        }
        if (copied) {
            return true;
        }
    }
    // Read through the handle the caller held since it wrote the file, never reopened by name, so
    // these are the bytes that were proven. The room they need was checked before the ZIP file was
    // written (package/free_space.h).
    ComRef<IStorage> root;
    uint64_t declaredBytes = 0;
    if (FAILED(OpenZipFileStorage(zipFile, zipPath.c_str(), root.Put(), &declaredBytes, archiveRefusal))) {
        return false;
    }
    // Our storage's streams may be read on any thread: files are written by a pool.
    FileCopyPool pool(UnpackThreadCount());
    const bool walked = CopyElements(root.Get(), BorrowFolder(folderHandle), createdEntries, &pool);
    return pool.Finish(createdEntries) && walked;
}

bool CopyStorageIntoFolder(IStorage* storage, HANDLE folder, uint64_t& createdEntries) {
    return CopyElements(storage, BorrowFolder(folder), createdEntries, nullptr);
}

bool CopyStorageToFolder(IStorage* storage, const std::wstring& folder, uint64_t& createdEntries) {
    if (!CreateDirectoryW(folder.c_str(), nullptr)) {
        return false;
    }
    ++createdEntries;
    // A folder swapped for a link before it was held is refused, so nothing is written through one.
    const OwnedFile held(HoldRealFolder(folder));
    return held.IsOpen() && CopyStorageIntoFolder(storage, held.Get(), createdEntries);
}

bool CopyStreamToFile(IStream* stream, const STATSTG& stat, HANDLE folder, const std::wstring& name,
                      uint64_t& createdEntries) {
    // A new file only: two elements that map to one file (names that differ only in case) fail
    // instead of overwriting each other. No sharing while it is written.
    const OwnedFile file(
        CreateEntryInFolder(folder, name, EntryKind::kFile, GENERIC_READ | GENERIC_WRITE, 0, nullptr));
    if (!file.IsOpen()) {
        return false;
    }
    ++createdEntries;
    std::vector<uint8_t> buffer(kPieceSize);
    for (uint64_t remaining = stat.cbSize.QuadPart; remaining != 0;) {
        const auto piece = static_cast<ULONG>(std::min<uint64_t>(remaining, kPieceSize));
        ULONG read = 0;
        if (FAILED(stream->Read(buffer.data(), piece, &read)) || read != piece) {
            return false;
        }
        DWORD written = 0;
        if (!WriteFile(file.Get(), buffer.data(), piece, &written, nullptr) || written != piece) {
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
    SetFileTime(file.Get(), &stat.ctime, &stat.atime, &stat.mtime);
    return true;
}
