/*
 * Builds the security attributes for a file only the current user may open. The constructor reads
 * the user's SID from the process token, writes it into an SDDL string and converts that to a
 * descriptor, which the destructor frees. The attributes point at that descriptor, so they are
 * valid only while the object lives.
 */
#include "tools/pack/owner_only_security.h"

#include <sddl.h>
#include <string>
#include <vector>

#include "tools/pack/pack_error.h"

namespace {

// The user's SID in its string form ("S-1-5-21-...").
std::wstring CurrentUserSid() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        return L"";
    }
    DWORD size = 0;
    // This call has no buffer and is expected to fail; it only reports the size needed.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<BYTE> buffer(size);
    std::wstring text;
    wchar_t* sid = nullptr;
    // The SID lies inside buffer, so it is converted while buffer still exists.
    if (size != 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size) &&
        ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &sid)) {
        text = sid;
        LocalFree(sid);
    }
    CloseHandle(token);
    return text;
}

} // namespace

OwnerOnlySecurity::OwnerOnlySecurity() {
    const std::wstring user = CurrentUserSid();
    // P: protected, so the folder's inheritable entries do not widen it; FA: full access.
    const std::wstring text = L"O:" + user + L"D:P(A;;FA;;;" + user + L")";
    // An empty user means the token or SID could not be read.
    if (user.empty() || !ConvertStringSecurityDescriptorToSecurityDescriptorW(text.c_str(), SDDL_REVISION_1,
                                                                              &descriptor_, nullptr)) {
        throw PackError("cannot make a security descriptor for the current user only");
    }
    attributes_.nLength = sizeof attributes_;
    attributes_.lpSecurityDescriptor = descriptor_;
    attributes_.bInheritHandle = FALSE;
}

OwnerOnlySecurity::~OwnerOnlySecurity() {
    LocalFree(descriptor_);
}
