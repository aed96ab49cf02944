// Work folder routines, against the file system and the COM GUID parser.
#include <cwctype>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <windows.h>

#include <objbase.h>

#include "app/work_folder.h"

namespace {

bool Exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void MakeFolder(const std::wstring& path) {
    ASSERT_TRUE(CreateDirectoryW(path.c_str(), nullptr)) << GetLastError();
}

void MakeFile(const std::wstring& path, const std::string& content = "x") {
    const HANDLE file =
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << GetLastError();
    DWORD written = 0;
    WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
    CloseHandle(file);
}

// A fresh folder path in the temporary folder, not yet created; whatever is left is removed after.
class RemoveTreeTest : public testing::Test {
  protected:
    void SetUp() override {
        wchar_t temp[MAX_PATH + 1];
        ASSERT_NE(GetTempPathW(MAX_PATH + 1, temp), 0u);
        GUID guid;
        ASSERT_EQ(CoCreateGuid(&guid), S_OK);
        wchar_t name[40];
        StringFromGUID2(guid, name, 40);
        root_ = std::wstring(temp) + L"rt" + name;
    }
    void TearDown() override {
        for (const std::wstring& path : readOnly_) {
            SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        }
        RemoveTree(root_);
    }
    std::wstring root_;
    std::vector<std::wstring> readOnly_;
};

TEST_F(RemoveTreeTest, RemovesNestedTree) {
    MakeFolder(root_);
    MakeFile(root_ + L"\\top.txt");
    MakeFolder(root_ + L"\\a");
    MakeFile(root_ + L"\\a\\one.bin", std::string(70000, 'q'));
    MakeFolder(root_ + L"\\a\\b");
    MakeFolder(root_ + L"\\a\\b\\c");
    MakeFile(root_ + L"\\a\\b\\c\\deep.txt");
    MakeFolder(root_ + L"\\a\\b\\c\\empty");
    MakeFolder(root_ + L"\\.hidden.d");
    MakeFile(root_ + L"\\.hidden.d\\..x");
    EXPECT_TRUE(RemoveTree(root_));
    EXPECT_FALSE(Exists(root_));
}

TEST_F(RemoveTreeTest, RemovesEmptyFolder) {
    MakeFolder(root_);
    EXPECT_TRUE(RemoveTree(root_));
    EXPECT_FALSE(Exists(root_));
}

TEST_F(RemoveTreeTest, MissingFolderIsFailure) {
    EXPECT_FALSE(RemoveTree(root_));
    EXPECT_FALSE(Exists(root_));
}

TEST_F(RemoveTreeTest, ReadOnlyFileKeepsItsFoldersAndNothingElse) {
    MakeFolder(root_);
    MakeFile(root_ + L"\\first.txt");
    MakeFolder(root_ + L"\\one");
    MakeFile(root_ + L"\\one\\beside.txt");
    MakeFolder(root_ + L"\\one\\sibling");
    MakeFile(root_ + L"\\one\\sibling\\s.txt");
    MakeFolder(root_ + L"\\one\\two");
    MakeFile(root_ + L"\\one\\two\\a.txt");
    const std::wstring locked = root_ + L"\\one\\two\\locked.txt";
    MakeFile(locked);
    MakeFile(root_ + L"\\one\\two\\z.txt");
    MakeFolder(root_ + L"\\zz");
    ASSERT_TRUE(SetFileAttributesW(locked.c_str(), FILE_ATTRIBUTE_READONLY));
    readOnly_.push_back(locked);

    EXPECT_FALSE(RemoveTree(root_));

    EXPECT_TRUE(Exists(locked));
    EXPECT_EQ(GetFileAttributesW(locked.c_str()) & FILE_ATTRIBUTE_READONLY, DWORD{FILE_ATTRIBUTE_READONLY});
    EXPECT_TRUE(Exists(root_ + L"\\one\\two"));
    EXPECT_TRUE(Exists(root_ + L"\\one"));
    for (const wchar_t* gone : {L"\\first.txt", L"\\one\\beside.txt", L"\\one\\sibling", L"\\one\\two\\a.txt",
                                L"\\one\\two\\z.txt", L"\\zz"}) {
        EXPECT_FALSE(Exists(root_ + gone)) << testing::PrintToString(std::wstring(gone));
    }
}

// A folder link in the work folder (the packaged program may make one) points outside it: removing
// the tree must not remove what the link points at. Wine cannot make links itself, so the
// launcher_link_fixture test makes a host symbolic link, which Wine shows as a reparse point.
TEST(RemoveTreeLinks, LeavesWhatAFolderLinkPointsAt) {
    const std::string unixPath = TARNWICK_LINK_FIXTURE;
    const std::wstring fixture = L"Z:" + std::wstring(unixPath.begin(), unixPath.end());
    const std::wstring tree = fixture + L"\\tree";
    const DWORD linkAttributes = GetFileAttributesW((tree + L"\\link").c_str());
    if (linkAttributes == INVALID_FILE_ATTRIBUTES) {
        GTEST_SKIP() << "no link fixture; run through ctest";
    }
    ASSERT_EQ(linkAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT),
              DWORD{FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT});
    ASSERT_TRUE(Exists(tree + L"\\link\\kept.txt")) << "the link is followed when opened";

    RemoveTree(tree); // false under Wine, which cannot remove a host link as a folder

    EXPECT_TRUE(Exists(fixture + L"\\target\\kept.txt"));
    EXPECT_TRUE(Exists(fixture + L"\\target\\inner\\kept.txt"));
    EXPECT_FALSE(Exists(tree + L"\\beside.txt"));
}

TEST(MakeGuidName, FreshRegistryFormGuids) {
    const std::wstring first = MakeGuidName();
    const std::wstring second = MakeGuidName();
    EXPECT_NE(first, second);
    for (const std::wstring& name : {first, second}) {
        ASSERT_EQ(name.size(), 38u);
        EXPECT_EQ(name.front(), L'{');
        EXPECT_EQ(name.back(), L'}');
        for (size_t i = 1; i < 37; ++i) {
            if (i == 9 || i == 14 || i == 19 || i == 24) {
                EXPECT_EQ(name[i], L'-');
            } else {
                EXPECT_TRUE(std::iswxdigit(name[i]) && !std::iswlower(name[i])) << "at " << i;
            }
        }
        // The system's own parser reads it back to a GUID that formats the same way.
        GUID parsed;
        ASSERT_EQ(CLSIDFromString(name.c_str(), &parsed), NOERROR);
        wchar_t again[40];
        ASSERT_EQ(StringFromGUID2(parsed, again, 40), 39);
        EXPECT_EQ(name, again);
    }
}

} // namespace
