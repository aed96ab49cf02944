// Leftover work folders: the retry on exit, the markers and the later sweep.
#include <array>
#include <chrono>
#include <cwctype>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <windows.h>
#include <gtest/gtest.h>

#include <objbase.h>
#include <sddl.h>

#include "app/leftovers.h"
#include "tests/win32/temp_tree.h"
#include "win32/work_folder.h"
#include "win32/work_folder_hold.h"
#include "win32/work_folder_security.h"
#include "win32/work_root.h"

namespace {

// What the system reports for a work folder of an ordinary user's launcher: one is made beside the
// folder swept (and removed), as the launch that sweeps has made its own.
std::wstring ReportedWorkFolderAccess(const std::wstring& folder) {
    const WorkRoot root = OpenWorkRoot(TokenKind::kOrdinaryUser, folder);
    const WorkFolderSecurity security(TokenKind::kOrdinaryUser);
    WorkFolderHold reference;
    const std::wstring name = L"reference-" + MakeGuidName();
    EXPECT_TRUE(reference.Create(root.Handle(), name, security.Get()));
    reference.Release();
    EXPECT_TRUE(RemoveDirectoryW((folder + L"\\" + name).c_str()));
    return reference.ReportedAccess();
}

// The sweep of a folder, as a launcher of an ordinary user runs it in its TEMP.
void Sweep(const std::wstring& folder, uint32_t maxMarkers = kSweepMaxMarkers,
           uint32_t budgetMs = kSweepBudgetMs) {
    const WorkRoot root = OpenWorkRoot(TokenKind::kOrdinaryUser, folder);
    ASSERT_TRUE(root.IsOpen());
    const std::wstring access = ReportedWorkFolderAccess(folder);
    ASSERT_FALSE(access.empty());
    SweepLeftovers(root, {SweepOwners::kUserOrDefaultOwner, TokenDefaultOwner(), access}, maxMarkers,
                   budgetMs);
}

// A folder with the access list an ordinary user's launcher gives its work folders, as a launch
// that ended without removing it leaves it.
void MakeWorkFolder(const std::wstring& path) {
    const WorkFolderSecurity security(TokenKind::kOrdinaryUser);
    ASSERT_NE(security.Get(), nullptr);
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, security.Get(), FALSE};
    ASSERT_TRUE(CreateDirectoryW(path.c_str(), &attributes)) << GetLastError();
}

void MakeFolderWith(const std::wstring& path, const wchar_t* sddl) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_TRUE(
        ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor, nullptr));
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, descriptor, FALSE};
    const bool made = CreateDirectoryW(path.c_str(), &attributes) != 0;
    LocalFree(descriptor);
    ASSERT_TRUE(made) << GetLastError();
}

// Keeps a file open with no sharing at all, as a launcher holds its own marker, until destroyed.
class UnsharedFile {
  public:
    explicit UnsharedFile(const std::wstring& path)
        : handle_(CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr)) {
        EXPECT_NE(handle_, INVALID_HANDLE_VALUE) << GetLastError();
    }
    UnsharedFile(const UnsharedFile&) = delete;
    UnsharedFile& operator=(const UnsharedFile&) = delete;
    ~UnsharedFile() { CloseHandle(handle_); }

  private:
    HANDLE handle_;
};

// The marker that a launch whose work folder is folder (in some root) leaves.
void WriteMarkerFor(const std::wstring& folder) {
    const size_t split = folder.rfind(L'\\');
    const WorkRoot root = OpenWorkRoot(TokenKind::kOrdinaryUser, folder.substr(0, split));
    ASSERT_TRUE(root.IsOpen());
    WriteLeftoverMarker(root.Handle(), folder.substr(split + 1));
}

