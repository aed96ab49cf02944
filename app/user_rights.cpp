/*
 * Settles once, in the constructor, whether the calling thread may go on with the rights it has,
 * judging by the elevation type of the process token. A fully elevated token counts as held only
 * after a restricted copy has been made and impersonated; a failed query or step leaves held_
 * false. The destructor ends the impersonation, so the scope must end on the thread that began it.
 */
#include "app/user_rights.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "app/deny_only_groups.h"
#include "win32/win_holders.h"

namespace {

// A well-known SID in a buffer of the largest SID size.
struct WellKnownSid {
    explicit WellKnownSid(WELL_KNOWN_SID_TYPE type) {
        DWORD size = static_cast<DWORD>(bytes.size());
        made = CreateWellKnownSid(type, nullptr, bytes.data(), &size) != 0;
    }
    PSID Get() { return bytes.data(); }
    std::array<uint8_t, SECURITY_MAX_SID_SIZE> bytes{};
    bool made = false;
};

// The elevated token with what elevation added taken away again.
bool MakeUserToken(HANDLE elevated, OwnedHandle& restricted) {
    WellKnownSid medium(WinMediumLabelSid);
    const std::optional<std::vector<TokenGroup>> groups = ReadTokenGroups(elevated);
    if (!medium.made || !groups) {
        return false;
    }
    const std::vector<SidBytes> denied = DenyOnlyGroups(*groups, ReadLinkedTokenGroups(elevated));
    std::vector<SID_AND_ATTRIBUTES> denyOnly;
    for (const SidBytes& sid : denied) {
        // The entry only points at the SID bytes, so denied has to stay alive and unchanged until
        // CreateRestrictedToken returns.
        denyOnly.push_back({const_cast<uint8_t*>(sid.data()), 0});
    }
    if (CreateRestrictedToken(elevated, DISABLE_MAX_PRIVILEGE, static_cast<DWORD>(denyOnly.size()),
                              denyOnly.data(), 0, nullptr, 0, nullptr, restricted.Put()) == 0) {
        return false;
    }
    TOKEN_MANDATORY_LABEL label = {{medium.Get(), SE_GROUP_INTEGRITY}};
    return SetTokenInformation(restricted.Get(), TokenIntegrityLevel, &label,
                               sizeof label + GetLengthSid(medium.Get())) != 0;
}

} // namespace

UserRightsScope::UserRightsScope() {
    OwnedHandle process;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY | TOKEN_DUPLICATE | TOKEN_ASSIGN_PRIMARY,
                         process.Put()) == 0) {
        return;
    }
    TOKEN_ELEVATION_TYPE type = TokenElevationTypeDefault;
    DWORD size = 0;
    if (GetTokenInformation(process.Get(), TokenElevationType, &type, sizeof type, &size) == 0) {
        return;
    }
    // Default: no split token, so every program of this user runs with these same rights.
    if (type != TokenElevationTypeFull) {
        // The limited half of a split token ends here too, since it is already the filtered one.
        held_ = true;
        return;
    }
    OwnedHandle user;
    // The impersonation outlasts the handle, so user may close it when the constructor returns.
    if (MakeUserToken(process.Get(), user) && ImpersonateLoggedOnUser(user.Get()) != 0) {
        impersonating_ = true;
        held_ = true;
    }
}

UserRightsScope::~UserRightsScope() {
    // Where no lowering was needed, held_ is true without impersonation and there is nothing to
    // revert.
    if (impersonating_) {
        RevertToSelf();
    }
}
