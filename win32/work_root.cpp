/*
 * Picks the root folder by token kind and returns it as a WorkRoot that owns the open handle. An
 * ordinary user's path is opened as given; otherwise the two system folders are tried in turn, the
 * first accepted only if its owner and access list pass the protection test. Kind, volume and
 * security are all read from the opened handle, not looked up by path again, so the folder that
 * was judged is the folder that is used. A failure yields a WorkRoot that is not open.
 */
#include "win32/work_root.h"

#include <aclapi.h>
#include <sddl.h>

#include <vector>

#include "win32/win_holders.h"

namespace {

// Rights that would let a holder change what lies in the folder or who may.
constexpr ACCESS_MASK kChangingRights = FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_DELETE_CHILD | DELETE |
                                        WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;

bool IsSystemOrAdministrators(PSID sid) {
    return sid != nullptr &&
           (IsWellKnownSid(sid, WinLocalSystemSid) || IsWellKnownSid(sid, WinBuiltinAdministratorsSid));
}

// One entry that grants someone else a changing right is enough to refuse. Read and execute
// (0x1200A9) shares no bit with kChangingRights and passes for anyone; with FILE_ADD_FILE (0x2)
// added it is refused. An empty list passes because it grants nothing. The caller has to rule out
// a null list first.
bool AllowsOnlySystemAndAdministratorsToChange(const ACL* acl) {
    for (DWORD index = 0; index < acl->AceCount; ++index) {
        void* raw = nullptr;
        if (GetAce(const_cast<ACL*>(acl), index, &raw) == 0) {
            return false;
        }
        const auto* header = static_cast<const ACE_HEADER*>(raw);
        // Skipping deny entries errs on the strict side: an allow entry counts even where a deny
        // entry would cancel it.
        if ((header->AceFlags & INHERIT_ONLY_ACE) != 0 || header->AceType == ACCESS_DENIED_ACE_TYPE ||
            header->AceType == SYSTEM_MANDATORY_LABEL_ACE_TYPE || header->AceType == SYSTEM_AUDIT_ACE_TYPE) {
            continue; // does not apply to the folder itself, or takes rights away
        }
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) {
            return false; // object and conditional entries are not read here: not known to be safe
        }
        const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(raw);
        // SidStart is the first DWORD of a SID stored inside the entry, so its address is the SID.
        if ((allowed->Mask & kChangingRights) != 0 &&
            !IsSystemOrAdministrators(const_cast<DWORD*>(&allowed->SidStart))) {
            return false;
        }
    }
    return true;
}

// How a root is opened: as the user's own (wherever the user's links lead), or as the folder itself
// (a link is refused) on a volume that keeps access lists.
enum class RootCheck {
    kUsersOwn,
    kItselfOnAclVolume,
};

// The folder with the root's rights, or INVALID_HANDLE_VALUE when it is not a folder passing check.
HANDLE OpenRootFolder(const std::wstring& path, RootCheck check) {
    const bool itself = check == RootCheck::kItselfOnAclVolume;
    // Backup semantics are what lets CreateFileW open a directory at all.
    OwnedFile folder(CreateFileW(
        path.c_str(), kWorkRootAccess, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | (itself ? FILE_FLAG_OPEN_REPARSE_POINT : 0), nullptr));
    // Adding the reparse bit to the mask makes one comparison test both conditions: a junction
    // (0x410) masked with 0x410 is not 0x10 and is refused, a plain folder is 0x10 and passes, and
    // a file lacks the bit in either mode.
    const DWORD refused = itself ? FILE_ATTRIBUTE_REPARSE_POINT : 0;
    FILE_ATTRIBUTE_TAG_INFO tag;
    DWORD volumeFlags = 0;
    if (!folder.IsOpen() ||
        GetFileInformationByHandleEx(folder.Get(), FileAttributeTagInfo, &tag, sizeof tag) == 0 ||
        (tag.FileAttributes & (FILE_ATTRIBUTE_DIRECTORY | refused)) != FILE_ATTRIBUTE_DIRECTORY) {
        return INVALID_HANDLE_VALUE;
    }
    // On a volume without persistent access lists, the descriptor given to new entries would
    // protect nothing.
    if (itself && (GetVolumeInformationByHandleW(folder.Get(), nullptr, 0, nullptr, nullptr, &volumeFlags,
                                                 nullptr, 0) == 0 ||
                   (volumeFlags & FILE_PERSISTENT_ACLS) == 0)) {
        return INVALID_HANDLE_VALUE;
    }
    return folder.Release();
}

bool IsProtectedFolder(HANDLE folder) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(folder, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                        nullptr, nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
        return false;
    }
    // The owner and the list point into the descriptor, so the verdict has to be reached before it
    // is freed.
    const bool protectedFolder = IsProtectedRootDescriptor(descriptor);
    LocalFree(descriptor);
    return protectedFolder;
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

// The owner is tested as well as the list, because an owner can normally rewrite the list whatever
// it says. A missing or null list grants everyone full access, so both are refused before the
// entries are walked; the order of the && terms also keeps a null pointer from reaching that walk.
bool IsProtectedRootDescriptor(PSECURITY_DESCRIPTOR descriptor) {
    PSID owner = nullptr;
    BOOL ownerDefaulted = FALSE;
    BOOL hasDacl = FALSE;
    PACL dacl = nullptr;
    BOOL daclDefaulted = FALSE;
    return GetSecurityDescriptorOwner(descriptor, &owner, &ownerDefaulted) != 0 &&
           IsSystemOrAdministrators(owner) &&
           GetSecurityDescriptorDacl(descriptor, &hasDacl, &dacl, &daclDefaulted) != 0 && hasDacl &&
           dacl != nullptr && AllowsOnlySystemAndAdministratorsToChange(dacl);
}
