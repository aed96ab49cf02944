// The leftover marker's name form.
#include <string>

#include <windows.h>
#include <gtest/gtest.h>

#include "win32/leftover_marker.h"
#include "win32/work_folder.h"

namespace {

TEST(IsRegistryGuidName, OnlyTheFormMakeGuidNameGives) {
    const std::wstring good = L"{0123ABCD-4567-89EF-ABCD-0123456789AB}";
    EXPECT_TRUE(IsRegistryGuidName(good));
    // A fresh name ties the check to its maker: changing the form in one of the two alone fails
    // here.
    EXPECT_TRUE(IsRegistryGuidName(MakeGuidName()));
    // The good name has 38 characters, so substr(0, 37) loses just the closing brace. From the
    // lower-case name on, the bad ones keep that length, and a check of length alone would let
    // them through.
    for (const std::wstring& bad : {std::wstring(L""), good.substr(1), good.substr(0, 37), good + L"}",
                                    std::wstring(L"{0123abcd-4567-89EF-ABCD-0123456789AB}"),
                                    std::wstring(L"{0123ABCD-4567-89EF-ABCD-0123456789AG}"),
                                    std::wstring(L"{0123ABCD-4567-89EF-ABCD_0123456789AB}"),
                                    std::wstring(L"{0123ABCD-4567-89EF-ABCD-0123456789A\\}"),
                                    std::wstring(L"(0123ABCD-4567-89EF-ABCD-0123456789AB)"),
                                    std::wstring(L"{0123ABCD-4567-89EF-ABCD0-123456789AB}")}) {
        EXPECT_FALSE(IsRegistryGuidName(bad)) << testing::PrintToString(bad);
    }
}

} // namespace
