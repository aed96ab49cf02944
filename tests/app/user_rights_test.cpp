// The lowered rights of the leftover sweep.
#include <array>
#include <cstdint>

#include <windows.h>
#include <gtest/gtest.h>

#include "app/user_rights.h"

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
