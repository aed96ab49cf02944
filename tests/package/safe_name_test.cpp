#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "package/safe_name.h"

namespace {

// The same rule must hold for the launcher's UTF-16 names and the packager's char16_t names.
void ExpectVerdict(const std::u16string& name, bool safe) {
    EXPECT_EQ(IsSafeName(std::u16string_view(name)), safe) << "char16_t name of " << name.size() << " units";
    const std::wstring wide(name.begin(), name.end());
    EXPECT_EQ(IsSafeName(std::wstring_view(wide)), safe) << testing::PrintToString(wide);
}

TEST(SafeName, AcceptsOrdinaryComponents) {
    for (const std::u16string name :
         {u"a.txt", u".hidden", u"...x", u"console.txt", u"COM0", u"LPT10", u"nul_", u"CONIN", u"x.y.z",
          u"\u00fcber \u20ac", u"\U0001F600.txt", u"a b"}) {
        ExpectVerdict(name, true);
    }
}

TEST(SafeName, RefusesWhatLeavesTheFolderRenamesOrNamesADevice) {
    for (const std::u16string name :
         {u"",           u".",         u"..",          u"a/b",       u"a\\b",     u"C:",
          u"x:y.exe",    u"a<b",       u"a>b",         u"a\"b",      u"a|b",      u"a?b",
          u"a*b",        u"trailing.", u"space ",      u"CON",       u"con",      u"nul.txt",
          u"Aux.tar.gz", u"nul .txt",  u"PRN",         u"COM1",      u"lpt9.log", u"COM\u00b9",
          u"lpt\u00b3",  u"CONIN$",    u"conout$.txt", u"tab\tname", u"a\x1f"}) {
        ExpectVerdict(name, false);
    }
    ExpectVerdict(std::u16string(u"nul\0byte", 8), false);
}

TEST(SafeName, RelativePathsStayInsideTheirFolder) {
    struct Case {
        std::u16string path;
        bool safe;
    };
    const Case cases[] = {
        {u"setup.exe", true},  {u"bin\\setup.exe", true}, {u"bin/sub/x.exe", true},
        {u"evil", true},       {u"..\\x.exe", false},     {u"a\\..\\..\\x.exe", false},
        {u"C:\\x.exe", false}, {u"\\\\s\\x.exe", false},  {u"\\\\?\\C:\\x.exe", false},
        {u"\\x.exe", false},   {u"/x.exe", false},        {u"x:y.exe", false},
        {u"CON", false},       {u"bin\\nul.txt", false},  {u"bin\\\\x.exe", false},
        {u"bin\\", false},     {u".\\x.exe", false},      {u"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsSafeRelativePath(std::u16string_view(c.path)), c.safe) << c.path.size() << " units";
        const std::wstring wide(c.path.begin(), c.path.end());
        EXPECT_EQ(IsSafeRelativePath(std::wstring_view(wide)), c.safe) << testing::PrintToString(wide);
    }
}

// The program field's rule: empty and "." components dropped as in entry names, everything else the
// component rule refuses still refused, and the refused component named.
TEST(SafeName, ProgramPathsAreReadAsEntryNames) {
    struct Case {
        std::u16string path;
        std::optional<std::u16string> normalized;
        std::u16string fault;
    };
    const Case cases[] = {
        {u"setup.exe", u"setup.exe", u""},
        {u".\\x.exe", u"x.exe", u""},
        {u"./x.exe", u"x.exe", u""},
        {u"bin\\\\setup.exe", u"bin\\setup.exe", u""},
        {u"bin/./sub//x.exe", u"bin\\sub\\x.exe", u""},
        {u"bin\\", u"bin", u""},
        {u"\\x.exe", std::nullopt, u""},
        {u"/x.exe", std::nullopt, u""},
        {u"\\\\s\\x.exe", std::nullopt, u""},
        {u".", std::nullopt, u""},
        {u".\\.\\", std::nullopt, u""},
        {u"", std::nullopt, u""},
        {u"..\\x.exe", std::nullopt, u".."},
        {u"a\\.\\..\\x.exe", std::nullopt, u".."},
        {u"C:\\x.exe", std::nullopt, u"C:"},
        {u"bin\\nul.txt", std::nullopt, u"nul.txt"},
        {u"x.exe.", std::nullopt, u"x.exe."},
    };
    for (const Case& c : cases) {
        std::u16string fault = u"before";
        EXPECT_EQ(NormalizedSafePath(std::u16string_view(c.path), &fault), c.normalized)
            << c.path.size() << " units";
        EXPECT_EQ(fault, c.fault) << c.path.size() << " units";
        const std::wstring wide(c.path.begin(), c.path.end());
        const std::optional<std::wstring> wideNormalized = NormalizedSafePath(std::wstring_view(wide));
        EXPECT_EQ(wideNormalized.has_value(), c.normalized.has_value()) << testing::PrintToString(wide);
    }
}

} // namespace
