// Unpacking ZIP files made at test time into a fresh folder. Under Wine the shell has no ZIP
// handler, so this runs through the launcher's own storage.
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <windows.h>

#include <objbase.h>

#include "app/work_folder.h"
#include "package/unpack.h"
#include "zip_writer.h"

namespace {

// Each test builds an archive in memory, writes it to disk and lets UnpackZipFile fill a work
// folder, then compares what the file system holds with what went in. SetUp makes a uniquely named
// base folder and puts zipPath_ and folder_ inside it, but leaves folder_ uncreated, because
// whether it exists beforehand changes the outcome. WriteZip has to run before the unpacking, and
// Unpacked then walks the result through ReadTree into a sorted map of relative paths. TearDown
// removes the base folder with the archive and the unpacked files in it.
FILETIME Ticks(uint64_t ticks) {
    return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

// Repeatable bytes from a linear congruential generator whose 32-bit state wraps: the same size
// and seed give the same data, so a test can compare without a stored sample.
std::string Pattern(size_t size, uint32_t seed) {
    std::string data(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        seed = seed * 1103515245u + 12345u;
        // The top byte is used because the low bits of such a generator repeat quickly; the lowest
        // one merely alternates.
        data[i] = static_cast<char>(seed >> 24);
    }
    return data;
}

// Whether the file system under path stores a creation time that is set (Wine's does not).
bool KeepsCreationTimes(const std::wstring& path, const FILETIME& created) {
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    FILETIME readBack = {};
    // A call that reports success does not prove that the time was stored, so only a read-back
    // equal to the requested time counts.
    const bool kept = SetFileTime(file, &created, nullptr, nullptr) &&
                      GetFileTime(file, &readBack, nullptr, nullptr) &&
                      CompareFileTime(&readBack, &created) == 0;
    CloseHandle(file);
    DeleteFileW(path.c_str());
    return kept;
}

// Relative path -> content, folders as "path\" with empty content.
using Tree = std::map<std::wstring, std::string>;

// Adds everything below folder to tree, depth first. The prefix is empty at the top and ends with
// a backslash further down, so the call for sub\deeper stores keys such as sub\deeper\more\. A
// folder that cannot be listed adds nothing.
void ReadTree(const std::wstring& folder, const std::wstring& prefix, Tree& tree) {
    WIN32_FIND_DATAW entry;
    const HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) {
        return;
    }
    do {
        const std::wstring name = entry.cFileName;
        // The listing can name the folder itself and its parent; following either would recurse
        // without end.
        if (name == L"." || name == L"..") {
            continue;
        }
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            tree[prefix + name + L"\\"] = "";
            ReadTree(folder + L"\\" + name, prefix + name + L"\\", tree);
            continue;
        }
        const HANDLE file = CreateFileW((folder + L"\\" + name).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                        nullptr, OPEN_EXISTING, 0, nullptr);
        std::string content(entry.nFileSizeLow, '\0');
        DWORD read = 0;
        ReadFile(file, content.data(), static_cast<DWORD>(content.size()), &read, nullptr);
        CloseHandle(file);
        // Cut to the bytes actually read, so a short read shows up as a difference in length
        // instead of being padded with zeros.
        tree[prefix + name] = content.substr(0, read);
    } while (FindNextFileW(search, &entry));
    FindClose(search);
}

class UnpackZipFileTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        wchar_t temp[MAX_PATH + 1];
        ASSERT_NE(GetTempPathW(MAX_PATH + 1, temp), 0u);
        base_ = JoinPath(temp, L"unpack" + MakeGuidName());
        ASSERT_TRUE(CreateDirectoryW(base_.c_str(), nullptr));
        zipPath_ = base_ + L"\\archive.zip";
        folder_ = base_ + L"\\work";
    }
    void TearDown() override {
        RemoveTree(base_);
        CoUninitialize();
    }
    void WriteZip(const std::vector<uint8_t>& bytes) {
        const HANDLE file = CreateFileW(zipPath_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
        CloseHandle(file);
    }
    Tree Unpacked() const {
        Tree tree;
        ReadTree(folder_, L"", tree);
        return tree;
    }
    std::wstring base_, zipPath_, folder_;
};

