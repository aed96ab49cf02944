// Work folder routines, against the file system and the COM GUID parser.
#include <array>
#include <chrono>
#include <cwctype>
#include <string>
#include <thread>
#include <vector>

#include <windows.h>
#include <gtest/gtest.h>

#include <objbase.h>

#include "temp_tree.h"
#include "win32/work_folder.h"

namespace {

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

// Read-only marks, as a packaged program may leave them on what it wrote, do not keep anything.
TEST_F(RemoveTreeTest, RemovesReadOnlyFilesAndFolders) {
    MakeFolder(root_);
    MakeFile(root_ + L"\\first.txt");
    MakeFolder(root_ + L"\\one");
    MakeFolder(root_ + L"\\one\\two");
    MakeFile(root_ + L"\\one\\two\\a.txt");
    MakeFile(root_ + L"\\one\\two\\ro.txt", "kept?");
    MakeFolder(root_ + L"\\rofolder");
    MakeFile(root_ + L"\\rofolder\\inside.txt");
    for (const wchar_t* marked : {L"\\one\\two\\ro.txt", L"\\rofolder", L"\\one"}) {
        const std::wstring path = root_ + marked;
        ASSERT_TRUE(
            SetFileAttributesW(path.c_str(), GetFileAttributesW(path.c_str()) | FILE_ATTRIBUTE_READONLY));
        readOnly_.push_back(path);
    }
    ASSERT_NE(GetFileAttributesW((root_ + L"\\one\\two\\ro.txt").c_str()) & FILE_ATTRIBUTE_READONLY, 0u);

    EXPECT_TRUE(RemoveTree(root_));
    EXPECT_FALSE(Exists(root_));
}

// The read-only mark belongs to the file, not to one of its names: removing a name inside the tree
// never clears the mark of a hard link outside it. The name inside goes where the system deletes
// read-only names directly, and stays otherwise; either way the rest of the tree goes.
TEST_F(RemoveTreeTest, HardLinkFromOutsideKeepsItsReadOnlyMark) {
    MakeFolder(root_);
    const std::wstring outside = root_ + L"\\outside.txt";
    MakeFile(outside, "outside");
    MakeFolder(root_ + L"\\tree");
    MakeFile(root_ + L"\\tree\\other.txt");
    const std::wstring inside = root_ + L"\\tree\\linked.txt";
    ASSERT_TRUE(CreateHardLinkW(inside.c_str(), outside.c_str(), nullptr)) << GetLastError();
    ASSERT_TRUE(SetFileAttributesW(outside.c_str(), FILE_ATTRIBUTE_READONLY));
    readOnly_.push_back(outside);
    ASSERT_NE(GetFileAttributesW(inside.c_str()) & FILE_ATTRIBUTE_READONLY, 0u) << "one mark for both names";

    const bool removed = RemoveTree(root_ + L"\\tree");

    EXPECT_NE(GetFileAttributesW(outside.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
    EXPECT_FALSE(Exists(root_ + L"\\tree\\other.txt"));
    EXPECT_EQ(removed, !Exists(inside));
}

// A file held open without delete sharing stays, with every folder above it; the rest goes.
TEST_F(RemoveTreeTest, HeldFileKeepsItsFoldersAndNothingElse) {
    MakeFolder(root_);
    MakeFile(root_ + L"\\first.txt");
    MakeFolder(root_ + L"\\one");
    MakeFile(root_ + L"\\one\\beside.txt");
    MakeFolder(root_ + L"\\one\\sibling");
    MakeFile(root_ + L"\\one\\sibling\\s.txt");
    MakeFolder(root_ + L"\\one\\two");
    MakeFile(root_ + L"\\one\\two\\a.txt");
    const std::wstring held = root_ + L"\\one\\two\\held.txt";
    MakeFile(held);
    MakeFile(root_ + L"\\one\\two\\z.txt");
    MakeFolder(root_ + L"\\zz");
    const HeldFile holder(held);

    EXPECT_FALSE(RemoveTree(root_));

    EXPECT_TRUE(Exists(held));
    EXPECT_TRUE(Exists(root_ + L"\\one\\two"));
    EXPECT_TRUE(Exists(root_ + L"\\one"));
    for (const wchar_t* gone : {L"\\first.txt", L"\\one\\beside.txt", L"\\one\\sibling", L"\\one\\two\\a.txt",
                                L"\\one\\two\\z.txt", L"\\zz"}) {
        EXPECT_FALSE(Exists(root_ + gone)) << testing::PrintToString(std::wstring(gone));
    }
}

// A folder link in the work folder (the packaged program may make one) points outside it: removing
// the tree must not remove what the link points at. Wine cannot make links itself, so the
// win32_link_fixture test makes a host symbolic link, which Wine shows as a reparse point.
TEST(RemoveTreeLinks, LeavesWhatAFolderLinkPointsAt) {
    const std::string unixPath = TARNWICK_LINK_FIXTURE;
    const std::wstring fixture = L"Z:" + std::wstring(unixPath.begin(), unixPath.end());
    const std::wstring tree = fixture + L"\\tree";
    const DWORD linkAttributes = GetFileAttributesW((tree + L"\\link").c_str());
    ASSERT_NE(linkAttributes, INVALID_FILE_ATTRIBUTES)
        << "no link fixture: the win32_link_fixture test makes it (run through ctest)";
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
