/*
 * Checks the bytes that streams of a ZIP storage deliver, from archives built in memory and opened
 * through temporary files. Intact entries, stored or deflated, must come back exactly, both by
 * direct reads and by copying to a folder. Damaged entries still open but must fail while being
 * read, whereas encrypted or unsupported ones must not yield a stream. The last two tests use
 * ZIP64 records, first with small values and then with an offset that really needs 64 bits.
 */
#include <gtest/gtest.h>

#include <random>

#include "package/zip/zip_storage.h"
#include "tests/package/zip/zip_test_support.h"
#include "tests/package/zip/zip_writer.h"

#include <winioctl.h>

namespace {

// Compressible but not trivially so: words drawn from a small vocabulary.
std::string TextBytes(size_t size, uint32_t seed) {
    // The generator's seed is fixed by the caller, so a failing case can be repeated with the same
    // bytes.
    static const char* const words[] = {"alpha ", "beta ", "gamma\n", "delta ", "epsilon, ", "zeta. "};
    std::mt19937 random(seed);
    std::string text;
    while (text.size() < size) {
        text += words[random() % 6];
    }
    // Whole words are appended until the size is reached, which can overshoot by up to eight
    // characters; the excess is cut off here.
    text.resize(size);
    return text;
}

// The root is handed back along with the stream, so a caller can also copy the whole storage. The
// result may come from either step, opening the archive or opening the stream.
HRESULT OpenOnlyStream(const TempFolder& temp, const TestZipEntry& entry, ComRef<IStorage>& root,
                       ComRef<IStream>& stream) {
    const HRESULT opened = OpenBytes(temp, BuildTestZip({entry}), root.Put());
    if (FAILED(opened)) {
        return opened;
    }
    // Each byte of the name is widened by itself, which is right for the ASCII names used here.
    return root->OpenStream(std::wstring(entry.name.begin(), entry.name.end()).c_str(), nullptr, STGM_READ, 0,
                            stream.Put());
}

TEST(ZipStream, DeliversStoredAndDeflatedContentExactly) {
    // The sizes cover the empty file, a single byte, both sides of 64 KiB and a length that takes
    // many reads.
    const size_t sizes[] = {0, 1, 65535, 65536, 65537, 300001};
    for (const bool deflate : {false, true}) {
        for (const size_t size : sizes) {
            for (const bool random : {false, true}) {
                // Random bytes hardly shrink under deflate while text does, so the two kinds
                // exercise different compressed forms.
                const std::string data =
                    random ? RandomBytes(size, static_cast<uint32_t>(size)) : TextBytes(size, 7);
                TestZipEntry entry{"f.bin", data, deflate};
                TempFolder temp;
                ComRef<IStorage> root;
                ComRef<IStream> stream;
                ASSERT_EQ(OpenOnlyStream(temp, entry, root, stream), S_OK);
                STATSTG stat{};
                // STATFLAG_NONAME leaves the name null, so there is nothing to free.
                ASSERT_EQ(stream->Stat(&stat, STATFLAG_NONAME), S_OK);
                EXPECT_EQ(stat.cbSize.QuadPart, size);
                EXPECT_EQ(stat.pwcsName, nullptr);
                std::string content;
                // An odd piece size makes reads straddle the 16 KiB input refills.
                ASSERT_EQ(ReadWholeStream(stream.Get(), content, 10007), S_OK) << deflate << " " << size;
                // The comparison sits inside EXPECT_TRUE so that a mismatch does not print
                // hundreds of thousands of bytes.
                EXPECT_TRUE(content == data)
                    << "deflate " << deflate << " size " << size << " random " << random;

                const std::wstring out = temp.Join(L"out");
                // The direct read has used up its stream, so the copy shows that the storage can
                // deliver the same content again.
                CopyToFolder(root.Get(), out);
                EXPECT_TRUE(ReadFolderTree(out) == (FileTree{{L"f.bin", data}})) << deflate << " " << size;
            }
        }
    }
}

// Every way the data can disagree with the directory fails the Read that reaches it with an error
// HRESULT; the portable reader's own tests go through more cases natively.
TEST(ZipStream, DamagedDataFailsTheReadInsteadOfDeliveringIt) {
    const std::string data = TextBytes(100000, 3);
    const HRESULT crc = HRESULT_FROM_WIN32(ERROR_CRC);
    struct Case {
        const char* what;
        TestZipEntry entry;
        HRESULT expected;
    };
    TestZipEntry wrongCrcStored{"f", data};
    wrongCrcStored.crc = 0x12345678;
    TestZipEntry wrongCrcDeflated{"f", data, true};
    wrongCrcDeflated.crc = 0x12345678;
    TestZipEntry truncated{"f", data, true};
    // The cut is the number of compressed bytes removed: 50 here, and all but one in the next
    // entry.
    truncated.cutCompressed = 50;
    TestZipEntry cutToOneByte{"f", data, true};
    cutToOneByte.cutCompressed = RawDeflate(data).size() - 1;
    TestZipEntry garbage{"f", RandomBytes(5000, 9)};
    garbage.method = 8; // stored bytes announced as deflated
    TestZipEntry longer{"f", data, true};
    // The directory claims 99999 bytes while the data unpacks to 100000. The next entry claims
    // 100001, so the stream ends one byte early.
    longer.declaredSize = data.size() - 1;
    TestZipEntry shorter{"f", data, true};
    shorter.declaredSize = data.size() + 1;
    TestZipEntry emptyHoldingData{"f", data, true};
    // A declared size of zero must not let the reader skip the compressed data unchecked.
    emptyHoldingData.declaredSize = 0;
    TestZipEntry emptyWrongCrc{"f", ""};
    // Even an entry without bytes has a checksum, and for empty data it is 0.
    emptyWrongCrc.crc = 1;
    const Case cases[] = {
        {"stored, wrong CRC", wrongCrcStored, crc},
        {"deflated, wrong CRC", wrongCrcDeflated, crc},
        {"deflated, cut short", truncated, STG_E_DOCFILECORRUPT},
        {"deflated, one byte left", cutToOneByte, STG_E_DOCFILECORRUPT},
        {"not deflate data", garbage, STG_E_DOCFILECORRUPT},
        {"deflated, more than declared", longer, STG_E_DOCFILECORRUPT},
        {"deflated, less than declared", shorter, STG_E_DOCFILECORRUPT},
        {"declared empty, holding a deflate stream", emptyHoldingData, STG_E_DOCFILECORRUPT},
        {"stored, empty, wrong CRC", emptyWrongCrc, crc}};
    for (const Case& c : cases) {
        TempFolder temp;
        ComRef<IStorage> root;
        ComRef<IStream> stream;
        // Opening must succeed, as this damage shows only in the content and not in the directory.
        ASSERT_EQ(OpenOnlyStream(temp, c.entry, root, stream), S_OK) << c.what;
        std::string content;
        EXPECT_EQ(ReadWholeStream(stream.Get(), content), c.expected) << c.what;
        // Some pieces may have arrived before the fault was found, but not the full 100000 bytes:
        // the last piece is withheld when its check fails.
        EXPECT_LT(content.size(), std::max<size_t>(data.size(), 1)) << c.what;
        char byte = 0;
        // The count starts at 1 so that the zero below shows the failed read reset it.
        ULONG read = 1;
        EXPECT_EQ(stream->Read(&byte, 1, &read), c.expected) << c.what << ": failures stick";
        EXPECT_EQ(read, 0u);
    }
}

TEST(ZipStream, UnsupportedEntriesDoNotOpen) {
    TestZipEntry encrypted{"f", "secret"};
    encrypted.flags = 1;
    TestZipEntry bzip2{"f", "data"};
    bzip2.method = 12;
    for (const TestZipEntry& entry : {encrypted, bzip2}) {
        TempFolder temp;
        ComRef<IStorage> root;
        ComRef<IStream> stream;
        // Either step may refuse the entry; what counts is a failure code and no stream.
        EXPECT_TRUE(FAILED(OpenOnlyStream(temp, entry, root, stream)));
        EXPECT_FALSE(stream);
    }
}

TEST(ZipStream, ReadsZip64SizesAndOffsets) {
    std::vector<TestZipEntry> entries = {
        {"a.txt", TextBytes(70000, 1), true}, {"dir/b.bin", RandomBytes(1000, 2)}, {"c", ""}};
    for (TestZipEntry& entry : entries) {
        // The values would fit the ordinary fields, so this tests the ZIP64 path without large
        // files.
        entry.zip64 = true;
    }
    TestZipLayout layout;
    layout.zip64End = true;
    TempFolder temp;
    ComRef<IStorage> root;
    ASSERT_EQ(OpenBytes(temp, BuildTestZip(entries, layout), root.Put()), S_OK);
    const std::wstring out = temp.Join(L"out");
    CopyToFolder(root.Get(), out);
    EXPECT_TRUE(ReadFolderTree(out) == (FileTree{{L"a.txt", entries[0].data},
                                                 {L"dir", std::nullopt},
                                                 {L"dir\\b.bin", entries[1].data},
                                                 {L"c", ""}}));
}

// An entry whose local header lies beyond 4 GiB, in a sparse file: the 64-bit offset must survive from
// the ZIP64 extra field down to the positioned read.
TEST(ZipStream, ReadsAnEntryBeyondFourGiB) {
    // The offset is 5368721465. Cut to 32 bits it would be 1073754169, which lies in the empty
    // part of the file, so a lost high half cannot go unnoticed.
    const uint64_t start = (5ull << 30) + 12345;
    TestZipEntry entry{"far.bin", RandomBytes(200000, 5), true};
    entry.zip64 = true;
    TestZipLayout layout;
    layout.zip64End = true;
    // The offsets in the records count from this start, although the bytes built hold only the end
    // of the file.
    layout.startOffset = start;
    const std::string tail = BuildTestZip({entry}, layout);

    TempFolder temp;
    const std::wstring path = temp.Join(L"far.zip");
    const HANDLE file =
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD ignored = 0;
    // The result is ignored because the test also works on a file that is not sparse, which merely
    // takes up more disk space.
    DeviceIoControl(file, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &ignored, nullptr);
    LARGE_INTEGER position{};
    position.QuadPart = static_cast<LONGLONG>(start);
    DWORD written = 0;
    // Writing beyond the end extends the file, and the gap reads as zeros.
    const bool ok = SetFilePointerEx(file, position, nullptr, FILE_BEGIN) &&
                    WriteFile(file, tail.data(), static_cast<DWORD>(tail.size()), &written, nullptr);
    // The handle shares nothing, so it has to be closed before the archive can be opened by path.
    CloseHandle(file);
    ASSERT_TRUE(ok && written == tail.size());

    ComRef<IStorage> root;
    ASSERT_EQ(OpenZipPath(path, root.Put()), S_OK);
    ComRef<IStream> stream;
    ASSERT_EQ(root->OpenStream(L"far.bin", nullptr, STGM_READ, 0, stream.Put()), S_OK);
    std::string content;
    ASSERT_EQ(ReadWholeStream(stream.Get(), content), S_OK);
    EXPECT_TRUE(content == entry.data);
}

} // namespace
