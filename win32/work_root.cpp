#include "win32/work_root.h"

#include <vector>

#include "win32/protected_folder.h"
#include "win32/win_holders.h"

namespace {

// How a root is opened: as the user's own (wherever the user's links lead), or as the folder itself
// (a link is refused) on a volume that keeps access lists.
enum class RootCheck {
    kUsersOwn,
    kItselfOnAclVolume,
};

// The folder with the root's rights, or INVALID_HANDLE_VALUE when it is not a folder passing check.
HANDLE OpenRootFolder(const std::wstring& path, RootCheck check) {
    const bool itself = check == RootCheck::kItselfOnAclVolume;
    OwnedFile folder(CreateFileW(
        path.c_str(), kWorkRootAccess, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | (itself ? FILE_FLAG_OPEN_REPARSE_POINT : 0), nullptr));
    const DWORD refused = itself ? FILE_ATTRIBUTE_REPARSE_POINT : 0;
    FILE_ATTRIBUTE_TAG_INFO tag;
    if (!folder.IsOpen() ||
        GetFileInformationByHandleEx(folder.Get(), FileAttributeTagInfo, &tag, sizeof tag) == 0 ||
        (tag.FileAttributes & (FILE_ATTRIBUTE_DIRECTORY | refused)) != FILE_ATTRIBUTE_DIRECTORY) {
        return INVALID_HANDLE_VALUE;
    }
    if (itself && !KeepsAccessLists(folder.Get())) {
        return INVALID_HANDLE_VALUE;
    }
    return folder.Release();
}

std::wstring SystemWindowsFolder() {
    const UINT needed = GetSystemWindowsDirectoryW(nullptr, 0);
    if (needed == 0) {
        return {};
    }
    std::vector<wchar_t> buffer(needed, L'\0');
    const UINT length = GetSystemWindowsDirectoryW(buffer.data(), needed);
    // The first call counts the terminating null, the second does not: C:\Windows needs 11 and
    // then returns 10. A length of needed or more means that the text did not fit.
    if (length == 0 || length >= needed) {
        return {};
    }
    std::wstring folder(buffer.data(), length);
    if (folder.back() != L'\\') {
        folder += L'\\';
    }
    return folder;
}

WorkRoot OpenElevatedRoot() {
    const std::wstring windows = SystemWindowsFolder();
    if (windows.empty()) {
        return {};
    }
    const std::wstring systemTemp = windows + L"SystemTemp\\";
    const HANDLE own = OpenRootFolder(systemTemp, RootCheck::kItselfOnAclVolume);
    if (own != INVALID_HANDLE_VALUE) {
        // A SystemTemp that cannot be opened with all the root's rights never gets here; one that
        // opens but is not protected is closed below. Both cases go on to Temp, which is marked as
        // shared instead of being tested for protection.
        if (IsProtectedFolder(own)) {
            return WorkRoot(systemTemp, own, false);
        }
        CloseHandle(own);
    }
    const std::wstring sharedTemp = windows + L"Temp\\";
    const HANDLE shared = OpenRootFolder(sharedTemp, RootCheck::kItselfOnAclVolume);
    return shared != INVALID_HANDLE_VALUE ? WorkRoot(sharedTemp, shared, true) : WorkRoot();
}

// The user's own folder, wherever the user's links lead: nothing of another user's decides it.
WorkRoot OpenUserTemp(const std::wstring& tempPath) {
    if (tempPath.empty()) {
        return {}; // the root of the current drive is no temporary folder
    }
    const HANDLE folder = OpenRootFolder(tempPath, RootCheck::kUsersOwn);
    return folder != INVALID_HANDLE_VALUE ? WorkRoot(tempPath, folder, false) : WorkRoot();
}

} // namespace

WorkRoot::WorkRoot(std::wstring path, HANDLE handle, bool sharedWithOtherUsers)
    : path_(std::move(path)), handle_(handle), sharedWithOtherUsers_(sharedWithOtherUsers) {}

WorkRoot::WorkRoot(WorkRoot&& other) noexcept
    : path_(std::move(other.path_)), handle_(other.handle_),
      sharedWithOtherUsers_(other.sharedWithOtherUsers_) {
    // Leaves the source not open, so that only one of the two destructors closes the handle.
    other.handle_ = INVALID_HANDLE_VALUE;
}

WorkRoot& WorkRoot::operator=(WorkRoot&& other) noexcept {
    // Without this test, self-assignment would close the handle and then lose it.
    if (this != &other) {
        if (IsOpen()) {
            CloseHandle(handle_);
        }
        path_ = std::move(other.path_);
        handle_ = other.handle_;
        sharedWithOtherUsers_ = other.sharedWithOtherUsers_;
        other.handle_ = INVALID_HANDLE_VALUE;
    }
    return *this;
}

WorkRoot::~WorkRoot() {
    if (IsOpen()) {
        CloseHandle(handle_);
    }
}

WorkRoot OpenWorkRoot(TokenKind kind, const std::wstring& tempPath) {
    return kind == TokenKind::kOrdinaryUser ? OpenUserTemp(tempPath) : OpenElevatedRoot();
}
