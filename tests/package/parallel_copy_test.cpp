// Files written by the unpacking's pool of threads: every file whole under its own name whatever
// the number of threads, the count of what was created equal to what is on disk, and a file that is
// not whole (a CRC-32 that does not match, wherever it comes) failing the whole unpacking.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <windows.h>
#include <gtest/gtest.h>

#include "file_checks.h"
#include "package/parallel_copy.h"
#include "package/unpack.h"
#include "package/zip/zip_storage.h"
#include "tests/package/zip/zip_writer.h"
#include "win32/nt_relative_open.h"
#include "win32/win_holders.h"
#include "zip_unpack_fixture.h"

namespace {

constexpr int kFolders = 20, kFilesPerFolder = 20;

std::string Content(int index) {
    return Pattern(static_cast<size_t>(100 + (index * 7919) % 90000), static_cast<uint32_t>(index));
}

std::wstring WideName(int folder, int file) {
    return L"f" + std::to_wstring(folder) + L"\\file" + std::to_wstring(file) + L".bin";
}

// 400 files, stored and deflated, in 20 folders; the file at bad (if any) with a wrong CRC-32.
std::vector<TestZipEntry> Tree(std::optional<int> bad = std::nullopt) {
    std::vector<TestZipEntry> entries;
    for (int folder = 0; folder < kFolders; ++folder) {
        for (int file = 0; file < kFilesPerFolder; ++file) {
            const int index = folder * kFilesPerFolder + file;
            TestZipEntry entry("f" + std::to_string(folder) + "/file" + std::to_string(file) + ".bin",
                               Content(index), index % 2 == 0);
            if (bad && *bad == index) {
                entry.crc = 0x12345678;
            }
            entries.push_back(entry);
        }
    }
    return entries;
}

FolderTree Expected() {
    FolderTree expected;
    for (int folder = 0; folder < kFolders; ++folder) {
        expected[L"f" + std::to_wstring(folder) + L"\\"] = "";
        for (int file = 0; file < kFilesPerFolder; ++file) {
            expected[WideName(folder, file)] = Content(folder * kFilesPerFolder + file);
        }
    }
    return expected;
}

class ParallelCopyTest : public ZipUnpackTest {
  protected:
    ParallelCopyTest() : ZipUnpackTest(L"parallel") {}
};

TEST_F(ParallelCopyTest, UnpackedWholeAndCounted) {
    WriteZip(BuildTestZip(Tree()));
    ASSERT_TRUE(Unpack(UnpackSource::kBuiltInOnly));
    const FolderTree unpacked = ReadFolderTree(folder_);
    EXPECT_TRUE(unpacked == Expected());
    EXPECT_EQ(createdEntries_, unpacked.size());
}

// Wherever the bad file comes, the unpacking fails, and what it counts is what it left.
TEST_F(ParallelCopyTest, AFileNotWholeFailsTheUnpacking) {
    for (const int bad : {0, 1, 199, 398, 399}) {
        SCOPED_TRACE(bad);
        TearDown();
        SetUp();
        WriteZip(BuildTestZip(Tree(bad)));
        EXPECT_FALSE(Unpack(UnpackSource::kBuiltInOnly));
        EXPECT_EQ(createdEntries_, ReadFolderTree(folder_).size());
    }
}

// The pool by itself, over the launcher's own storage, with each number of threads (0 and 1: in
// Submit itself): every file whole, each counted once; after a failure Submit refuses.
TEST_F(ParallelCopyTest, EveryNumberOfThreads) {
    WriteZip(BuildTestZip(Tree(5)));
    // 20: more reading threads than the archive gives handles of their own; the rest share one.
    for (const unsigned threads : {0u, 1u, 2u, 3u, 4u, 8u, 20u}) {
        SCOPED_TRACE(threads);
        const std::wstring target = base_ + L"\\threads" + std::to_wstring(threads);
        ASSERT_TRUE(CreateDirectoryW(target.c_str(), nullptr));
        const OwnedFile folder(CreateFileW(target.c_str(), FILE_LIST_DIRECTORY | SYNCHRONIZE,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                           FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        ASSERT_TRUE(folder.IsOpen());
        const OwnedFile zip(
            CreateFileW(zipPath_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
        ComRef<IStorage> root;
        uint64_t declared = 0;
        ASSERT_EQ(OpenZipFileStorage(zip.Get(), L"archive.zip", root.Put(), &declared), S_OK);
        ComRef<IStorage> sub;
        ASSERT_EQ(root->OpenStorage(L"f0", nullptr, STGM_READ | STGM_DIRECT, nullptr, 0, sub.Put()), S_OK);

        FileCopyPool pool(threads);
        const SharedFolder shared = BorrowFolder(folder.Get());
        bool refused = false;
        for (int file = 0; file < kFilesPerFolder && !refused; ++file) {
            const std::wstring name = L"file" + std::to_wstring(file) + L".bin";
            IStream* stream = nullptr;
            ASSERT_EQ(sub->OpenStream(name.c_str(), nullptr, STGM_READ | STGM_DIRECT, 0, &stream), S_OK);
            STATSTG stat = {};
            ASSERT_EQ(stream->Stat(&stat, STATFLAG_NONAME), S_OK);
            refused = !pool.Submit(stream, stat, name, shared);
        }
        uint64_t created = 0;
        EXPECT_FALSE(pool.Finish(created)) << "file5.bin does not match its CRC-32";
        const FolderTree written = ReadFolderTree(target);
        EXPECT_EQ(created, written.size());
        for (const auto& [name, content] : written) {
            if (name != L"file5.bin") {
                EXPECT_EQ(content, Content(std::stoi(name.substr(4)))) << testing::PrintToString(name);
            }
        }
        if (threads < 2) {
            EXPECT_TRUE(refused) << "copying in Submit, the failure is seen at once";
            EXPECT_EQ(written.size(), 6u) << "nothing begun after the failure";
        }
    }
}

} // namespace
