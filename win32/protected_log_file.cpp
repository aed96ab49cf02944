#include "win32/protected_log_file.h"

#include <aclapi.h>

#include <algorithm>
#include <string_view>
#include <vector>

#include "win32/nt_relative_open.h"
#include "win32/protected_folder.h"
#include "win32/win_holders.h"

namespace {

constexpr ACCESS_MASK kReadFolder = FILE_TRAVERSE | FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | READ_CONTROL;
constexpr ACCESS_MASK kAddToFolder = FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY;
// Sharing of what the walk creates: nobody may delete or rename it while it is held.
constexpr ULONG kCreatedSharing = FILE_SHARE_READ | FILE_SHARE_WRITE;

bool IsFileName(const std::wstring& name) {
    if (name.empty() || name == L"." || name == L".." || name.back() == L'.' || name.back() == L' ') {
        return false;
    }
    for (const wchar_t c : name) {
        if (c < 32 || std::wstring_view(L"<>:\"/\\|?*").find(c) != std::wstring_view::npos) {
            return false;
        }
    }
    return true;
}

std::wstring FullPath(const std::wstring& path) {
    const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0) {
        return {};
    }
    std::wstring full(needed, L'\0');
    const DWORD length = GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
    if (length == 0 || length >= needed) {
        return {};
    }
    full.resize(length);
    return full;
}

bool IsReparsePoint(DWORD attributes) {
    return attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// entry, just opened by name in parent, is the entry itself: neither its handle nor the parent's
// listing says it is a link.
bool IsNoLink(HANDLE parent, HANDLE entry, const std::wstring& name) {
    FILE_ATTRIBUTE_TAG_INFO tag;
    return GetFileInformationByHandleEx(entry, FileAttributeTagInfo, &tag, sizeof tag) != 0 &&
           !IsReparsePoint(tag.FileAttributes) && !IsReparsePoint(ListedAttributes(parent, name));
}

// A folder that cannot be added to is still walked through (System32 is one): only a creation in it
// would need that right.
HANDLE OpenOrCreateFolder(HANDLE parent, const std::wstring& name, PSECURITY_DESCRIPTOR descriptor) {
    HANDLE folder = OpenEntryInFolder(parent, name, EntryKind::kFolder, kReadFolder | kAddToFolder);
    if (folder == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED) {
        folder = OpenEntryInFolder(parent, name, EntryKind::kFolder, kReadFolder);
    }
    if (folder == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_NOT_FOUND) {
        folder = CreateEntryInFolder(parent, name, EntryKind::kFolder, kReadFolder | kAddToFolder,
                                     kCreatedSharing, descriptor);
    }
    return folder;
}

HANDLE OpenOrCreateFile(HANDLE folder, const std::wstring& name, PSECURITY_DESCRIPTOR descriptor) {
    const HANDLE file = OpenEntryInFolder(folder, name, EntryKind::kFile, kProtectedLogAccess);
    if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_NOT_FOUND) {
        return file;
    }
    return CreateEntryInFolder(folder, name, EntryKind::kFile, kProtectedLogAccess, kCreatedSharing,
                               descriptor);
}

bool IsOwnedByTrusted(HANDLE file, PSID ownerStandIn) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                        &descriptor) != ERROR_SUCCESS) {
        return false;
    }
    const bool trusted =
        IsSystemOrAdministrators(owner) || (ownerStandIn != nullptr && EqualSid(owner, ownerStandIn));
    LocalFree(descriptor);
    return trusted;
}

bool IsSingleNamedDiskFile(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION information;
    return GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &information) != 0 &&
           (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && information.nNumberOfLinks == 1;
}

} // namespace

bool SplitLogPath(const std::wstring& path, std::wstring& root, std::vector<std::wstring>& names) {
    const std::wstring full = FullPath(path);
    const bool driveLetter = full.size() > 3 &&
                             ((full[0] >= L'A' && full[0] <= L'Z') || (full[0] >= L'a' && full[0] <= L'z')) &&
                             full[1] == L':' && full[2] == L'\\';
    if (!driveLetter) {
        return false; // a share, a device, "\\?\" and "\\.\" forms
    }
    root = full.substr(0, 3);
    names.clear();
    size_t begin = 3;
    while (begin <= full.size()) {
        const size_t end = std::min(full.find(L'\\', begin), full.size());
        names.push_back(full.substr(begin, end - begin));
        if (!IsFileName(names.back())) {
            return false;
        }
        begin = end + 1;
    }
    return true;
}

HANDLE OpenProtectedLogFile(const std::wstring& path, PSECURITY_DESCRIPTOR descriptor, PSID ownerStandIn) {
    std::wstring root;
    std::vector<std::wstring> names;
    // A drive letter may name a share too (a mapped drive): refused as the share's own path is.
    if (!SplitLogPath(path, root, names) || GetDriveTypeW(root.c_str()) == DRIVE_REMOTE) {
        return INVALID_HANDLE_VALUE;
    }
    const auto openRoot = [&root](ACCESS_MASK access) {
        return CreateFileW(root.c_str(), access | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    };
    OwnedFile folder(openRoot(kReadFolder | kAddToFolder));
    if (!folder.IsOpen()) {
        folder.Reset(openRoot(kReadFolder));
    }
    if (!folder.IsOpen() || !KeepsAccessLists(folder.Get())) {
        return INVALID_HANDLE_VALUE;
    }
    // Each folder stays held until the next is open, so it cannot be renamed or replaced meanwhile.
    for (size_t index = 0; index + 1 < names.size(); ++index) {
        OwnedFile next(OpenOrCreateFolder(folder.Get(), names[index], descriptor));
        if (!next.IsOpen() || !IsNoLink(folder.Get(), next.Get(), names[index])) {
            return INVALID_HANDLE_VALUE;
        }
        folder.Reset(next.Release());
    }
    if (!IsProtectedFolder(folder.Get(), ownerStandIn)) {
        return INVALID_HANDLE_VALUE;
    }
    const std::wstring& name = names.back();
    OwnedFile file(OpenOrCreateFile(folder.Get(), name, descriptor));
    if (!file.IsOpen() || !IsNoLink(folder.Get(), file.Get(), name) || !IsSingleNamedDiskFile(file.Get()) ||
        !IsOwnedByTrusted(file.Get(), ownerStandIn)) {
        return INVALID_HANDLE_VALUE;
    }
    return file.Release();
}
