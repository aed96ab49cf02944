// Unpacking ZIP files made at test time into a fresh folder, and the held temporary ZIP file. Under
// Wine the shell has no ZIP handler, so this runs through the launcher's own storage.
#include <string>
#include <vector>

#include <windows.h>
#include <gtest/gtest.h>

#include "file_checks.h"
#include "package/temp_zip_file.h"
#include "tests/package/zip/zip_writer.h"
#include "win32/work_root.h"
#include "zip_unpack_fixture.h"

namespace {

// Builds archives in memory, puts them on disk with WriteZip, runs Unpack and compares what
// ReadFolderTree finds in folder_ with what the entries describe. That order matters, as Unpack
// makes folder_ itself and fails if it is already there. The last test unpacks nothing: it holds a
// TempZipFile open below base_ and tries, through the path of the same file, what others may do to
// it.
class UnpackZipFileTest : public ZipUnpackTest {
  protected:
    UnpackZipFileTest() : ZipUnpackTest(L"unpack") {}
    FolderTree Unpacked() const { return ReadFolderTree(folder_); }
};

// Seven entries have to become nine items on disk, because sub/deeper and sub/deeper/more exist
// only as parts of a file's name. The contents cover an empty file, exactly 65536 bytes, and 3 *
// 65536 + 7 = 196615 bytes, which leaves a remainder after the full blocks.
TEST_F(UnpackZipFileTest, RecreatesFoldersAndFileContents) {
    const std::string big = Pattern(65536, 1);
    const std::string bigger = Pattern(3 * 65536 + 7, 2);
    WriteZip(BuildTestZip({
        {"readme.txt", "hello\r\n"},
        {"empty.bin", ""},
        {"sub/", ""},
        {"sub/page.bin", big},
        {"sub/deeper/more/bigger.bin", bigger}, // its folders have no entries of their own
        {"hollow/", ""},
        {"hollow/inner/", ""},
    }));

    ASSERT_TRUE(Unpack());

    const FolderTree expected = {
        {L"readme.txt", "hello\r\n"},
        {L"empty.bin", ""},
        {L"sub\\", ""},
        {L"sub\\page.bin", big},
        {L"sub\\deeper\\", ""},
        {L"sub\\deeper\\more\\", ""},
        {L"sub\\deeper\\more\\bigger.bin", bigger},
        {L"hollow\\", ""},
        {L"hollow\\inner\\", ""},
    };
    const FolderTree actual = Unpacked();
    // The loop below looks up expected paths only, so an extra file or folder would show up just
    // in this comparison of sizes.
    EXPECT_EQ(actual.size(), expected.size());
    EXPECT_EQ(createdEntries_, actual.size())
        << "every file and folder found below the work folder is counted";
    for (const auto& [path, content] : expected) {
        const auto found = actual.find(path);
        ASSERT_NE(found, actual.end()) << testing::PrintToString(path);
        EXPECT_TRUE(found->second == content) << testing::PrintToString(path) << " differs";
    }
}

// The three times differ, so a mix-up between them would fail. One file has data and the other is
// empty, in a folder without an entry, so the times must be set even where no byte is written.
TEST_F(UnpackZipFileTest, FilesCarryTheEntriesTimes) {
    const uint64_t written = 130000000000000000ull;  // 2012
    const uint64_t accessed = 131000000000000000ull; // 2016
    const uint64_t created = 125000000000000000ull;  // 1997
    TestZipEntry stamped("stamped.txt", Pattern(70000, 3));
    TestZipEntry emptyStamped("nested/empty.txt");
    for (TestZipEntry* entry : {&stamped, &emptyStamped}) {
        entry->centralExtra = entry->localExtra = NtfsTimesExtra(written, accessed, created);
    }
    WriteZip(BuildTestZip({stamped, emptyStamped}));

    ASSERT_TRUE(Unpack());

    const bool keepsCreationTimes = KeepsCreationTimes(base_);
    for (const wchar_t* name : {L"\\stamped.txt", L"\\nested\\empty.txt"}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(name)));
        FILETIME fileCreated, fileAccessed, fileWritten;
        ASSERT_TRUE(ReadFileTimes(folder_ + name, fileCreated, fileAccessed, fileWritten));
        EXPECT_EQ(fileWritten, Ticks(written));
        EXPECT_EQ(fileAccessed, Ticks(accessed));
        if (keepsCreationTimes) {
            EXPECT_EQ(fileCreated, Ticks(created));
        }
    }
}

