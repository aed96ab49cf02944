#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "package/zip/zip_storage.h"
#include "tests/package/zip/zip_test_support.h"
#include "tests/package/zip/zip_writer.h"

namespace {

std::string TwoEntries() {
    return BuildTestZip({{"a.txt", std::string(3000, 'a'), true}, {"dir/b", "bbbb"}});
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

TEST(ZipCorrupt, RefusesDamagedDirectories) {
    struct Case {
        const char* what;
        std::string bytes;
    };
    std::vector<Case> cases;
    const std::string good = TwoEntries();
    cases.push_back({"empty file", ""});
    cases.push_back({"not an archive", std::string(5000, 'z')});
    cases.push_back({"end record cut", good.substr(0, good.size() - 1)});
    cases.push_back({"only the end record", good.substr(EndRecord(good))});
    std::string c = good;
    Poke32(c, EndRecord(c) + 16, static_cast<uint32_t>(good.size()));
    cases.push_back({"directory offset beyond the file", c});
    c = good;
    Poke32(c, EndRecord(c) + 12, 0x7FFFFFFF);
    cases.push_back({"directory size beyond the file", c});
    c = good;
    Poke16(c, EndRecord(c) + 8, 3);
    Poke16(c, EndRecord(c) + 10, 3);
    cases.push_back({"more entries than the directory holds", c});
    c = good;
    Poke16(c, EndRecord(c) + 10, 60000);
    cases.push_back({"entry count far beyond the directory", c});
    c = good;
    Poke32(c, Central(c), 0x01020304);
    cases.push_back({"bad central signature", c});
    c = good;
    Poke16(c, Central(c) + 28, 0xFFFF);
    cases.push_back({"name length past the directory", c});
    c = good;
    Poke32(c, Central(c) + 42, static_cast<uint32_t>(Central(c)));
    cases.push_back({"local header offset inside the directory", c});
    c = good;
    Poke32(c, Central(c) + 20, 0x7FFFFFFF);
    cases.push_back({"compressed size past the directory", c});
    c = good;
    Poke32(c, Central(c) + 20, 0xFFFFFFFF);
    cases.push_back({"ZIP64 size without a ZIP64 field", c});
    c = good;
    Poke16(c, Central(c) + 34, 1);
    cases.push_back({"entry on another disk", c});
    c = good;
    Poke16(c, EndRecord(c) + 4, 1);
    cases.push_back({"multi-disk end record", c});
    c = good;
    Poke32(c, 0, 0);
    cases.push_back({"bad local header signature", c});
    // Data ranges (local header through compressed data) that overlap: one stream unpacked many times.
    c = good;
    Poke32(c, CentralHeaderOffsets(c)[1] + 42, 0);
    cases.push_back({"two entries sharing one local header", c});
    c = good;
    Poke32(c, CentralHeaderOffsets(c)[0] + 20, RawDeflate(std::string(3000, 'a')).size() + 1);
    cases.push_back({"compressed data reaching into the next entry", c});
    {
        std::vector<TestZipEntry> many(10, TestZipEntry{"bomb", std::string(100000, 0), true});
        for (size_t i = 0; i < many.size(); ++i) {
            many[i].name = "copy" + std::to_string(i);
        }
        c = BuildTestZip(many);
        for (const size_t central : CentralHeaderOffsets(c)) {
            Poke32(c, central + 42, 0);
        }
        cases.push_back({"ten entries over one deflate stream", c});
    }
    {
        // A stored entry whose content is a whole local entry; a second central header points inside it.
        const std::string inner = BuildTestZip({{"in", "hidden"}});
        const std::string innerLocal = inner.substr(0, Central(inner));
        c = BuildTestZip({{"a", innerLocal}, {"in", "hidden"}});
        Poke32(c, CentralHeaderOffsets(c)[1] + 42, 30 + 1);
        cases.push_back({"an entry inside another entry's data", c});
    }

    TestZipEntry big{"x", std::string(100, 'x')};
    big.zip64 = true;
    TestZipLayout zip64;
    zip64.zip64End = true;
    const std::string good64 = BuildTestZip({big}, zip64);
    const size_t locator = good64.rfind("PK\x06\x07");
    const size_t end64 = good64.rfind("PK\x06\x06");
    c = good64;
    Poke32(c, locator + 8, static_cast<uint32_t>(good64.size()));
    cases.push_back({"ZIP64 locator pointing past the file", c});
    c = good64;
    Poke32(c, end64, 0);
    cases.push_back({"ZIP64 end record missing", c});
    c = good64;
    Poke32(c, end64 + 48, 0xFFFFFF);
    cases.push_back({"ZIP64 directory offset past the file", c});
    c = good64;
    Poke32(c, end64 + 32, 0xFFFFFF);
    cases.push_back({"ZIP64 entry count too large", c});
    c = good64;
    const size_t extra64 = c.find(std::string("\x01\x00\x18\x00", 4), Central(c));
    Poke16(c, extra64 + 2, 8); // the field now holds only the uncompressed size
    cases.push_back({"ZIP64 field missing the offset", c});

    // The directory must fill exactly what the end record declares, and the last end record counts:
    // layouts where other readers list other files (see write_layout_fixtures.py).
    cases.push_back({"end record counting 2 of 3 entries", LayoutFixture(L"refused-count-short.zip")});
    cases.push_back(
        {"directory size with bytes after the last entry", LayoutFixture(L"refused-directory-slack.zip")});
    cases.push_back(
        {"bytes between the directory and the end record", LayoutFixture(L"refused-stray-bytes.zip")});
    cases.push_back(
        {"a second directory after the declared one", LayoutFixture(L"refused-hidden-directory.zip")});
    cases.push_back(
        {"last end record's comment past the file", LayoutFixture(L"refused-comment-overrun.zip")});
    c = good;
    Poke16(c, EndRecord(c) + 8, 1);
    Poke16(c, EndRecord(c) + 10, 1);
    cases.push_back({"fewer entries than the directory holds", c});

    for (const Case& item : cases) {
        TempFolder temp;
        ComRef<IStorage> root;
        const HRESULT result = OpenBytes(temp, item.bytes, root.Put());
        EXPECT_TRUE(FAILED(result)) << item.what;
        EXPECT_FALSE(root) << item.what;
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