TEST_F(UnpackZipFileTest, RecreatesFoldersAndFileContents) {
    // One content is exactly 64 KiB, the other 3 * 65536 + 7 = 196615 bytes, seven past a multiple
    // of it, so a short last piece is covered as well as an even one.
    const std::string big = Pattern(65536, 1);
    const std::string bigger = Pattern(3 * 65536 + 7, 2);
    WriteZip(BuildZip({
        {"readme.txt", "hello\r\n"},
        {"empty.bin", ""},
        {"sub/", ""},
        {"sub/page.bin", big},
        {"sub/deeper/more/bigger.bin", bigger}, // its folders have no entries of their own
        {"hollow/", ""},
        {"hollow/inner/", ""},
    }));

    ASSERT_TRUE(UnpackZipFile(zipPath_, folder_));

    const Tree expected = {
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
    const Tree actual = Unpacked();
    // Equal counts, together with finding each expected path below, mean that nothing extra was
    // unpacked.
    EXPECT_EQ(actual.size(), expected.size());
    for (const auto& [path, content] : expected) {
        const auto found = actual.find(path);
        ASSERT_NE(found, actual.end()) << testing::PrintToString(path);
        // Compared as a plain bool so that a mismatch does not print thousands of binary bytes.
        EXPECT_TRUE(found->second == content) << testing::PrintToString(path) << " differs";
    }
}

TEST_F(UnpackZipFileTest, FilesCarryTheEntriesTimes) {
    TestZipEntry stamped{"stamped.txt", Pattern(70000, 3), true};
    // FILETIME counts 100 ns steps from 1601, and Ticks splits the count into its two 32-bit
    // halves. The three times lie years apart, so mixing up two of them cannot pass.
    stamped.mtime = Ticks(130000000000000000ull); // 2012
    stamped.atime = Ticks(131000000000000000ull); // 2016
    stamped.ctime = Ticks(125000000000000000ull); // 1997
    // The same times on a file without content, in a folder without an entry: they must be applied
    // even where there is no data to write.
    TestZipEntry emptyStamped = stamped;
    emptyStamped.name = "nested/empty.txt";
    emptyStamped.data.clear();
    WriteZip(BuildZip({stamped, emptyStamped}));

    ASSERT_TRUE(UnpackZipFile(zipPath_, folder_));

    // The probe lies in base_, beside the work folder, so it tries the same place on disk without
    // adding a file to the unpacked tree.
    const bool keepsCreationTimes = KeepsCreationTimes(base_ + L"\\probe.txt", stamped.ctime);
    for (const wchar_t* name : {L"\\stamped.txt", L"\\nested\\empty.txt"}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(name)));
        // Only attributes are opened: reading the content could move the access time.
        const HANDLE file = CreateFileW((folder_ + name).c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ,
                                        nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        FILETIME created, accessed, written;
        ASSERT_TRUE(GetFileTime(file, &created, &accessed, &written));
        CloseHandle(file);
        EXPECT_EQ(CompareFileTime(&written, &stamped.mtime), 0);
        EXPECT_EQ(CompareFileTime(&accessed, &stamped.atime), 0);
        if (keepsCreationTimes) {
            EXPECT_EQ(CompareFileTime(&created, &stamped.ctime), 0);
        }
    }
}

TEST_F(UnpackZipFileTest, EmptyArchiveGivesEmptyFolder) {
    WriteZip(BuildZip({}));
    ASSERT_TRUE(UnpackZipFile(zipPath_, folder_));
    EXPECT_EQ(GetFileAttributesW(folder_.c_str()) & FILE_ATTRIBUTE_DIRECTORY,
              DWORD{FILE_ATTRIBUTE_DIRECTORY});
    EXPECT_TRUE(Unpacked().empty());
}

// The call returns true although a.txt is not unpacked, so a true result alone does not tell a
// caller that the entries are in the folder; the path has to be a new one for that.
TEST_F(UnpackZipFileTest, NothingIsCopiedIntoAnExistingFolder) {
    WriteZip(BuildZip({{"a.txt", "a"}}));
    ASSERT_TRUE(CreateDirectoryW(folder_.c_str(), nullptr));
    EXPECT_TRUE(UnpackZipFile(zipPath_, folder_));
    EXPECT_TRUE(Unpacked().empty());
}

// Two failures in turn: an archive that is present but is not a ZIP file, then no archive at all.
// The first must leave no folder behind, which also gives the second the same starting state.
TEST_F(UnpackZipFileTest, UnreadableArchiveFailsAndCreatesNothing) {
    const std::string junk = "not a zip file at all";
    WriteZip(std::vector<uint8_t>(junk.begin(), junk.end()));
    EXPECT_FALSE(UnpackZipFile(zipPath_, folder_));
    EXPECT_EQ(GetFileAttributesW(folder_.c_str()), INVALID_FILE_ATTRIBUTES);
    DeleteFileW(zipPath_.c_str());
    EXPECT_FALSE(UnpackZipFile(zipPath_, folder_));
    EXPECT_EQ(GetFileAttributesW(folder_.c_str()), INVALID_FILE_ATTRIBUTES);
}

} // namespace
