// Archives written by Info-ZIP `zip` (see make_fixtures.sh), unpacked through the storage and compared
// with the very files they were made from: names, content and last-write times.
#include <gtest/gtest.h>

#include "package/zip/zip_storage.h"
#include "tests/package/zip/zip_test_support.h"

namespace {

// Each archive is opened as an IStorage, copied into a temporary folder and compared with the
// source tree on disk, first by names and content, then by write times. The fixtures are looked up
// below the current directory, so the test has to be started from the folder that holds them.
std::wstring FixtureFolder() {
    wchar_t current[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, current);
    return std::wstring(current) + L"\\fixtures";
}

uint64_t LastWriteTicks(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data);
    return Ticks(data.ftLastWriteTime);
}

class ZipFixture : public testing::TestWithParam<const wchar_t*> {};

TEST_P(ZipFixture, UnpacksToTheTreeItWasMadeFrom) {
    const std::wstring fixtures = FixtureFolder();
    const std::wstring source = fixtures + L"\\tree";
    const FileTree expected = ReadFolderTree(source);
    // Without this count a missing source folder could compare equal to an empty result.
    ASSERT_EQ(expected.size(), 8u) << "fixture tree missing";

    ComRef<IStorage> root;
    ASSERT_EQ(OpenZipPath(fixtures + L"\\" + GetParam(), root.Put()), S_OK);
    TempFolder temp;
    const std::wstring out = temp.Join(L"out");
    CopyToFolder(root.Get(), out);
    EXPECT_TRUE(ReadFolderTree(out) == expected);
    for (const auto& [name, content] : expected) {
        // Folders have no content in the tree and are skipped, so write times are compared for
        // files only.
        if (content) {
            EXPECT_EQ(LastWriteTicks(out + L"\\" + name), LastWriteTicks(source + L"\\" + name))
                << testing::PrintToString(name);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(InfoZip, ZipFixture,
                         testing::Values(L"deflated.zip", L"stored.zip", L"zip64.zip", L"dos.zip"));

} // namespace
