#include "win32/work_folder_security.h"

#include <aclapi.h>
#include <sddl.h>

#include <vector>

#include "win32/win_holders.h"

namespace {

// Folders and files below inherit every entry (OICI).
constexpr wchar_t kSystemFull[] = L"(A;OICI;FA;;;SY)";
constexpr wchar_t kAdministratorsFull[] = L"(A;OICI;FA;;;BA)";
// Opens the SACL part, so it has to follow the last access entry of the D: part.
constexpr wchar_t kHighNoWriteUp[] = L"S:(ML;OICI;NW;;;HI)";

// Asks twice: the first call only reports the size, the second fills the buffer. Empty means
// failure. A SID in the result points into this buffer, so the vector must outlive its use.
std::vector<uint8_t> TokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS infoClass) {
    DWORD size = 0;
    GetTokenInformation(token, infoClass, nullptr, 0, &size);
    std::vector<uint8_t> buffer(size);
    if (size == 0 || GetTokenInformation(token, infoClass, buffer.data(), size, &size) == 0) {
        buffer.clear();
    }
    return buffer;
}

std::wstring SidText(PSID sid) {
    LocalText text;
    if (ConvertSidToStringSidW(sid, text.Put()) == 0) {
        return {};
    }
    return text.Get();
}

bool IsHighIntegrityOrAbove(HANDLE token) {
    const std::vector<uint8_t> label = TokenInformation(token, TokenIntegrityLevel);
    if (label.empty()) {
        return false;
    }
    const PSID sid = reinterpret_cast<const TOKEN_MANDATORY_LABEL*>(label.data())->Label.Sid;
    // The level is the label SID's last sub-authority: S-1-16-12288 reaches high, S-1-16-8192
    // (medium) does not. A count of 0 would make the index wrap around.
    const DWORD count = *GetSidSubAuthorityCount(sid);
    return count != 0 && *GetSidSubAuthority(sid, count - 1) >= SECURITY_MANDATORY_HIGH_RID;
}

} // namespace

std::wstring WorkFolderSddl(TokenKind kind, const std::wstring& userSid) {
    if (kind == TokenKind::kOrdinaryUser) {
        return L"D:P(A;OICI;FA;;;" + userSid + L")" + kSystemFull + kAdministratorsFull;
    }
    return std::wstring(L"D:P") + kSystemFull + kAdministratorsFull + L"(A;OICI;FRFX;;;" + userSid + L")" +
           kHighNoWriteUp;
}

std::wstring TokenUserSid(HANDLE token) {
    const std::vector<uint8_t> user = TokenInformation(token, TokenUser);
    return user.empty() ? std::wstring()
                        : SidText(reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid);
}

TokenKind KindOfToken(HANDLE token) {
    TOKEN_ELEVATION elevation = {};
    DWORD size = 0;
    // A failed query counts as not elevated; the two tests below can still decide otherwise.
    const bool elevated =
        GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size) != 0 &&
        elevation.TokenIsElevated != 0;
    const bool system = TokenUserSid(token) == L"S-1-5-18";
    return elevated || system || IsHighIntegrityOrAbove(token) ? TokenKind::kElevatedOrSystem
                                                               : TokenKind::kOrdinaryUser;
}

std::wstring AccessEntries(PSECURITY_DESCRIPTOR descriptor) {
    LocalText text;
    if (descriptor == nullptr ||
        ConvertSecurityDescriptorToStringSecurityDescriptorW(
            descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, text.Put(), nullptr) == 0) {
        return {};
    }
    const std::wstring dacl = text.Get();
    const size_t first = dacl.find(L'(');
    return first == std::wstring::npos ? std::wstring() : dacl.substr(first);
}

std::wstring ReportedAccessEntries(HANDLE entry) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(entry, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr, nullptr,
                        &descriptor) != ERROR_SUCCESS) {
        return {};
    }
    std::wstring entries = AccessEntries(descriptor);
    LocalFree(descriptor);
    return entries;
}

WorkFolderSecurity::WorkFolderSecurity(TokenKind kind) {
    OwnedHandle token;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.Put()) == 0) {
        return;
    }
    const std::wstring user = TokenUserSid(token.Get());
    if (user.empty() ||
        ConvertStringSecurityDescriptorToSecurityDescriptorW(WorkFolderSddl(kind, user).c_str(),
                                                             SDDL_REVISION_1, &descriptor_, nullptr) == 0) {
        descriptor_ = nullptr;
    }
}

WorkFolderSecurity::~WorkFolderSecurity() {
    // The conversion allocates with LocalAlloc, and LocalFree accepts the null of a failed
    // construction.
    LocalFree(descriptor_);
}
