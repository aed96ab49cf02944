#include "win32/work_folder.h"

#include "win32/handle_removal.h"
#include "win32/long_path.h"
#include "win32/win_holders.h"

std::wstring MakeGuidName() {
    GUID guid;
    if (FAILED(CoCreateGuid(&guid))) {
        return {};
    }
    TaskMem<wchar_t> text;
    if (FAILED(StringFromIID(guid, text.Put()))) {
        return {};
    }
    return text.Get();
}

std::wstring JoinPath(const std::wstring& folder, const std::wstring& name) {
    std::wstring result = folder;
    if (result.empty() || (result.back() != L'\\' && result.back() != L':')) {
        result += L'\\';
    }
    result += name;
    return result;
}

namespace {

// The folder itself, never a link's target; no delete sharing, so nobody else can delete or rename
// it through the system while it is held.
HANDLE OpenFolderItself(const std::wstring& folder, DWORD access) {
    return CreateFileW(LongPathForm(folder).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

} // namespace

HANDLE HoldFolderForRemoval(const std::wstring& folder) {
    return OpenFolderItself(folder, kRemovalFolderAccess | READ_CONTROL);
}

bool RemoveTree(const std::wstring& folder, uint64_t deadlineTick) {
    const OwnedFile held(HoldFolderForRemoval(folder));
    if (held.IsOpen()) {
        return RemoveHeldTree(held.Get(), deadlineTick);
    }
    // Someone holds the folder without delete sharing (a process whose current folder it is): what
    // is inside can still go, the folder itself stays for a later attempt.
    const OwnedFile listing(HoldRealFolder(folder));
    if (listing.IsOpen()) {
        RemoveFolderContents(listing.Get(), deadlineTick);
    }
    return false;
}

bool RemoveHeldTree(HANDLE folder, uint64_t deadlineTick) {
    // A link given as the top folder is removed as a link; a file is not a tree.
    FILE_ATTRIBUTE_TAG_INFO tag;
    if (GetFileInformationByHandleEx(folder, FileAttributeTagInfo, &tag, sizeof tag) == 0 ||
        (tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return false;
    }
    const bool entriesRemoved = !IsRealFolderHandle(folder) || RemoveFolderContents(folder, deadlineTick);
    if (DeadlinePassed(deadlineTick)) {
        return false;
    }
    // The folder is deleted even after a failure below: it then fails too, because it is not empty.
    const bool folderRemoved = DeleteThroughHandle(folder, true);
    return entriesRemoved && folderRemoved;
}

HANDLE HoldRealFolder(const std::wstring& folder) {
    // Listing access: a handle with attribute access only records no sharing at all.
    const HANDLE handle = OpenFolderItself(folder, kListingFolderAccess);
    if (handle == INVALID_HANDLE_VALUE) {
        return INVALID_HANDLE_VALUE;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileInformationByHandle(handle, &info) == 0 ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) !=
            FILE_ATTRIBUTE_DIRECTORY) {
        CloseHandle(handle);
        return INVALID_HANDLE_VALUE;
    }
    return handle;
}

bool IsGone(const std::wstring& path) {
    if (GetFileAttributesW(LongPathForm(path).c_str()) != INVALID_FILE_ATTRIBUTES) {
        return false;
    }
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}