// A work folder created in the root folder as a launch creates it: its marker first, then the
// folder with the launcher's access list, both held.
struct HeldWorkFolder {
    HeldWorkFolder(const std::wstring& rootFolder, const std::wstring& name, bool createFolder = true)
        : root(OpenWorkRoot(TokenKind::kOrdinaryUser, rootFolder)), path(rootFolder + L"\\" + name),
          security(TokenKind::kOrdinaryUser) {
        EXPECT_TRUE(root.IsOpen());
        EXPECT_TRUE(hold.Cover(root.Handle(), name, security.Get()));
        if (createFolder) {
            EXPECT_TRUE(hold.Create(root.Handle(), name, security.Get()));
        }
    }
    bool Remove(uint32_t budgetMs = kRemovalRetryBudgetMs) {
        return RemoveWorkFolder(root.Handle(), hold, budgetMs);
    }
    WorkRoot root;
    WorkFolderHold hold;
    std::wstring path;
    WorkFolderSecurity security;
};

// The exit's retry: a holder that lets go within the time is waited for; one that does not leaves
// the folder with a marker beside it, which a later sweep uses once the holder is gone.
TEST_F(RemoveTreeTest, RetryOutlastsAShortHolder) {
    MakeFolder(root_);
    HeldWorkFolder work(root_, MakeGuidName());
    MakeFile(work.path + L"\\held.txt");
    HeldFile holder(work.path + L"\\held.txt");
    std::thread release([&holder] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        holder.Release();
    });
    const bool removed = work.Remove();
    release.join();
    EXPECT_TRUE(removed);
    EXPECT_FALSE(Exists(work.path));
    EXPECT_FALSE(Exists(work.path + kLeftoverMarkerSuffix));
}

TEST_F(RemoveTreeTest, LongHolderLeavesAMarkerThatTheSweepUses) {
    MakeFolder(root_);
    HeldWorkFolder work(root_, MakeGuidName());
    MakeFile(work.path + L"\\other.txt");
    MakeFile(work.path + L"\\held.txt");
    HeldFile holder(work.path + L"\\held.txt");
    EXPECT_TRUE(Exists(work.path + kLeftoverMarkerSuffix)) << "covered from its creation on";

    EXPECT_FALSE(work.Remove(100));
    EXPECT_TRUE(Exists(work.path + L"\\held.txt"));
    EXPECT_FALSE(Exists(work.path + L"\\other.txt"));
    EXPECT_TRUE(Exists(work.path + kLeftoverMarkerSuffix));

    Sweep(root_); // still held: both stay
    EXPECT_TRUE(Exists(work.path + L"\\held.txt"));
    EXPECT_TRUE(Exists(work.path + kLeftoverMarkerSuffix));

    holder.Release();
    Sweep(root_);
    EXPECT_FALSE(Exists(work.path));
    EXPECT_FALSE(Exists(work.path + kLeftoverMarkerSuffix));
    EXPECT_TRUE(RemoveTree(root_)) << "nothing else was left";
}

// The marker is written before the ZIP file and the folder; a launch that ends before the folder
// was made deletes it at exit, unless something of the launch is left (a ZIP file it could not
// delete), and a launch that never covered anything leaves nothing either.
TEST_F(RemoveTreeTest, FolderNeverMadeCountsAsGone) {
    const struct {
        const char* what;
        bool covered;
        bool zipLeft;
        bool markerStays;
    } cases[] = {
        {"nothing made", false, false, false},
        {"covered, folder never made", true, false, false},
        {"covered, ZIP file left", true, true, true},
    };
    MakeFolder(root_);
    for (const auto& c : cases) {
        const std::wstring name = MakeGuidName();
        const WorkRoot root = OpenWorkRoot(TokenKind::kOrdinaryUser, root_);
        WorkFolderHold hold;
        if (c.covered) {
            ASSERT_TRUE(hold.Cover(root.Handle(), name, nullptr)) << c.what;
            EXPECT_TRUE(Exists(root_ + L"\\" + name + kLeftoverMarkerSuffix)) << c.what;
        }
        if (c.zipLeft) {
            hold.KeepCover();
        }
        EXPECT_TRUE(RemoveWorkFolder(root.Handle(), hold)) << c.what;
        EXPECT_EQ(Exists(root_ + L"\\" + name + kLeftoverMarkerSuffix), c.markerStays) << c.what;
        EXPECT_FALSE(Exists(root_ + L"\\" + name)) << c.what;
    }
}