TEST_F(UnpackZipFileTest, EmptyArchiveGivesEmptyFolder) {
    WriteZip(BuildTestZip({}));
    ASSERT_TRUE(Unpack());
    EXPECT_EQ(GetFileAttributesW(folder_.c_str()) & FILE_ATTRIBUTE_DIRECTORY,
              DWORD{FILE_ATTRIBUTE_DIRECTORY});
    EXPECT_TRUE(Unpacked().empty());
}

// The archive is good, so the existing folder is the one reason to fail, and nothing may be added
// to it.
TEST_F(UnpackZipFileTest, ExistingFolderFailsAndGetsNothing) {
    WriteZip(BuildTestZip({{"a.txt", "a"}}));
    ASSERT_TRUE(CreateDirectoryW(folder_.c_str(), nullptr));
    EXPECT_FALSE(Unpack());
    EXPECT_TRUE(Unpacked().empty());
}

TEST_F(UnpackZipFileTest, UnreadableArchiveFailsAndLeavesTheFolderEmpty) {
    WriteZip("not a zip file at all");
    EXPECT_FALSE(Unpack());
    EXPECT_TRUE(Unpacked().empty());
    EXPECT_EQ(createdEntries_, 0u);
}

TEST_F(UnpackZipFileTest, TempZipFileIsNewHeldAndDeletedThroughItsHandle) {
    const WorkRoot root = OpenWorkRoot(TokenKind::kOrdinaryUser, base_);
    ASSERT_TRUE(root.IsOpen());
    const std::wstring name = L"archive.zip";
    {
        TempZipFile zip(root.Handle(), name);
        ASSERT_TRUE(zip.IsOpen());
        // Others may read, but not write, delete or rename it, nor read it without sharing our
        // write and delete access.
        const DWORD allSharing = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
        const HANDLE reader =
            CreateFileW(zipPath_.c_str(), GENERIC_READ, allSharing, nullptr, OPEN_EXISTING, 0, nullptr);
        EXPECT_NE(reader, INVALID_HANDLE_VALUE);
        if (reader != INVALID_HANDLE_VALUE) {
            CloseHandle(reader);
        }
        // These opens share everything themselves, so a refusal can only come from what the held
        // handle does not share. Renaming and deleting both need DELETE access.
        for (const DWORD access : {DWORD{GENERIC_WRITE}, DWORD{DELETE}}) {
            const HANDLE other =
                CreateFileW(zipPath_.c_str(), access, allSharing, nullptr, OPEN_EXISTING, 0, nullptr);
            EXPECT_EQ(other, INVALID_HANDLE_VALUE) << "opened with access " << access;
            if (other != INVALID_HANDLE_VALUE) {
                CloseHandle(other);
            }
        }
        EXPECT_FALSE(MoveFileW(zipPath_.c_str(), (base_ + L"\\moved.zip").c_str()));
        EXPECT_FALSE(TempZipFile(root.Handle(), name).IsOpen()) << "an existing file is never reused";
        zip.Delete();
        EXPECT_EQ(GetFileAttributesW(zipPath_.c_str()), INVALID_FILE_ATTRIBUTES) << "deleted by Delete";
        // The name has to be free again while zip is still in scope. This second file belongs to a
        // temporary, which goes at the end of the statement and must take its file with it, or the
        // check after the block would find it.
        ASSERT_TRUE(TempZipFile(root.Handle(), name).IsOpen());
    }
    EXPECT_EQ(GetFileAttributesW(zipPath_.c_str()), INVALID_FILE_ATTRIBUTES) << "deleted when it goes";
}

} // namespace
