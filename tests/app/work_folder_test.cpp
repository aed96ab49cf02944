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

#include "app/user_rights.h"
#include "win32/leftovers.h"
#include "win32/work_folder.h"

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

// Keeps a file open for reading without delete sharing, as another process might, until destroyed.
class HeldFile {
  public:
    explicit HeldFile(const std::wstring& path)
        : handle_(
              CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr)) {
        EXPECT_NE(handle_, INVALID_HANDLE_VALUE) << GetLastError();
    }
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;
    ~HeldFile() { Release(); }
    void Release() {
        if (handle_ != INVALID_HANDLE_VALUE) {
            CloseHandle(handle_);
            handle_ = INVALID_HANDLE_VALUE;
        }
    }

  private:
    HANDLE handle_;
};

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
// launcher_link_fixture test makes a host symbolic link, which Wine shows as a reparse point.
TEST(RemoveTreeLinks, LeavesWhatAFolderLinkPointsAt) {
    const std::string unixPath = TARNWICK_LINK_FIXTURE;
    const std::wstring fixture = L"Z:" + std::wstring(unixPath.begin(), unixPath.end());
    const std::wstring tree = fixture + L"\\tree";
    const DWORD linkAttributes = GetFileAttributesW((tree + L"\\link").c_str());
    ASSERT_NE(linkAttributes, INVALID_FILE_ATTRIBUTES)
        << "no link fixture: the launcher_link_fixture test makes it (run through ctest)";
    ASSERT_EQ(linkAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT),
              DWORD{FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT});
    ASSERT_TRUE(Exists(tree + L"\\link\\kept.txt")) << "the link is followed when opened";

    RemoveTree(tree); // false under Wine, which cannot remove a host link as a folder

    EXPECT_TRUE(Exists(fixture + L"\\target\\kept.txt"));
    EXPECT_TRUE(Exists(fixture + L"\\target\\inner\\kept.txt"));
    EXPECT_FALSE(Exists(tree + L"\\beside.txt"));
}

// The exit's retry: a holder that lets go within the time is waited for; one that does not leaves
// the folder with a marker beside it, which a later sweep uses once the holder is gone.
TEST_F(RemoveTreeTest, RetryOutlastsAShortHolder) {
    MakeFolder(root_);
    MakeFile(root_ + L"\\held.txt");
    HeldFile holder(root_ + L"\\held.txt");
    std::thread release([&holder] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        holder.Release();
    });
    const bool removed = RemoveWorkFolder(root_);
    release.join();
    EXPECT_TRUE(removed);
    EXPECT_FALSE(Exists(root_));
    EXPECT_FALSE(Exists(root_ + kLeftoverMarkerSuffix));
}

TEST_F(RemoveTreeTest, LongHolderLeavesAMarkerThatTheSweepUses) {
    MakeFolder(root_);
    const std::wstring work = root_ + L"\\" + MakeGuidName();
    MakeFolder(work);
    MakeFile(work + L"\\other.txt");
    MakeFile(work + L"\\held.txt");
    HeldFile holder(work + L"\\held.txt");

    EXPECT_FALSE(RemoveWorkFolder(work, 100));
    EXPECT_TRUE(Exists(work + L"\\held.txt"));
    EXPECT_FALSE(Exists(work + L"\\other.txt"));
    EXPECT_TRUE(Exists(work + kLeftoverMarkerSuffix));

    SweepLeftovers(root_); // still held: both stay
    EXPECT_TRUE(Exists(work + L"\\held.txt"));
    EXPECT_TRUE(Exists(work + kLeftoverMarkerSuffix));

    holder.Release();
    SweepLeftovers(root_);
    EXPECT_FALSE(Exists(work));
    EXPECT_FALSE(Exists(work + kLeftoverMarkerSuffix));
    EXPECT_TRUE(RemoveTree(root_)) << "nothing else was left";
}