// The exit's time: the retry's 2 s, plus four times the measured cost of each entry the launch
// created, rounded up to whole milliseconds; no overflow for any count.
TEST(RemovalBudget, GrowsWithTheEntriesCreated) {
    const struct {
        uint64_t created;
        uint32_t budgetMs;
    } cases[] = {
        {0, 2000},
        {1, 2001},
        {5, 2005},
        {1000, 2840},
        {20000, 18800},
        {100000, 86000},
        {UINT64_MAX / 1000, UINT32_MAX},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RemovalBudgetMs(c.created), c.budgetMs) << c.created;
    }
}

// The exit finds its folder by its ID only: a folder that took the name meanwhile is not touched,
// and the work folder, not to be found, is not counted as removed: a marker covers it.
TEST_F(RemoveTreeTest, FolderThatTookTheNameIsLeftAlone) {
    MakeFolder(root_);
    HeldWorkFolder work(root_, MakeGuidName());
    work.hold.Release();
    // The other folder is made while the work folder still exists, which is then deleted: under Wine
    // a file ID is the host's inode number, which a folder made after the deletion could reuse.
    const std::wstring aside = root_ + L"\\aside";
    ASSERT_TRUE(MoveFileW(work.path.c_str(), aside.c_str()));
    MakeFolder(work.path);
    MakeFile(work.path + L"\\theirs.txt");
    ASSERT_TRUE(RemoveDirectoryW(aside.c_str()));

    EXPECT_FALSE(work.Remove(100));
    EXPECT_TRUE(Exists(work.path + L"\\theirs.txt"));
    EXPECT_TRUE(Exists(work.path + kLeftoverMarkerSuffix));
}

// What a sweep may remove: only a real folder named by an exact registry-form GUID, with the
// launcher's access list and the marker of the same name beside it. A marker whose GUID names a
// file or nothing is deleted, the file stays. A folder with another access list, and a marker with
// a second name, are left as they are with what they name. Everything else in the temporary folder
// stays untouched.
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
    const std::wstring otherAccess = MakeGuidName();
    const std::wstring twoNames = MakeGuidName();
    MakeWorkFolder(root_ + L"\\" + swept);
    MakeFile(root_ + L"\\" + swept + L"\\left.txt");
    MakeFile(root_ + L"\\" + swept + marker);
    MakeWorkFolder(root_ + L"\\" + sweptDeep);
    MakeFolder(root_ + L"\\" + sweptDeep + L"\\sub");
    MakeFile(root_ + L"\\" + sweptDeep + L"\\sub\\ro.txt");
    ASSERT_TRUE(
        SetFileAttributesW((root_ + L"\\" + sweptDeep + L"\\sub\\ro.txt").c_str(), FILE_ATTRIBUTE_READONLY));
    MakeFile(root_ + L"\\" + sweptDeep + marker);
    MakeFile(root_ + L"\\" + alreadyGone + marker);
    MakeFolderWith(root_ + L"\\" + otherAccess,
                   L"D:P(A;OICI;FA;;;WD)"); // somebody else's: everybody may write
    MakeFile(root_ + L"\\" + otherAccess + L"\\inside.txt");
    MakeFile(root_ + L"\\" + otherAccess + marker);
    MakeWorkFolder(root_ + L"\\" + twoNames);
    MakeFile(root_ + L"\\" + twoNames + L"\\inside.txt");
    MakeFile(root_ + L"\\" + twoNames + marker);
    ASSERT_TRUE(CreateHardLinkW((root_ + L"\\second-name").c_str(),
                                (root_ + L"\\" + twoNames + marker).c_str(), nullptr))
        << GetLastError();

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
    std::vector<std::wstring> kept = {unmarked + L"\\inside.txt",
                                      isFile,
                                      markerIsFolder + L"\\inside.txt",
                                      markerIsFolder + marker,
                                      lowerCase + L"\\inside.txt",
                                      otherAccess + L"\\inside.txt",
                                      otherAccess + marker,
                                      twoNames + L"\\inside.txt",
                                      twoNames + marker,
                                      L"second-name"};
    kept.insert(kept.end(), keptFiles.begin(), keptFiles.end());

    Sweep(root_);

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
    WriteMarkerFor(left);
    const std::wstring held = root_ + L"\\" + MakeGuidName();
    MakeFile(held + L".zip");
    WriteMarkerFor(held);
    HeldFile holder(held + L".zip");

    Sweep(root_);
    EXPECT_FALSE(Exists(left + L".zip"));
    EXPECT_FALSE(Exists(left + kLeftoverMarkerSuffix));
    EXPECT_TRUE(Exists(held + L".zip"));
    EXPECT_TRUE(Exists(held + kLeftoverMarkerSuffix));

    holder.Release();
    Sweep(root_);
    EXPECT_FALSE(Exists(held + L".zip"));
    EXPECT_FALSE(Exists(held + kLeftoverMarkerSuffix));
}

