// Leftover work folders: the retry on exit, the markers and the later sweep.
#include <array>
#include <chrono>
#include <cwctype>
#include <string>
#include <thread>
#include <vector>

#include <windows.h>
#include <gtest/gtest.h>

#include <objbase.h>

#include "app/leftovers.h"
#include "tests/win32/temp_tree.h"
#include "win32/work_folder.h"
#include "win32/work_folder_hold.h"
#include "win32/work_root.h"

namespace {

// The sweep of a folder, as a launcher of an ordinary user runs it in its TEMP.
void Sweep(const std::wstring& folder, uint32_t maxMarkers = kSweepMaxMarkers,
           uint32_t budgetMs = kSweepBudgetMs) {
    const WorkRoot root = OpenWorkRoot(TokenKind::kOrdinaryUser, folder);
    ASSERT_TRUE(root.IsOpen());
    SweepLeftovers(root, SweepOwners::kUserOrDefaultOwner, maxMarkers, budgetMs);
}

// The marker that a launch whose work folder is folder (in some root) leaves.
void WriteMarkerFor(const std::wstring& folder) {
    const size_t split = folder.rfind(L'\\');
    const WorkRoot root = OpenWorkRoot(TokenKind::kOrdinaryUser, folder.substr(0, split));
    ASSERT_TRUE(root.IsOpen());
    WriteLeftoverMarker(root.Handle(), folder.substr(split + 1));
}

// A work folder created in the root folder as a launch creates it, and held.
struct HeldWorkFolder {
    HeldWorkFolder(const std::wstring& rootFolder, const std::wstring& name)
        : root(OpenWorkRoot(TokenKind::kOrdinaryUser, rootFolder)), path(rootFolder + L"\\" + name) {
        EXPECT_TRUE(root.IsOpen());
        EXPECT_TRUE(hold.Create(root.Handle(), name, nullptr));
    }
    bool Remove(uint32_t budgetMs = kRemovalRetryBudgetMs) {
        return RemoveWorkFolder(root.Handle(), hold, budgetMs);
    }
    WorkRoot root;
    WorkFolderHold hold;
    std::wstring path;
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

// The work folder path is set before the folder is made: a failure before that leaves nothing.
TEST_F(RemoveTreeTest, FolderNeverMadeCountsAsGone) {
    MakeFolder(root_);
    const WorkRoot root = OpenWorkRoot(TokenKind::kOrdinaryUser, root_);
    WorkFolderHold never;
    EXPECT_TRUE(RemoveWorkFolder(root.Handle(), never));
    EXPECT_TRUE(RemoveDirectoryW(root_.c_str())) << "nothing was made, no marker either";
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

// A running launcher holds its folder without delete sharing: a marker planted beside it changes
// nothing, and stays for when that launcher has ended.
TEST_F(RemoveTreeTest, SweepLeavesAHeldFolderWhole) {
    MakeFolder(root_);
    HeldWorkFolder running(root_, MakeGuidName());
    const std::wstring work = running.path;
    MakeFile(work + L"\\program.exe");
    MakeFile(work + kLeftoverMarkerSuffix);

    Sweep(root_);
    EXPECT_TRUE(Exists(work + L"\\program.exe"));
    EXPECT_TRUE(Exists(work + kLeftoverMarkerSuffix));

    running.hold.Release();
    Sweep(root_);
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