// The work folder path is set before the folder is made: a failure before that leaves nothing.
TEST_F(RemoveTreeTest, FolderNeverMadeCountsAsGone) {
    EXPECT_TRUE(RemoveWorkFolder(root_));
    EXPECT_FALSE(Exists(root_ + kLeftoverMarkerSuffix));
}

// What a sweep may remove: only a real folder named by an exact registry-form GUID, with the
// marker of the same name beside it. A marker whose GUID names a file or nothing is deleted, the
// file stays. Everything else in the temporary folder stays untouched.
TEST_F(RemoveTreeTest, SweepRemovesOnlyMarkedGuidFolders) {
    MakeFolder(root_);
    const std::wstring marker = kLeftoverMarkerSuffix;
    const std::wstring swept = MakeGuidName();
    const std::wstring sweptDeep = MakeGuidName();
    const std::wstring alreadyGone = MakeGuidName();
    const std::wstring unmarked = MakeGuidName();
    const std::wstring isFile = MakeGuidName();
    const std::wstring markerIsFolder = MakeGuidName();
    std::wstring lowerCase = MakeGuidName();
    for (wchar_t& c : lowerCase) {
        c = static_cast<wchar_t>(std::towlower(c));
    }
    MakeFolder(root_ + L"\\" + swept);
    MakeFile(root_ + L"\\" + swept + L"\\left.txt");
    MakeFile(root_ + L"\\" + swept + marker);
    MakeFolder(root_ + L"\\" + sweptDeep);
    MakeFolder(root_ + L"\\" + sweptDeep + L"\\sub");
    MakeFile(root_ + L"\\" + sweptDeep + L"\\sub\\ro.txt");
    ASSERT_TRUE(
        SetFileAttributesW((root_ + L"\\" + sweptDeep + L"\\sub\\ro.txt").c_str(), FILE_ATTRIBUTE_READONLY));
    MakeFile(root_ + L"\\" + sweptDeep + marker);
    MakeFile(root_ + L"\\" + alreadyGone + marker);

    MakeFolder(root_ + L"\\" + unmarked); // a GUID folder of someone else
    MakeFile(root_ + L"\\" + unmarked + L"\\inside.txt");
    MakeFile(root_ + L"\\" + isFile); // the GUID names a file
    MakeFolder(root_ + L"\\" + markerIsFolder);
    MakeFile(root_ + L"\\" + markerIsFolder + L"\\inside.txt");
    MakeFolder(root_ + L"\\" + markerIsFolder + marker);
    MakeFolder(root_ + L"\\" + lowerCase); // not the launcher's form of a GUID
    MakeFile(root_ + L"\\" + lowerCase + L"\\inside.txt");
    MakeFile(root_ + L"\\" + isFile + marker);
    const std::vector<std::wstring> keptFiles = {
        lowerCase + marker,
        unmarked + L".TARNWICK-LEFTOVER",
        unmarked.substr(1) + marker,
        unmarked.substr(0, 37) + marker,
        L"x" + unmarked + marker,
        unmarked + marker + L".txt",
        L"other.txt",
    };
    for (const std::wstring& name : keptFiles) {
        MakeFile(root_ + L"\\" + name);
    }
    std::vector<std::wstring> kept = {unmarked + L"\\inside.txt", isFile, markerIsFolder + L"\\inside.txt",
                                      markerIsFolder + marker, lowerCase + L"\\inside.txt"};
    kept.insert(kept.end(), keptFiles.begin(), keptFiles.end());

    SweepLeftovers(root_);

    for (const std::wstring& name :
         {swept, swept + marker, sweptDeep, sweptDeep + marker, alreadyGone + marker, isFile + marker}) {
        EXPECT_FALSE(Exists(root_ + L"\\" + name)) << testing::PrintToString(name);
    }
    for (const std::wstring& name : kept) {
        EXPECT_TRUE(Exists(root_ + L"\\" + name)) << testing::PrintToString(name);
    }
}

