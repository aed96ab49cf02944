#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "package/zip/zip_refusal_text.h"
#include "package/zip/zip_storage.h"
#include "tests/package/zip/zip_refusal_of.h"
#include "tests/package/zip/zip_test_support.h"
#include "tests/package/zip/zip_writer.h"

namespace {

std::string TwoEntries() {
    return BuildTestZip({{"a.txt", std::string(3000, 'a'), true}, {"dir/b", "bbbb"}});
}

std::string OneZip64Entry() {
    TestZipEntry big{"x", std::string(100, 'x')};
    big.zip64 = true;
    TestZipLayout zip64;
    zip64.zip64End = true;
    return BuildTestZip({big}, zip64);
}

size_t EndRecord(const std::string& zip) {
    return zip.rfind("PK\x05\x06");
}
size_t Central(const std::string& zip) {
    return zip.find("PK\x01\x02");
}

// An archive that write_layout_fixtures.py wrote into layouts\ beside the test's working folder.
std::string LayoutFixture(const std::wstring& name) {
    wchar_t current[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, current);
    std::ifstream file(std::filesystem::path(std::wstring(current) + L"\\layouts\\" + name),
                       std::ios::binary);
    EXPECT_TRUE(file.good());
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The records a poke is placed in, each found in the archive it is applied to.
enum class Record {
    kFileStart,
    kEndRecord,
    kFirstCentral,
    kSecondCentral,
    kZip64End,
    kZip64Locator,
    kZip64Field
};

size_t RecordOffset(const std::string& zip, Record record) {
    switch (record) {
    case Record::kFileStart:
        return 0;
    case Record::kEndRecord:
        return EndRecord(zip);
    case Record::kFirstCentral:
        return Central(zip);
    case Record::kSecondCentral:
        return CentralHeaderOffsets(zip)[1];
    case Record::kZip64End:
        return zip.rfind("PK\x06\x06");
    case Record::kZip64Locator:
        return zip.rfind("PK\x06\x07");
    case Record::kZip64Field:
        return zip.find(std::string("\x01\x00\x18\x00", 4), Central(zip)); // the first central one
    }
    return std::string::npos;
}

// One field of a good archive overwritten, and why the directory reader then refuses it.
struct Poke {
    const char* what;
    bool zip64; // applied to OneZip64Entry, else to TwoEntries
    Record record;
    size_t offset; // from the record's start
    int width;     // bytes: 2 or 4
    uint32_t value;
    ZipRefusal refusal;
};

std::vector<Poke> Pokes() {
    const uint32_t deflatedA = static_cast<uint32_t>(RawDeflate(std::string(3000, 'a')).size());
    const std::string good = TwoEntries();
    const std::string good64 = OneZip64Entry();
    using enum Record;
    return {
        {"directory offset beyond the file",
         false,
         kEndRecord,
         16,
         4,
         static_cast<uint32_t>(good.size()),
         {ZipFault::kDirectoryMisplaced}},
        {"directory size beyond the file",
         false,
         kEndRecord,
         12,
         4,
         0x7FFFFFFF,
         {ZipFault::kDirectoryMisplaced}},
        // Both counts, of this disk and of all, in one poke.
        {"more entries than the directory holds",
         false,
         kEndRecord,
         8,
         4,
         0x00030003,
         {ZipFault::kCountMismatch}},
        {"fewer entries than the directory holds",
         false,
         kEndRecord,
         8,
         4,
         0x00010001,
         {ZipFault::kCountMismatch}},
        {"entry count far beyond the directory", false, kEndRecord, 10, 2, 60000, {ZipFault::kCountMismatch}},
        {"multi-disk end record", false, kEndRecord, 4, 2, 1, {ZipFault::kSeveralDisks}},
        {"bad central signature", false, kFirstCentral, 0, 4, 0x01020304, {ZipFault::kCentralSignature, 1}},
        {"name length past the directory",
         false,
         kFirstCentral,
         28,
         2,
         0xFFFF,
         {ZipFault::kCentralPastDirectory, 1}},
        {"local header offset inside the directory",
         false,
         kFirstCentral,
         42,
         4,
         static_cast<uint32_t>(Central(good)),
         {ZipFault::kDataPastDirectory, 1}},
        {"compressed size past the directory",
         false,
         kFirstCentral,
         20,
         4,
         0x7FFFFFFF,
         {ZipFault::kDataPastDirectory, 1}},
        {"ZIP64 size without a ZIP64 field",
         false,
         kFirstCentral,
         20,
         4,
         0xFFFFFFFF,
         {ZipFault::kZip64FieldMissing, 1}},
        {"entry on another disk", false, kFirstCentral, 34, 2, 1, {ZipFault::kSeveralDisks, 1}},
        {"bad local header signature", false, kFileStart, 0, 4, 0, {ZipFault::kLocalSignature, 1}},
        // Data ranges (local header through compressed data) that overlap: one stream unpacked many times.
        {"two entries sharing one local header", false, kSecondCentral, 42, 4, 0, {ZipFault::kOverlap, 2}},
        {"compressed data reaching into the next entry",
         false,
         kFirstCentral,
         20,
         4,
         deflatedA + 1,
         {ZipFault::kOverlap, 2}},
        {"ZIP64 locator pointing past the file",
         true,
         kZip64Locator,
         8,
         4,
         static_cast<uint32_t>(good64.size()),
         {ZipFault::kZip64EndDamaged}},
        {"ZIP64 end record missing", true, kZip64End, 0, 4, 0, {ZipFault::kZip64EndDamaged}},
        {"ZIP64 directory offset past the file",
         true,
         kZip64End,
         48,
         4,
         0xFFFFFF,
         {ZipFault::kDirectoryMisplaced}},
        {"ZIP64 entry count too large", true, kZip64End, 32, 4, 0xFFFFFF, {ZipFault::kCountMismatch}},
        // The field then holds only the uncompressed size.
        {"ZIP64 field missing the offset", true, kZip64Field, 2, 2, 8, {ZipFault::kZip64FieldMissing, 1}},
    };
}

std::string Applied(const Poke& poke) {
    std::string bytes = poke.zip64 ? OneZip64Entry() : TwoEntries();
    const size_t at = RecordOffset(bytes, poke.record) + poke.offset;
    if (poke.width == 2) {
        Poke16(bytes, at, static_cast<uint16_t>(poke.value));
    } else {
        Poke32(bytes, at, poke.value);
    }
    return bytes;
}

// Damage that is more than one field, and why the directory reader refuses it.
std::vector<RefusedArchive> DamagedArchives() {
    const std::string good = TwoEntries();
    std::vector<TestZipEntry> many(10, TestZipEntry{"bomb", std::string(100000, 0), true});
    for (size_t i = 0; i < many.size(); ++i) {
        many[i].name = "copy" + std::to_string(i);
    }
    std::string bomb = BuildTestZip(many);
    for (const size_t central : CentralHeaderOffsets(bomb)) {
        Poke32(bomb, central + 42, 0);
    }
    // A stored entry whose content is a whole local entry; a second central header points inside it.
    const std::string inner = BuildTestZip({{"in", "hidden"}});
    std::string nested = BuildTestZip({{"a", inner.substr(0, Central(inner))}, {"in", "hidden"}});
    Poke32(nested, CentralHeaderOffsets(nested)[1] + 42, 30 + 1);
    return {
        {"empty file", "", {ZipFault::kNoEndRecord}},
        {"not an archive", std::string(5000, 'z'), {ZipFault::kNoEndRecord}},
        {"end record cut", good.substr(0, good.size() - 1), {ZipFault::kNoEndRecord}},
        {"only the end record", good.substr(EndRecord(good)), {ZipFault::kDirectoryMisplaced}},
        {"ten entries over one deflate stream", bomb, {ZipFault::kOverlap, 2}},
        {"an entry inside another entry's data", nested, {ZipFault::kOverlap, 2}},
        // The directory must fill exactly what the end record declares, and the last end record counts:
        // layouts where other readers list other files (see write_layout_fixtures.py).
        {"end record counting 2 of 3 entries",
         LayoutFixture(L"refused-count-short.zip"),
         {ZipFault::kCountMismatch}},
        {"directory size with bytes after the last entry",
         LayoutFixture(L"refused-directory-slack.zip"),
         {ZipFault::kCountMismatch}},
        {"bytes between the directory and the end record",
         LayoutFixture(L"refused-stray-bytes.zip"),
         {ZipFault::kDirectoryMisplaced}},
        {"a second directory after the declared one",
         LayoutFixture(L"refused-hidden-directory.zip"),
         {ZipFault::kDirectoryMisplaced}},
        {"last end record's comment past the file",
         LayoutFixture(L"refused-comment-overrun.zip"),
         {ZipFault::kCommentPastEnd}},
    };
}

// The storage refuses the archive as a whole; the directory reader says why, and the storage hands
// that reason on in words (the launch log's line).
void ExpectRefused(const char* what, const std::string& bytes, const ZipRefusal& refusal) {
    EXPECT_EQ(RefusalOf(bytes), refusal) << what;
    TempFolder temp;
    ComRef<IStorage> root;
    std::string text;
    const HRESULT result = OpenBytes(temp, bytes, root.Put(), &text);
    EXPECT_TRUE(FAILED(result)) << what;
    EXPECT_FALSE(root) << what;
    EXPECT_EQ(text, DescribeZipRefusal(refusal)) << what;
}

TEST(ZipCorrupt, RefusesDamagedDirectories) {
    ASSERT_EQ(RefusalOf(TwoEntries()), std::nullopt);
    ASSERT_EQ(RefusalOf(OneZip64Entry()), std::nullopt);
    for (const Poke& poke : Pokes()) {
        ExpectRefused(poke.what, Applied(poke), poke.refusal);
    }
    for (const RefusedArchive& item : DamagedArchives()) {
        ExpectRefused(item.what, item.bytes, item.refusal);
    }
}

// The last end record in the file is the archive's, as other readers take it: a comment may hold the
// signature only where no whole record fits after it. One that holds a whole record is refused (see
// RefusesDamagedDirectories), never read as an earlier end record's comment.
TEST(ZipCorrupt, AcceptsCommentsAndMissingFile) {
    TestZipLayout withComment;
    withComment.comment = std::string("a comment ending in PK\x05\x06 and 17 bytes", 37);
    TempFolder temp;
    ComRef<IStorage> root;
    ASSERT_EQ(OpenBytes(temp, BuildTestZip({{"a", "1"}}, withComment), root.Put()), S_OK);
    EXPECT_EQ(ListElements(root.Get()).size(), 1u);
    root.Reset();
    withComment.comment = std::string("PK\x05\x06 a fake end record inside the comment", 45);
    EXPECT_TRUE(FAILED(OpenBytes(temp, BuildTestZip({{"a", "1"}}, withComment), root.Put())));
    EXPECT_FALSE(root);
    EXPECT_TRUE(FAILED(OpenZipPath(temp.Join(L"missing.zip"), root.Put())));
    EXPECT_FALSE(root);
    uint64_t declaredBytes = 0;
    EXPECT_TRUE(FAILED(OpenZipFileStorage(INVALID_HANDLE_VALUE, L"none.zip", root.Put(), &declaredBytes)));
    EXPECT_FALSE(root);
}

// Every truncation and many random byte changes: opening either fails or yields a storage that can be
// walked and read to the end without a crash. A failure here shows as a crashed test process.
TEST(ZipCorrupt, SurvivesTruncationAndRandomDamage) {
    TestZipEntry timed{"t/x", std::string(500, 't'), true};
    timed.centralExtra = UnixTimesExtra(7, {1});
    timed.localExtra = UnixTimesExtra(7, {1, 2, 3}) + NtfsTimesExtra(1, 2, 3);
    TestZipEntry wide{"w", "wide"};
    wide.zip64 = true;
    TestZipLayout zip64;
    zip64.zip64End = true;
    const std::string good = BuildTestZip(
        {{"a.txt", std::string(2000, 'a'), true}, timed, {"d/", ""}, {"d/s", "stored"}, wide}, zip64);
    TempFolder temp;
    const std::wstring path = temp.Join(L"damaged.zip");
    const auto walk = [&](const std::string& bytes) {
        WriteBytes(path, bytes);
        ComRef<IStorage> root;
        if (SUCCEEDED(OpenZipPath(path, root.Put()))) {
            TempFolder out;
            CopyToFolder(root.Get(), out.Join(L"copy"));
        }
    };
    for (size_t size = 0; size < good.size(); ++size) {
        walk(good.substr(0, size));
    }
    std::mt19937 random(2024);
    for (int round = 0; round < 400; ++round) {
        std::string bytes = good;
        for (int changes = 1 + static_cast<int>(random() % 4); changes > 0; --changes) {
            bytes[random() % bytes.size()] = static_cast<char>(random() & 0xFF);
        }
        walk(bytes);
    }
    SUCCEED();
}

} // namespace
