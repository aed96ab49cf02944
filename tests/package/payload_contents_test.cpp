// What a payload unpacks to, read from a data file before any ZIP copy exists: archives of several
// shapes masked as a data file carries them (with bytes after the payload, which are never read),
// compared with what the entries declare and with the same archive read in plain through the
// launcher's own storage. And the room a launch asks of its root.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <windows.h>
#include <gtest/gtest.h>

#include "crypto/aes_drbg.h"
#include "crypto/engine_factory.h"
#include "file_checks.h"
#include "package/data_file.h"
#include "package/free_space.h"
#include "package/payload_contents.h"
#include "package/zip/zip_storage.h"
#include "tests/package/zip/zip_writer.h"
#include "win32/win_holders.h"
#include "win32/work_folder.h"

namespace {

// Builds each table row into an archive, masks it with a keystream, writes it to a scratch file
// and has ReadPayloadContents read it back through a second generator set to the same counter. The
// unmasked bytes then go through OpenZipFileStorage, and the two readings must agree on refusal
// and on the byte total. Both helpers write below base_, so SetUp has to succeed first. The
// remaining tests need no archive: BytesNeededToUnpack is checked as arithmetic, HasRoomToUnpack
// against the temp folder's volume.
struct ContentsCase {
    const char* what;
    std::vector<TestZipEntry> entries;
    std::optional<PayloadContents> expected; // nullopt: refused
    TestZipLayout layout = {};
};

// No entry is written for the folders themselves, so a reader has to derive them from the file
// names: 30 folders of 20 files give 600 files of 100 bytes, 60000 bytes, and 600 + 30 = 630
// entries.
std::vector<TestZipEntry> ManySmallFiles(int folders, int files) {
    std::vector<TestZipEntry> entries;
    for (int folder = 0; folder < folders; ++folder) {
        for (int file = 0; file < files; ++file) {
            entries.push_back(
                TestZipEntry("folder" + std::to_string(folder) + "/file" + std::to_string(file) + ".txt",
                             std::string(100, 'x')));
        }
    }
    return entries;
}

TestZipEntry Zip64Entry(const std::string& name, const std::string& data) {
    TestZipEntry entry(name, data);
    entry.zip64 = true;
    return entry;
}

TestZipLayout Zip64EndWithComment() {
    TestZipLayout layout;
    layout.zip64End = true;
    layout.comment = "a comment";
    return layout;
}

// The entries expected are files and folders, a folder counting once however many names imply it.
// In the second row a.txt, sub, sub/deeper, big.bin, c.txt and hollow make 6, and 5 + 40000 + 3
// bytes make 40008. A row is refused when its names cannot exist together on disk, as when "a"
// would have to be both a file and a folder.
std::vector<ContentsCase> Cases() {
    return {
        {"no entries", {}, PayloadContents{0, 0}},
        // The stored file pushes every later local header past the first read window.
        {"files and folders, some implied",
         {TestZipEntry("a.txt", "hello"), TestZipEntry("sub/deeper/big.bin", Pattern(40000, 1)),
          TestZipEntry("sub/c.txt", "abc"), TestZipEntry("hollow/", "")},
         PayloadContents{40008, 6}},
        {"declared, not compressed, bytes",
         {TestZipEntry("zeros.bin", std::string(300000, '\0'), true),
          TestZipEntry("page.bin", Pattern(65536, 2), true)},
         PayloadContents{365536, 2}},
        // A directory larger than many read windows.
        {"600 files in 30 folders", ManySmallFiles(30, 20), PayloadContents{60000, 630}},
        {"ZIP64 end records and a comment",
         {Zip64Entry("a.txt", "zip64")},
         PayloadContents{5, 1},
         Zip64EndWithComment()},
        {"names that differ only in case",
         {TestZipEntry("Read.txt", "1"), TestZipEntry("READ.TXT", "2")},
         std::nullopt},
        {"a file inside a file", {TestZipEntry("a", "1"), TestZipEntry("a/b", "2")}, std::nullopt},
    };
}

class PayloadContentsTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        base_ = MakeScratchFolder(L"contents");
        ASSERT_FALSE(base_.empty());
    }
    void TearDown() override {
        RemoveTree(base_);
        CoUninitialize();
    }

    // CREATE_ALWAYS replaces the file an earlier row left under the same name. The handle shares
    // nothing and closes on return, before the caller opens the path for reading.
    static void Write(const std::wstring& path, const std::string& bytes) {
        const OwnedFile file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
        ASSERT_TRUE(file.IsOpen());
        DWORD written = 0;
        ASSERT_TRUE(WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
    }

    // The archive masked after a header block of random bytes (never read here), followed by bytes
    // that are not the payload's; read with a generator standing at the payload's first block.
    std::optional<PayloadContents> ReadMasked(const std::string& archive) const {
        const std::string key = RandomBytes(DataFile::kKeySize, 7);
        std::string masked = archive;
        // XOR undoes itself, so a second generator with this key and this starting counter turns
        // the masked bytes back into the archive.
        AES_DRBG masker(factory_, reinterpret_cast<const uint8_t*>(key.data()));
        masker.counter = DataFile::kPayloadFirstCounter;
        masker.XorKeystream(reinterpret_cast<uint8_t*>(masked.data()), static_cast<int32_t>(masked.size()));
        const std::wstring path = base_ + L"\\Setup_data";
        // The trailing bytes open with the signature of a ZIP end record. A reader that searched
        // back from the end of the file, instead of from the end given by payloadLength, would
        // come upon this one first.
        Write(path, RandomBytes(DataFile::kHeaderBlockSize, 8) + masked + "PK\x05\x06 not the payload's");
        const OwnedFile data(
            CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
        EXPECT_TRUE(data.IsOpen());
        PackageHeader header;
        header.payloadLength = archive.size();
        AES_DRBG generator(factory_, reinterpret_cast<const uint8_t*>(key.data()));
        generator.counter = DataFile::kPayloadFirstCounter;
        const std::optional<PayloadContents> contents = ReadPayloadContents(data.Get(), header, generator);
        EXPECT_EQ(generator.counter, DataFile::kPayloadFirstCounter) << "the caller's generator moved";
        return contents;
    }

    // The file bytes the launcher's own storage declares for the plain archive; nullopt if refused.
    std::optional<uint64_t> DeclaredInPlain(const std::string& archive) const {
        const std::wstring path = base_ + L"\\plain.zip";
        Write(path, archive);
        const OwnedFile file(
            CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
        ComRef<IStorage> storage;
        uint64_t declared = 0;
        if (FAILED(OpenZipFileStorage(file.Get(), L"plain.zip", storage.Put(), &declared))) {
            return std::nullopt;
        }
        return declared;
    }

    const EngineFactory factory_;
    std::wstring base_;
};

TEST_F(PayloadContentsTest, ReadsWhatTheArchiveDeclaresFromTheMaskedPayload) {
    for (const ContentsCase& row : Cases()) {
        SCOPED_TRACE(row.what);
        const std::string archive = BuildTestZip(row.entries, row.layout);
        const std::optional<PayloadContents> contents = ReadMasked(archive);
        // Stops the test on a disagreement, so that further down a value in contents means that
        // expected and plain hold one too and can be dereferenced.
        ASSERT_EQ(contents.has_value(), row.expected.has_value());
        const std::optional<uint64_t> plain = DeclaredInPlain(archive);
        ASSERT_EQ(plain.has_value(), row.expected.has_value()) << "the plain reading disagrees";
        if (contents) {
            EXPECT_EQ(contents->fileBytes, row.expected->fileBytes);
            EXPECT_EQ(contents->entries, row.expected->entries);
            EXPECT_EQ(contents->fileBytes, *plain);
        }
    }
}

TEST_F(PayloadContentsTest, ThePayloadsOwnBytesOnly) {
    const std::string archive = BuildTestZip({{"a.txt", "hello"}});
    EXPECT_FALSE(ReadMasked("not an archive at all")) << "refused";
    // The end record now runs one byte past payloadLength. The file does hold a byte there, the
    // trailer's P, but it must not complete the record. The next check reads the same archive
    // whole, so the missing byte alone accounts for the refusal.
    EXPECT_FALSE(ReadMasked(archive.substr(0, archive.size() - 1))) << "one byte short of its end record";
    EXPECT_TRUE(ReadMasked(archive));
}

struct NeedCase {
    const char* what;
    uint64_t zipBytes;
    PayloadContents contents;
    uint64_t clusterBytes;
    uint64_t needed;
};

// The expected values fit one sum: the bytes, 1/64 of them, 1 MiB, and a cluster per entry. For 64
// MiB of ZIP file and 64 MiB of files that is 128 + 2 + 1 MiB. A sum past 64 bits has to stay at
// UINT64_MAX: UINT64_MAX - 5 plus 10 would wrap to 4, and a huge payload would seem to need almost
// nothing.
TEST(BytesNeededToUnpack, TheBytesAndTheirMargin) {
    constexpr uint64_t kMiB = 1u << 20;
    const std::vector<NeedCase> cases = {
        {"nothing at all", 0, {0, 0}, 4096, kMiB},
        {"a ZIP file alone", 64 * kMiB, {0, 0}, 4096, 64 * kMiB + kMiB + kMiB},
        {"ZIP file and files", 64 * kMiB, {64 * kMiB, 0}, 4096, 128 * kMiB + kMiB + 2 * kMiB},
        {"a cluster for every entry", 0, {0, 1000}, 4096, kMiB + 1000 * 4096},
        {"large clusters", 0, {0, 10}, 65536, kMiB + 10 * 65536},
        {"sizes that add up past 64 bits", UINT64_MAX - 5, {10, 0}, 4096, UINT64_MAX},
        {"entries times cluster past 64 bits", 0, {0, UINT64_MAX / 2}, 4096, UINT64_MAX},
    };
    for (const NeedCase& row : cases) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(BytesNeededToUnpack(row.zipBytes, row.contents, row.clusterBytes), row.needed);
    }
}

TEST(HasRoomToUnpack, AsksTheVolumeAndSaysWhatWasMissing) {
    wchar_t temp[MAX_PATH + 1];
    ASSERT_NE(GetTempPathW(MAX_PATH + 1, temp), 0u);
    ULARGE_INTEGER free;
    ASSERT_TRUE(GetDiskFreeSpaceExW(temp, &free, nullptr, nullptr));
    std::wstring reason;
    EXPECT_TRUE(HasRoomToUnpack(temp, 1000, {1000, 10}, reason));
    EXPECT_TRUE(reason.empty());

    // Half the free space each for the ZIP file and the files: the margin does not fit.
    EXPECT_FALSE(HasRoomToUnpack(temp, free.QuadPart / 2, {free.QuadPart / 2, 0}, reason));
    const std::wstring prefix = L"needs ";
    ASSERT_EQ(reason.rfind(prefix, 0), 0u) << testing::PrintToString(reason);
    const uint64_t needed = std::stoull(reason.substr(prefix.size()));
    const size_t has = reason.find(L" bytes, the root has ");
    ASSERT_NE(has, std::wstring::npos) << testing::PrintToString(reason);
    // 21 is the length of the text searched for above, so the second number starts here; stoull
    // stops at the space after it.
    const uint64_t said = std::stoull(reason.substr(has + 21));
    // Both numbers are taken from the reason, since the free space may have changed after the
    // query at the top.
    EXPECT_GT(needed, said);
    EXPECT_GT(said, 0u);
    EXPECT_EQ(reason.substr(reason.size() - 5), L" free");

    reason.clear();
    // Nothing is asked for, yet the answer is no: free space that cannot be read counts as a
    // failure, not as enough.
    EXPECT_FALSE(HasRoomToUnpack(std::wstring(temp) + L"no such folder\\", 0, {0, 0}, reason));
    EXPECT_EQ(reason.rfind(L"the root's free space cannot be read: error ", 0), 0u)
        << testing::PrintToString(reason);
}

} // namespace