// A running launcher holds its marker without any sharing from before its ZIP file and folder
// exist, and its folder without delete sharing: another launcher's sweep leaves marker and folder
// whole at every stage. Once that launcher is killed (its handles closed, nothing ended), the marker
// covers what it left and the next sweep removes both.
TEST_F(RemoveTreeTest, SweepLeavesARunningLauncherWhole) {
    MakeFolder(root_);
    const std::wstring name = MakeGuidName();
    const std::wstring work = root_ + L"\\" + name;
    {
        HeldWorkFolder running(root_, name, false);
        Sweep(root_); // covered, nothing made yet
        EXPECT_TRUE(Exists(work + kLeftoverMarkerSuffix));

        ASSERT_TRUE(running.hold.Create(running.root.Handle(), name, running.security.Get()));
        MakeFile(work + L"\\program.exe");
        Sweep(root_);
        EXPECT_TRUE(Exists(work + L"\\program.exe"));
        EXPECT_TRUE(Exists(work + kLeftoverMarkerSuffix));
        // Killed here: the system closes its handles, nobody ends the cover.
    }
    EXPECT_TRUE(Exists(work + kLeftoverMarkerSuffix)) << "the killed launch's folder stays covered";
    Sweep(root_);
    EXPECT_FALSE(Exists(work));
    EXPECT_FALSE(Exists(work + kLeftoverMarkerSuffix));
}

// Markers the sweep cannot act on (held open without sharing, as somebody may plant them by the
// thousand) do not count toward its bounds: a sweep that may act on one marker only still finds the
// one real leftover among 300 held markers.
TEST_F(RemoveTreeTest, HeldMarkersDoNotStarveTheSweep) {
    MakeFolder(root_);
    std::vector<std::unique_ptr<UnsharedFile>> held;
    for (int i = 0; i < 300; ++i) {
        const std::wstring planted = root_ + L"\\" + MakeGuidName() + kLeftoverMarkerSuffix;
        MakeFile(planted);
        held.push_back(std::make_unique<UnsharedFile>(planted));
    }
    const std::wstring left = root_ + L"\\" + MakeGuidName();
    MakeWorkFolder(left);
    MakeFile(left + L"\\left.txt");
    MakeFile(left + kLeftoverMarkerSuffix);

    Sweep(root_, 1);
    EXPECT_FALSE(Exists(left));
    EXPECT_FALSE(Exists(left + kLeftoverMarkerSuffix));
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
    Sweep(root_, 10, kSweepBudgetMs);
    EXPECT_EQ(countLeft(), kPlanted - 10);
    Sweep(root_);
    const size_t afterDefault = countLeft();
    EXPECT_GE(afterDefault, kPlanted - 10 - kSweepMaxMarkers);
    EXPECT_LT(afterDefault, kPlanted - 10);
    Sweep(root_, kPlanted, 60000);
    EXPECT_EQ(countLeft(), 0u);
}

} // namespace