// A ZIP file that its launch could not delete is covered by a marker of its GUID: the sweep deletes
// both; a ZIP file somebody still holds keeps its marker for a later sweep.
TEST_F(RemoveTreeTest, SweepDeletesALeftZipFile) {
    MakeFolder(root_);
    const std::wstring left = root_ + L"\\" + MakeGuidName();
    MakeFile(left + L".zip");
    WriteLeftoverMarker(left);
    const std::wstring held = root_ + L"\\" + MakeGuidName();
    MakeFile(held + L".zip");
    WriteLeftoverMarker(held);
    HeldFile holder(held + L".zip");

    SweepLeftovers(root_);
    EXPECT_FALSE(Exists(left + L".zip"));
    EXPECT_FALSE(Exists(left + kLeftoverMarkerSuffix));
    EXPECT_TRUE(Exists(held + L".zip"));
    EXPECT_TRUE(Exists(held + kLeftoverMarkerSuffix));

    holder.Release();
    SweepLeftovers(root_);
    EXPECT_FALSE(Exists(held + L".zip"));
    EXPECT_FALSE(Exists(held + kLeftoverMarkerSuffix));
}

// A running launcher holds its folder without delete sharing: a marker planted beside it changes
// nothing, and stays for when that launcher has ended.
TEST_F(RemoveTreeTest, SweepLeavesAHeldFolderWhole) {
    MakeFolder(root_);
    const std::wstring work = root_ + L"\\" + MakeGuidName();
    MakeFolder(work);
    MakeFile(work + L"\\program.exe");
    MakeFile(work + kLeftoverMarkerSuffix);
    const HANDLE hold = HoldRealFolder(work);
    ASSERT_NE(hold, INVALID_HANDLE_VALUE);

    SweepLeftovers(root_);
    EXPECT_TRUE(Exists(work + L"\\program.exe"));
    EXPECT_TRUE(Exists(work + kLeftoverMarkerSuffix));

    CloseHandle(hold);
    SweepLeftovers(root_);
    EXPECT_FALSE(Exists(work));
    EXPECT_FALSE(Exists(work + kLeftoverMarkerSuffix));
}

// However many markers there are, one sweep looks at a bounded number of them; each sweep deletes
// those that name no folder, so the pile shrinks with every launch.
TEST_F(RemoveTreeTest, SweepLooksAtABoundedNumberOfMarkers) {
    MakeFolder(root_);
    constexpr size_t kPlanted = 150;
    std::vector<std::wstring> markers;
    for (size_t i = 0; i < kPlanted; ++i) {
        const std::wstring guid = MakeGuidName();
        MakeFile(root_ + L"\\" + guid); // a file, not a folder: it stays, its marker goes
        markers.push_back(root_ + L"\\" + guid + kLeftoverMarkerSuffix);
        MakeFile(markers.back());
    }
    const auto countLeft = [&markers] {
        size_t left = 0;
        for (const std::wstring& marker : markers) {
            left += Exists(marker) ? 1 : 0;
        }
        return left;
    };
    SweepLeftovers(root_, 10, kSweepBudgetMs);
    EXPECT_EQ(countLeft(), kPlanted - 10);
    SweepLeftovers(root_);
    const size_t afterDefault = countLeft();
    EXPECT_GE(afterDefault, kPlanted - 10 - kSweepMaxMarkers);
    EXPECT_LT(afterDefault, kPlanted - 10);
    SweepLeftovers(root_, kPlanted, 60000);
    EXPECT_EQ(countLeft(), 0u);
}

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

TEST(IsRegistryGuidName, OnlyTheFormMakeGuidNameGives) {
    const std::wstring good = L"{0123ABCD-4567-89EF-ABCD-0123456789AB}";
    EXPECT_TRUE(IsRegistryGuidName(good));
    EXPECT_TRUE(IsRegistryGuidName(MakeGuidName()));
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
