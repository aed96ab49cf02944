#include <cstdio>
#include <string>

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include "tools/pack/key_options.h"
#include "tools/pack/utf16.h"
#include "tools/pack/windows_path.h"

namespace {

constexpr DWORD kReadRights = FILE_READ_DATA | GENERIC_READ | GENERIC_ALL;

bool IsWellKnown(PSID sid, WELL_KNOWN_SID_TYPE type) {
    BYTE buffer[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof buffer;
    return CreateWellKnownSid(type, nullptr, buffer, &size) && EqualSid(sid, buffer);
}

// The account's name ("Everyone", "BUILTIN\\Users"), or the SID's text when it has none.
std::string SidText(PSID sid) {
    wchar_t name[256] = {};
    wchar_t domain[256] = {};
    DWORD nameSize = 256;
    DWORD domainSize = 256;
    SID_NAME_USE use = SidTypeUnknown;
    if (LookupAccountSidW(nullptr, sid, name, &nameSize, domain, &domainSize, &use)) {
        return Utf16ToUtf8(domain[0] != L'\0' ? std::wstring(domain) + L"\\" + name : std::wstring(name));
    }
    wchar_t* text = nullptr;
    if (!ConvertSidToStringSidW(sid, &text)) {
        return "?";
    }
    std::string result = Utf16ToUtf8(text);
    LocalFree(text);
    return result;
}

// The first one besides the owner, SYSTEM and Administrators whom the DACL lets read; "" for none.
std::string OtherReader(PSID owner, PACL dacl) {
    if (dacl == nullptr) {
        return "everyone (the file has no DACL)";
    }
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        if (!GetAce(dacl, i, &ace) || static_cast<ACE_HEADER*>(ace)->AceType != ACCESS_ALLOWED_ACE_TYPE ||
            (static_cast<ACE_HEADER*>(ace)->AceFlags & INHERIT_ONLY_ACE) != 0) {
            continue;
        }
        const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        PSID sid = const_cast<DWORD*>(&allowed->SidStart);
        if ((allowed->Mask & kReadRights) != 0 && !(owner != nullptr && EqualSid(sid, owner)) &&
            !IsWellKnown(sid, WinLocalSystemSid) && !IsWellKnown(sid, WinBuiltinAdministratorsSid) &&
            !IsWellKnown(sid, WinCreatorOwnerSid)) {
            return SidText(sid);
        }
    }
    return "";
}

} // namespace

void WarnIfKeyReadableByOthers(const std::string& path) {
    const std::wstring wide = WindowsPath(path);
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (wide.empty() || GetNamedSecurityInfoW(wide.c_str(), SE_FILE_OBJECT,
                                              OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                                              nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS) {
        return;
    }
    const std::string reader = OtherReader(owner, dacl);
    LocalFree(descriptor);
    if (!reader.empty()) {
        std::fprintf(stderr,
                     "tarnwick-pack: warning: the private key %s can be read by others (%s); let only "
                     "yourself read it: icacls \"%s\" /inheritance:r /grant:r \"%%USERNAME%%:F\"\n",
                     path.c_str(), reader.c_str(), path.c_str());
    }
}
