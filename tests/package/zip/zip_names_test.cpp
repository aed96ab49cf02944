#include <windows.h>
#include <gtest/gtest.h>

#include "package/zip/zip_names.h"
#include "package/zip/zip_storage.h"
#include "tests/package/zip/zip_test_support.h"

namespace {

struct SafeCase {
    std::wstring name;
    std::vector<std::wstring> components;
    bool isFolder;
};

TEST(ZipNames, SplitsSafeNamesIntoOneComponentPerLevel) {
    const SafeCase cases[] = {
        {L"a.txt", {L"a.txt"}, false},
        {L"a/b/c.txt", {L"a", L"b", L"c.txt"}, false},
        {L"a\\b\\c.txt", {L"a", L"b", L"c.txt"}, false},
        {L"a/b\\c", {L"a", L"b", L"c"}, false},
        {L"dir/", {L"dir"}, true},
        {L"dir\\sub\\", {L"dir", L"sub"}, true},
        {L"./a//./b", {L"a", L"b"}, false},
        {L"a/.hidden", {L"a", L".hidden"}, false},
        {L"...x", {L"...x"}, false},
        {L"console.txt", {L"console.txt"}, false},
        {L"COM0", {L"COM0"}, false},
        {L"LPT10", {L"LPT10"}, false},
        {L"nul_", {L"nul_"}, false},
        {L"\u00fcber \u20ac", {L"\u00fcber \u20ac"}, false},
    };
    for (const SafeCase& c : cases) {
        const std::optional<ZipPath> path = SplitSafeZipPath(c.name);
        ASSERT_TRUE(path.has_value()) << testing::PrintToString(c.name);
        EXPECT_EQ(path->components, c.components) << testing::PrintToString(c.name);
        EXPECT_EQ(path->isFolder, c.isFolder) << testing::PrintToString(c.name);
    }
}

TEST(ZipNames, RefusesNamesThatLeaveTheFolderOrWindowsRefuses) {
    const std::wstring hostile[] = {
        L"",
        L".",
        L"./",
        L"/",
        L"../x",
        L"a/../../x",
        L"a/..",
        L"..\\x",
        L"/abs",
        L"\\abs",
        L"C:x",
        L"C:\\x",
        L"c:/x",
        L"CON",
        L"con",
        L"aux.txt",
        L"Aux.tar.gz",
        L"a/nul/b",
        L"PRN",
        L"nul .txt",
        L"COM1",
        L"com9.log",
        L"LPT1",
        L"lpt5.x",
        L"COM\u00b9",
        L"a<b",
        L"a>b",
        L"a:b",
        L"a\"b",
        L"a|b",
        L"a?b",
        L"a*b",
        L"trailing.",
        L"dir./x",
        L"space ",
        L"dir /x",
        std::wstring(L"a\x01"
                     L"b"),
        std::wstring(L"tab\tname"),
        std::wstring(L"nul\0byte", 8),
        std::wstring(L"a/\x1f"),
    };
    for (const std::wstring& name : hostile) {
        EXPECT_FALSE(SplitSafeZipPath(name).has_value()) << testing::PrintToString(name);
    }
}

TEST(ZipNames, DecodesUtf8WhenFlagged) {
    EXPECT_EQ(DecodeZipName("\xC3\xBC"
                            "ber",
                            true),
              L"\u00fcber");
    EXPECT_EQ(DecodeZipName("\xE2\x82\xAC", true), L"\u20ac");
    EXPECT_EQ(DecodeZipName("\xF0\x9F\x98\x80", true), L"\U0001F600"); // a surrogate pair in UTF-16
    EXPECT_FALSE(DecodeZipName("\xC3", true).has_value());
    EXPECT_FALSE(DecodeZipName("\xC0\xAF", true).has_value()); // overlong '/'
    EXPECT_FALSE(DecodeZipName("", true).has_value());
}

TEST(ZipNames, DecodesTheOemCodePageOtherwise) {
    const UINT oem = GetOEMCP();
    if (oem != 437 && oem != 850) {
        GTEST_SKIP() << "OEM code page " << oem;
    }
    EXPECT_EQ(DecodeZipName("gr\x81n", false), L"gr\u00fcn"); // 0x81 is u-umlaut in CP437 and CP850
    EXPECT_EQ(DecodeZipName("plain", false), L"plain");
}

// As WinRAR and 7-Zip write names outside the OEM code page: '?' in the stored name, no UTF-8 flag, the
// real name in a Unicode Path field (write_layout_fixtures.py). Files land under the field's name; a
// field whose CRC-32 does not match the stored name leaves the stored name.
TEST(ZipNames, UnpacksUnderTheUnicodePathName) {
    wchar_t current[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, current);
    ComRef<IStorage> root;
    ASSERT_EQ(OpenZipPath(std::wstring(current) + L"\\layouts\\unicode-path.zip", root.Put()), S_OK);
    TempFolder temp;
    ASSERT_TRUE(CopyToFolder(root.Get(), temp.Join(L"out")));
    const FileTree expected = {
        {L"\u7a0b\u5e8f", std::nullopt},
        {L"\u7a0b\u5e8f\\\u0413\u043e\u0442\u043e\u0432\u043e.txt", "ready\n"},
        {L"kept.txt", "stored name\n"},
    };
    EXPECT_EQ(ReadFolderTree(temp.Join(L"out")), expected);
}

} // namespace
