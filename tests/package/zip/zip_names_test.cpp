#include <windows.h>
#include <gtest/gtest.h>

#include "package/zip/zip_names.h"
#include "package/zip/zip_storage.h"
#include "tests/common/hostile_names.h"
#include "tests/package/zip/zip_test_support.h"

namespace {

// The parts of a path, which are joined with '\'.
std::vector<std::wstring> Parts(const std::wstring& path) {
    std::vector<std::wstring> parts;
    for (size_t start = 0;;) {
        const size_t end = std::min(path.find(L'\\', start), path.size());
        parts.push_back(path.substr(start, end - start));
        if (end == path.size()) {
            return parts;
        }
        start = end + 1;
    }
}

// Every row of the table of hostile names: refused, or split into one component per level where the
// rule puts it.
TEST(ZipNames, SplitsEveryTableRowOrRefusesIt) {
    for (const HostileName& row : HostileNames()) {
        const std::optional<std::wstring> name = row.Wide();
        if (!name) {
            continue; // not UTF-8: the decoder refuses it first (ZipStorage and ZipTree cover it)
        }
        SCOPED_TRACE(row.Where());
        const std::optional<ZipPath> path = SplitSafeZipPath(*name);
        if (row.path == HostilePath::kRefused) {
            EXPECT_FALSE(path.has_value());
            continue;
        }
        ASSERT_TRUE(path.has_value());
        EXPECT_EQ(path->components, Parts(Utf8ToWide(row.normalized).value()));
        EXPECT_EQ(path->isFolder, name->back() == L'/' || name->back() == L'\\');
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
