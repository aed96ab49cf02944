// The lowered rights of the leftover sweep.
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include <windows.h>
#include <gtest/gtest.h>

#include "app/deny_only_groups.h"
#include "app/user_rights.h"
#include "win32/win_holders.h"

namespace {

bool InAdministrators() {
    std::array<uint8_t, SECURITY_MAX_SID_SIZE> administrators{};
    DWORD size = static_cast<DWORD>(administrators.size());
    EXPECT_TRUE(CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators.data(), &size));
    BOOL member = FALSE;
    EXPECT_TRUE(CheckTokenMembership(nullptr, administrators.data(), &member));
    return member != FALSE;
}

} // namespace

// The sweep's rights are never more than another program of the user has. The test process runs
// elevated (as Wine runs every process), so the scope must lower it: inside the scope the thread
// is not in Administrators; afterwards it is itself again. (Wine accepts the lowering of the
// integrity level and the removal of privileges but keeps both as they were, so those parts are
// not checked here.)
TEST(UserRightsScope, LowersAnElevatedProcessInsideTheScope) {
    HANDLE process = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &process));
    TOKEN_ELEVATION_TYPE type = TokenElevationTypeDefault;
    DWORD size = 0;
    ASSERT_TRUE(GetTokenInformation(process, TokenElevationType, &type, sizeof type, &size));
    CloseHandle(process);
    ASSERT_EQ(type, TokenElevationTypeFull) << "the test needs an elevated process to lower";
    ASSERT_TRUE(InAdministrators()) << "the test needs an elevated process to lower";
    {
        const UserRightsScope scope;
        ASSERT_TRUE(scope.Held());
        EXPECT_FALSE(InAdministrators());
        HANDLE inside = nullptr;
        EXPECT_TRUE(OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &inside))
            << "the thread wears a token";
        CloseHandle(inside);
    }
    HANDLE after = nullptr;
    EXPECT_FALSE(OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &after));
    EXPECT_TRUE(InAdministrators());
}

// Inside the scope the thread's token holds every group of the deny-only set for deny only, and the
// user's ordinary groups as they were. (Under Wine the set is Administrators and what Wine's linked
// token leaves out; domain groups and operators show on Windows only.)
TEST(UserRightsScope, HoldsTheDenyOnlySetForDenyOnly) {
    OwnedHandle process;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, process.Put()));
    const std::optional<std::vector<TokenGroup>> elevated = ReadTokenGroups(process.Get());
    ASSERT_TRUE(elevated.has_value());
    const std::vector<SidBytes> denied = DenyOnlyGroups(*elevated, ReadLinkedTokenGroups(process.Get()));
    ASSERT_FALSE(denied.empty());

    const UserRightsScope scope;
    ASSERT_TRUE(scope.Held());
    OwnedHandle thread;
    ASSERT_TRUE(OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, thread.Put()));
    const std::optional<std::vector<TokenGroup>> lowered = ReadTokenGroups(thread.Get());
    ASSERT_TRUE(lowered.has_value());
    for (const TokenGroup& group : *lowered) {
        const bool inSet = std::find(denied.begin(), denied.end(), group.sid) != denied.end();
        const auto before = std::find_if(elevated->begin(), elevated->end(),
                                         [&](const TokenGroup& g) { return g.sid == group.sid; });
        const bool denyOnly = (group.attributes & SE_GROUP_USE_FOR_DENY_ONLY) != 0;
        if (inSet) {
            EXPECT_TRUE(denyOnly) << "group " << before - elevated->begin();
        } else if (before != elevated->end() && (before->attributes & SE_GROUP_ENABLED) != 0) {
            EXPECT_FALSE(denyOnly) << "group " << before - elevated->begin();
        }
    }
}
