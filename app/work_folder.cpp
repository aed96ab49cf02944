#include "app/work_folder.h"

#include "app/win_holders.h"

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

bool IsDotEntry(const wchar_t* name) {
    return (name[0] == L'.' && name[1] == L'\0') || (name[0] == L'.' && name[1] == L'.' && name[2] == L'\0');
}

// The entry itself, never what a link points at.
HANDLE OpenEntryItself(const std::wstring& path, DWORD access, DWORD sharing) {
    return CreateFileW(path.c_str(), access, sharing, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// True when a read-only mark was on the entry itself and is now cleared.
bool ClearReadOnly(const std::wstring& path) {
    const OwnedFile entry(OpenEntryItself(path, FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE));
    FILE_BASIC_INFO info;
    if (!entry.IsOpen() ||
        GetFileInformationByHandleEx(entry.Get(), FileBasicInfo, &info, sizeof info) == 0 ||
        (info.FileAttributes & FILE_ATTRIBUTE_READONLY) == 0) {
        return false;
    }
    info.FileAttributes &= ~DWORD{FILE_ATTRIBUTE_READONLY};
    if (info.FileAttributes == 0) {
        info.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    }
    // Zero times are left as they are.
    info.CreationTime.QuadPart = 0;
    info.LastAccessTime.QuadPart = 0;
    info.LastWriteTime.QuadPart = 0;
    info.ChangeTime.QuadPart = 0;
    return SetFileInformationByHandle(entry.Get(), FileBasicInfo, &info, sizeof info) != 0;
}

// DeleteFileW or RemoveDirectoryW, once more after a read-only mark was cleared: the system
// refuses to delete a read-only file (and on NTFS a read-only folder).
bool RemoveEntry(const std::wstring& path, BOOL(WINAPI* remove)(LPCWSTR)) {
    if (remove(path.c_str()) != 0) {
        return true;
    }
    return ClearReadOnly(path) && remove(path.c_str()) != 0;
}

// Deletes every entry of folder; true when all of them went. The folder is held open without
// delete sharing meanwhile: nobody can rename it or put a link in its place, so the paths below
// it lead where the search found them. A folder that is a link itself is not looked into.
bool RemoveEntries(const std::wstring& folder) {
    const OwnedFile pinned(HoldRealFolder(folder));
    if (!pinned.IsOpen()) {
        return true; // whether anything is left shows when the folder itself is removed
    }
    WIN32_FIND_DATAW entry;
    const OwnedFind search(FindFirstFileW(JoinPath(folder, L"*").c_str(), &entry));
    if (!search.IsOpen()) {
        return true;
    }
    bool allRemoved = true;
    do {
        const std::wstring child = JoinPath(folder, entry.cFileName);
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            if (IsDotEntry(entry.cFileName)) {
                continue;
            }
            // A junction or directory link (which the packaged program may have made) is removed
            // as a link: following it would delete whatever it points to outside the work folder.
            const bool isLink = (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
            if (isLink ? !RemoveEntry(child, RemoveDirectoryW) : !RemoveTree(child)) {
                allRemoved = false;
            }
        } else if (!RemoveEntry(child, DeleteFileW)) {
            allRemoved = false;
        }
    } while (FindNextFileW(search.Get(), &entry) != 0);
    return allRemoved;
}

} // namespace

bool RemoveTree(const std::wstring& folder) {
    // The folder is removed even after a failure below: it then fails too, because it is not empty.
    const bool entriesRemoved = RemoveEntries(folder);
    const bool folderRemoved = RemoveEntry(folder, RemoveDirectoryW);
    return entriesRemoved && folderRemoved;
}

HANDLE HoldRealFolder(const std::wstring& folder) {
    // Listing access: a handle with attribute access only records no sharing at all.
    const HANDLE handle =
        OpenEntryItself(folder, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE);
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
    if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
        return false;
    }
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}
