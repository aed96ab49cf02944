// Whether anybody can see, read from the real window station: the interactive one is visible, a
// station made with CreateWindowStationW is not (under Wine as under Windows).
#include <windows.h>
#include <gtest/gtest.h>

#include "app/audience.h"

namespace {

TEST(Audience, VisibleStationSeenHiddenStationNot) {
    const HWINSTA own = GetProcessWindowStation();
    ASSERT_NE(own, nullptr);
    EXPECT_TRUE(AnybodyCanSee());

    const HWINSTA hidden = CreateWindowStationW(nullptr, 0, WINSTA_ALL_ACCESS, nullptr);
    ASSERT_NE(hidden, nullptr) << GetLastError();
    ASSERT_TRUE(SetProcessWindowStation(hidden)) << GetLastError();
    const bool seenOnHidden = AnybodyCanSee();
    ASSERT_TRUE(SetProcessWindowStation(own));
    CloseWindowStation(hidden);

    EXPECT_FALSE(seenOnHidden);
    EXPECT_TRUE(AnybodyCanSee());
}

} // namespace
