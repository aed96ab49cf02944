// The removal's bounds: depth that must not exhaust the stack, width and depth that must not hold
// the caller past its deadline, and a deadline already past. The deep and wide trees are made by the
// host (win32_removal_trees) and whatever the tests leave of them is removed by the host afterwards
// (win32_removal_trees_cleanup): Wine can remove them only as far as its time allows (below).
#include <malloc.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include <windows.h>
#include <gtest/gtest.h>

#include "temp_tree.h"
#include "win32/folder_listing.h"
#include "win32/handle_removal.h"
#include "win32/nt_relative_open.h"
#include "win32/win_holders.h"
#include "win32/work_folder.h"

namespace {

std::wstring TreePath(const wchar_t* name) {
    const std::string unixPath = TARNWICK_REMOVAL_TREES;
    return L"Z:" + std::wstring(unixPath.begin(), unixPath.end()) + L"\\" + name;
}

void ExpectMadeByTheHost(const std::wstring& path) {
    ASSERT_TRUE(Exists(path)) << "no tree: the win32_removal_trees test makes it (run through ctest)";
}

uint64_t ElapsedMs(uint64_t since) {
    return GetTickCount64() - since;
}

// Generous: a step of the walk under Wine at a few hundred levels takes tens of milliseconds.
constexpr uint64_t kOverrunMs = 2000;

// Trees that one deadline cannot cover: the walk returns within the deadline plus a step, holding
// nothing, and says false exactly when something is left.
//   5,000 nested one-letter folders. Windows removes them within the deadline. Wine cannot: each
//   relative open and each file-ID query there costs time that grows with the square of the depth
//   (together about 3 ms a level in the first 250 levels, 150 ms a level at 1,500, measured here),
//   so the walk is still on its way down when the deadline stops it.
//   20,000 files: the walk stops at the deadline instead of going on through every entry (under
//   Wine each deletion takes about a millisecond).
struct BoundCase {
    const wchar_t* tree;
    uint64_t deadlineMs;
};

TEST(RemovalBounds, TreesTooLargeForTheDeadline) {
    const BoundCase cases[] = {{L"deep", 3000}, {L"wide", 300}};
    for (const BoundCase& c : cases) {
        const std::wstring tree = TreePath(c.tree);
        ExpectMadeByTheHost(tree);
        const uint64_t start = GetTickCount64();

        const bool removed = RemoveTree(tree, start + c.deadlineMs);

        EXPECT_LT(ElapsedMs(start), c.deadlineMs + kOverrunMs)
            << testing::PrintToString(std::wstring(c.tree));
        EXPECT_EQ(removed, !Exists(tree));
        // Nothing is held any more: the host can remove the rest, and so can a later walk.
        const OwnedFile again(HoldFolderForRemoval(tree));
        EXPECT_EQ(again.IsOpen(), !removed);
    }
}

// How deep the stack goes below the caller while a call runs: the stack below is painted first and
// the deepest byte the call changed is looked for afterwards.
constexpr size_t kPaintedBytes = 256 * 1024;
constexpr uint8_t kPaint = 0xA5;

__attribute__((noinline)) uintptr_t PaintStackBelow() {
    auto* area = static_cast<volatile uint8_t*>(alloca(kPaintedBytes));
    for (size_t i = 0; i < kPaintedBytes; ++i) {
        area[i] = kPaint;
    }
    return reinterpret_cast<uintptr_t>(area);
}

__attribute__((noinline)) size_t StackUsedBy(bool (*call)(const std::wstring&), const std::wstring& tree,
                                             bool& result) {
    const auto* area = reinterpret_cast<const volatile uint8_t*>(PaintStackBelow());
    result = call(tree);
    size_t untouched = 0;
    while (untouched < kPaintedBytes && area[untouched] == kPaint) {
        ++untouched;
    }
    return kPaintedBytes - untouched;
}

bool RemoveWithoutDeadline(const std::wstring& tree) {
    return RemoveTree(tree);
}

// The walk's stack does not grow with the depth of the tree. Wine gives every thread at least 1 MiB
// of stack and cannot walk 5,000 levels in a test's time, so a walk that recursed per level would
// not overflow here; what it would do is use a few hundred bytes more per level.
TEST(RemovalBounds, StackUseDoesNotGrowWithDepth) {
    const std::wstring shallow = TreePath(L"nest-10");
    const std::wstring deep = TreePath(L"nest-300");
    ExpectMadeByTheHost(shallow);
    ExpectMadeByTheHost(deep);
    bool shallowRemoved = false;
    bool deepRemoved = false;
    const size_t shallowUse = StackUsedBy(RemoveWithoutDeadline, shallow, shallowRemoved);
    const size_t deepUse = StackUsedBy(RemoveWithoutDeadline, deep, deepRemoved);
    EXPECT_TRUE(shallowRemoved);
    EXPECT_TRUE(deepRemoved);
    EXPECT_FALSE(Exists(deep));
    ASSERT_LT(deepUse, kPaintedBytes) << "the painted stack was not deep enough to measure";
    EXPECT_LT(deepUse, shallowUse + 8 * 1024) << "10 levels: " << shallowUse << " bytes, 300: " << deepUse;
}

// 3,000 entries, several listing chunks: each listed once, with the identity its handle gives, by
// the full read and by the removal's per-volume reader, and no other entry's; past the deadline, not
// even the first chunk is read.
TEST(ListFolder, ListsEveryEntryOnceAcrossChunksAndNothingPastTheDeadline) {
    const std::wstring listing = TreePath(L"listing");
    ExpectMadeByTheHost(listing);
    const OwnedFile folder(HoldRealFolder(listing));
    ASSERT_TRUE(folder.IsOpen());
    std::vector<ListedEntry> listed;
    EXPECT_FALSE(ListFolder(folder.Get(), GetTickCount64(), listed));
    EXPECT_TRUE(listed.empty());

    ASSERT_TRUE(ListFolder(folder.Get(), kNoDeadline, listed));

    ASSERT_EQ(listed.size(), 3000u);
    const VolumeIdentityReader reader(folder.Get());
    std::set<std::wstring> names;
    for (size_t i = 0; i < listed.size(); ++i) {
        const ListedEntry& entry = listed[i];
        EXPECT_TRUE(names.insert(entry.name).second) << "listed twice";
        EXPECT_EQ(entry.attributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
        if (i % 100 == 0) {
            const OwnedFile opened(
                OpenEntryInFolder(folder.Get(), entry.name, EntryKind::kFile, FILE_READ_ATTRIBUTES));
            FileIdentity identity;
            ASSERT_TRUE(opened.IsOpen());
            ASSERT_TRUE(ReadFileIdentity(opened.Get(), identity));
            EXPECT_TRUE(SameFile(identity, entry.identity));
            FileIdentity cheap;
            ASSERT_TRUE(reader.Read(opened.Get(), cheap));
            EXPECT_TRUE(SameFile(cheap, entry.identity));
            EXPECT_FALSE(SameFile(cheap, listed[(i + 1) % listed.size()].identity)) << "another entry's";
        }
    }
    EXPECT_EQ(names.count(L"an-entry-name-long-enough-to-fill-chunks-0001"), 1u);
    EXPECT_EQ(names.count(L"an-entry-name-long-enough-to-fill-chunks-3000"), 1u);
}

// A deadline already past: every way in returns false and removes nothing, not even an empty folder.
struct PastDeadlineCase {
    const char* what;
    bool (*remove)(const std::wstring& root, uint64_t deadlineTick);
};

bool ThroughPath(const std::wstring& root, uint64_t deadlineTick) {
    return RemoveTree(root, deadlineTick);
}

bool ThroughHeldTree(const std::wstring& root, uint64_t deadlineTick) {
    const OwnedFile held(HoldFolderForRemoval(root));
    return held.IsOpen() && RemoveHeldTree(held.Get(), deadlineTick);
}

bool ThroughContents(const std::wstring& root, uint64_t deadlineTick) {
    const OwnedFile held(HoldFolderForRemoval(root));
    return held.IsOpen() && RemoveFolderContents(held.Get(), deadlineTick);
}

TEST_F(RemoveTreeTest, PastDeadlineRemovesNothing) {
    const PastDeadlineCase cases[] = {
        {"RemoveTree", ThroughPath},
        {"RemoveHeldTree", ThroughHeldTree},
        {"RemoveFolderContents", ThroughContents},
    };
    MakeFolder(root_);
    MakeFile(root_ + L"\\file.txt");
    MakeFolder(root_ + L"\\empty");
    MakeFolder(root_ + L"\\one");
    MakeFile(root_ + L"\\one\\two.txt");
    for (const PastDeadlineCase& c : cases) {
        for (const uint64_t deadline : {uint64_t{0}, GetTickCount64()}) {
            EXPECT_FALSE(c.remove(root_, deadline)) << c.what << " at " << deadline;
            for (const wchar_t* kept : {L"", L"\\file.txt", L"\\empty", L"\\one", L"\\one\\two.txt"}) {
                EXPECT_TRUE(Exists(root_ + kept))
                    << c.what << ": " << testing::PrintToString(std::wstring(kept));
            }
        }
    }
    // An empty folder too.
    const std::wstring empty = root_ + L"\\empty";
    EXPECT_FALSE(RemoveTree(empty, GetTickCount64()));
    EXPECT_TRUE(Exists(empty));
}

} // namespace
