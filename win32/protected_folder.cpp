#include "win32/protected_folder.h"

#include <aclapi.h>
#include <sddl.h>

namespace {

// Rights that would let a holder change what lies in the folder or who may.
constexpr ACCESS_MASK kChangingRights = FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_DELETE_CHILD | DELETE |
                                        WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;

// NT SERVICE\TrustedInstaller, which owns the system's own folders; no well-known SID type names it.
bool IsTrustedInstaller(PSID sid) {
    static PSID trustedInstaller = [] {
        PSID made = nullptr;
        ConvertStringSidToSidW(L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464", &made);
        return made; // kept for the process's life
    }();
    return trustedInstaller != nullptr && EqualSid(sid, trustedInstaller) != 0;
}

bool IsTrusted(PSID sid, PSID standIn) {
    return sid != nullptr && (IsSystemOrAdministrators(sid) || IsTrustedInstaller(sid) ||
                              (standIn != nullptr && EqualSid(sid, standIn) != 0));
}

bool AllowsOnlyTrustedToChange(const ACL* acl, PSID standIn) {
    for (DWORD index = 0; index < acl->AceCount; ++index) {
        void* raw = nullptr;
        if (GetAce(const_cast<ACL*>(acl), index, &raw) == 0) {
            return false;
        }
        const auto* header = static_cast<const ACE_HEADER*>(raw);
        if ((header->AceFlags & INHERIT_ONLY_ACE) != 0 || header->AceType == ACCESS_DENIED_ACE_TYPE ||
            header->AceType == SYSTEM_MANDATORY_LABEL_ACE_TYPE || header->AceType == SYSTEM_AUDIT_ACE_TYPE) {
            continue; // does not apply to the folder itself, or takes rights away
        }
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) {
            return false; // object and conditional entries are not read here: not known to be safe
        }
        const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(raw);
        if ((allowed->Mask & kChangingRights) != 0 &&
            !IsTrusted(const_cast<DWORD*>(&allowed->SidStart), standIn)) {
            return false;
        }
    }
    return true;
}

} // namespace

bool IsSystemOrAdministrators(PSID sid) {
    return sid != nullptr &&
           (IsWellKnownSid(sid, WinLocalSystemSid) || IsWellKnownSid(sid, WinBuiltinAdministratorsSid));
}

bool IsProtectedRootDescriptor(PSECURITY_DESCRIPTOR descriptor, PSID standIn) {
    PSID owner = nullptr;
    BOOL ownerDefaulted = FALSE;
    BOOL hasDacl = FALSE;
    PACL dacl = nullptr;
    BOOL daclDefaulted = FALSE;
    return GetSecurityDescriptorOwner(descriptor, &owner, &ownerDefaulted) != 0 &&
           IsTrusted(owner, standIn) &&
           GetSecurityDescriptorDacl(descriptor, &hasDacl, &dacl, &daclDefaulted) != 0 && hasDacl &&
           dacl != nullptr && AllowsOnlyTrustedToChange(dacl, standIn);
}

bool IsProtectedFolder(HANDLE folder, PSID standIn) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(folder, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                        nullptr, nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
        return false;
    }
    const bool protectedFolder = IsProtectedRootDescriptor(descriptor, standIn);
    LocalFree(descriptor);
    return protectedFolder;
}

bool KeepsAccessLists(HANDLE entry) {
    DWORD volumeFlags = 0;
    return GetVolumeInformationByHandleW(entry, nullptr, 0, nullptr, nullptr, &volumeFlags, nullptr, 0) !=
               0 &&
           (volumeFlags & FILE_PERSISTENT_ACLS) != 0;
}
