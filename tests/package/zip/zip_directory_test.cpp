// The portable directory reader, natively: its view of archives checked against libzip's, and every
// truncation and many random byte changes of an archive read (under the sanitizers in the asan build)
// without a read outside the buffer.
#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "package/zip/zip_directory.h"
#include "tests/package/zip/memory_source.h"
#include "tests/package/zip/zip_refusal_of.h"
#include "tests/package/zip/zip_writer.h"

namespace {

// Test archives are built in memory, sometimes patched at a known byte offset, and handed to
// ReadZipDirectory through a MemorySource. ByReader and ByLibzip turn both parsers' results into
// lists of Seen, whose equality covers name, both sizes, CRC and method, and the lists must match
// in directory order. The refusal tests first show that an undamaged archive is accepted, then
// change it and compare the fault RefusalOf returns, so a refusal can be put down to that change.
// Layouts that are kept as files come in through LayoutFixture.
struct Seen {
    std::string name;
    uint64_t size;
    uint64_t compressedSize;
    uint32_t crc;
    uint16_t method;
    bool operator==(const Seen&) const = default;
};

// ZIP_CHECKCONS makes libzip compare local headers with the directory, so an inconsistent test
// archive fails here instead of giving a doubtful reference. The buffer is passed with a free flag
// of 0, so `bytes` stays the caller's and must outlive the archive.
std::vector<Seen> ByLibzip(const std::string& bytes) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    std::vector<Seen> seen;
    if (archive == nullptr) {
        // A successful open hands the source to the archive, and zip_close releases it; after a
        // failed open it still belongs to the caller.
        zip_source_free(source);
        ADD_FAILURE() << "libzip refused the archive: " << zip_error_strerror(&error);
        return seen;
    }
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t stat;
        // The raw flag returns the name bytes as stored, without conversion to UTF-8, which is
        // what the reader's names are compared with.
        zip_stat_index(archive, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW, &stat);
        // `stat.name` points into memory of the archive, so it has to be copied into the string
        // before zip_close.
        seen.push_back({stat.name, stat.size, stat.comp_size, stat.crc, stat.comp_method});
    }
    zip_close(archive);
    return seen;
}

// A refusal is recorded with ADD_FAILURE because gtest's ASSERT macros cannot be used in a
// function that returns a value; the caller then gets an empty list.
std::vector<Seen> ByReader(const std::string& bytes) {
    std::vector<Seen> seen;
    const MemorySource source(bytes);
    const ZipDirectoryResult directory = ReadZipDirectory(source);
    if (!directory) {
        ADD_FAILURE() << "the reader refused the archive";
        return seen;
    }
    for (const ZipEntry& entry : directory->entries) {
        seen.push_back({entry.name, entry.uncompressedSize, entry.compressedSize, entry.crc32, entry.method});
    }
    return seen;
}

// Tests address these entries by index, so the order matters: 2 is the one with timestamps and 4
// the one with a non-ASCII name.
std::vector<TestZipEntry> SampleEntries(bool zip64) {
    std::vector<TestZipEntry> entries = {{"a.txt", std::string(70000, 'a'), true},
                                         {"dir/", ""},
                                         {"dir/b.bin", "binary\x01\x02"},
                                         {"empty", ""},
                                         {"\xC3\xBC.txt", "utf8"}};
    // Bit 11 of the general purpose flags (0x800) declares the name to be UTF-8.
    entries[4].flags = 1u << 11;
    // The central field carries one time while the local one carries two, so the second can be
    // learnt from the local header alone.
    entries[2].centralExtra = UnixTimesExtra(3, {1600000000});
    entries[2].localExtra = UnixTimesExtra(3, {1600000000, 1600000001});
    for (TestZipEntry& entry : entries) {
        entry.zip64 = zip64;
    }
    return entries;
}

TEST(ZipDirectory, AgreesWithLibzip) {
    for (const bool zip64 : {false, true}) {
        TestZipLayout layout;
        layout.zip64End = zip64;
        // The nine comment bytes keep the end record from being the last 22 bytes of the file, so
        // it has to be searched for.
        layout.comment = "a comment";
        const std::string bytes = BuildTestZip(SampleEntries(zip64), layout);
        EXPECT_EQ(ByReader(bytes), ByLibzip(bytes)) << "zip64 " << zip64;
    }
}

TEST(ZipDirectory, TakesMissingTimesFromTheLocalHeader) {
    const std::string bytes = BuildTestZip(SampleEntries(false));
    const MemorySource source(bytes);
    const ZipDirectoryResult directory = ReadZipDirectory(source);
    ASSERT_TRUE(directory);
    const std::optional<ZipFileTimes>& times = directory->entries[2].times;
    ASSERT_TRUE(times.has_value());
    EXPECT_EQ(times->mtime, UnixSecondsToFileTime(1600000000));
    // This second appears in the local extra field only; finding it proves that the local header
    // was read.
    EXPECT_EQ(times->atime, UnixSecondsToFileTime(1600000001));
    // Neither field gives a creation time, and the expected value is the modification time.
    EXPECT_EQ(times->ctime, UnixSecondsToFileTime(1600000000));
}

// The result of each read is dropped, since a damaged archive may be refused or may still be
// readable. What is tested is that reading it does no harm.
TEST(ZipDirectory, StaysInsideDamagedArchives) {
    TestZipLayout layout;
    layout.zip64End = true;
    std::vector<TestZipEntry> entries = SampleEntries(true);
    // Replaces the first entry's central extra field with NTFS times, so damage can also hit that
    // format.
    entries[0].centralExtra = NtfsTimesExtra(1, 2, 3);
    const std::string good = BuildTestZip(entries, layout);
    const auto read = [](const std::string& bytes) {
        const MemorySource source(bytes);
        ReadZipDirectory(source);
    };
    // Runs from the empty file up to and including the whole archive.
    for (size_t size = 0; size <= good.size(); ++size) {
        read(good.substr(0, size));
    }
    // The fixed seed repeats the same damage on each run, so a failing round can be reproduced.
    std::mt19937 random(77);
    for (int round = 0; round < 20000; ++round) {
        std::string bytes = good;
        for (int changes = 1 + static_cast<int>(random() % 4); changes > 0; --changes) {
            // Most damage goes to the directory and end records, where the lengths and offsets are.
            const size_t tail = std::min<size_t>(bytes.size(), 400);
            // A quarter of the changes may land anywhere; the others fall within the last `tail`
            // bytes, from size - 1 down to size - 400 in an archive of at least 400 bytes.
            const size_t at =
                (random() % 4 == 0) ? random() % bytes.size() : bytes.size() - 1 - random() % tail;
            bytes[at] = static_cast<char>(random() & 0xFF);
        }
        read(bytes);
    }
}

// Each byte of the archive belongs to one entry at most: data ranges (local header through compressed
// data) that overlap each other or the central directory refuse the archive.
TEST(ZipDirectory, RefusesOverlappingData) {
    const std::string good = BuildTestZip({{"a", std::string(3000, 'a'), true}, {"b", "bbbb"}, {"c", "cc"}});
    const std::vector<size_t> central = CentralHeaderOffsets(good);
    // The second local header starts after the first one's 30 fixed bytes, its one-byte name and
    // its deflated data. A local extra field on the first entry would shift it.
    const uint32_t secondLocal = 30 + 1 + static_cast<uint32_t>(RawDeflate(std::string(3000, 'a')).size());
    struct Case {
        const char* what;
        size_t field; // offset of a 32-bit field in the archive
        uint32_t value;
        ZipRefusal refusal;
    };
    // In a central header, offset 20 holds the compressed size and offset 42 the local header's
    // position. The first entry's data starts at 31, so a size of secondLocal - 30 ends it at
    // secondLocal + 1, one byte into the next header. Likewise "cc" declared as 3 bytes reaches
    // one byte into the directory. Entry numbers in the refusals count from 1, and each overlap
    // here names the later entry of the pair.
    const Case cases[] = {
        {"two entries at one local header", central[1] + 42, 0, {ZipFault::kOverlap, 2}},
        {"the last two at one local header", central[2] + 42, secondLocal, {ZipFault::kOverlap, 3}},
        {"compressed data into the next local header",
         central[0] + 20,
         secondLocal - 30,
         {ZipFault::kOverlap, 2}},
        {"the last entry's data into the central directory",
         central[2] + 20,
         3,
         {ZipFault::kDataPastDirectory, 3}},
    };
    const MemorySource goodSource(good);
    ASSERT_TRUE(ReadZipDirectory(goodSource));
    for (const Case& c : cases) {
        std::string bytes = good;
        Poke32(bytes, c.field, c.value);
        EXPECT_EQ(RefusalOf(bytes), c.refusal) << c.what;
    }

    // A stored entry whose content is a whole local entry, which a second central header points at.
    const std::string inner = BuildTestZip({{"in", "hidden"}});
    // Everything before the first central header is one complete local entry: header, name and
    // data.
    const std::string innerLocal = inner.substr(0, CentralHeaderOffsets(inner)[0]);
    // The outer archive has its own "in" entry with the same content, so its central header also
    // describes the embedded copy correctly, and the overlap is the only thing wrong once the
    // offset is changed.
    std::string nested = BuildTestZip({{"a", innerLocal}, {"in", "hidden"}});
    const MemorySource unchanged(nested);
    ASSERT_TRUE(ReadZipDirectory(unchanged));
    // 31 is where the data of "a" begins, after 30 header bytes and a one-byte name, and so where
    // the embedded local header stands.
    Poke32(nested, CentralHeaderOffsets(nested)[1] + 42, 30 + 1);
    EXPECT_EQ(RefusalOf(nested), (ZipRefusal{ZipFault::kOverlap, 2}))
        << "an entry inside another entry's data";
}

TEST(ZipDirectory, AcceptsACentralDirectoryInAnotherOrderThanTheData) {
    const std::string inOrder = BuildTestZip({{"a", "first"}, {"b", "second"}, {"c", "third"}});
    const std::vector<size_t> central = CentralHeaderOffsets(inOrder);
    const size_t end = inOrder.rfind("PK\x05\x06");
    // c, a, b
    const std::string reordered = inOrder.substr(0, central[0]) +
                                  inOrder.substr(central[2], end - central[2]) +
                                  inOrder.substr(central[0], central[2] - central[0]) + inOrder.substr(end);
    const MemorySource source(reordered);
    const ZipDirectoryResult directory = ReadZipDirectory(source);
    ASSERT_TRUE(directory);
    ASSERT_EQ(directory->entries.size(), 3u);
    EXPECT_EQ(directory->entries[0].name, "c");
    EXPECT_EQ(directory->entries[0].dataOffset, inOrder.find("third"));
    EXPECT_EQ(directory->entries[1].dataOffset, inOrder.find("first"));
}

// A file that cannot be opened is reported without stopping the test and gives an empty string, so
// callers have to stop on that themselves.
std::string LayoutFixture(const std::string& name) {
    std::ifstream file(std::filesystem::path(ZIP_LAYOUT_FIXTURES) / name, std::ios::binary);
    EXPECT_TRUE(file.good()) << name;
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The directory fills exactly what the end record declares, and the end record is the last one in the
// file: layouts where Python's zipfile or unzip list other files than a looser reading would (see
// write_layout_fixtures.py) are refused.
TEST(ZipDirectory, RefusesInexactDirectories) {
    const std::pair<const char*, ZipFault> fixtures[] = {
        {"refused-count-short.zip", ZipFault::kCountMismatch},
        {"refused-directory-slack.zip", ZipFault::kCountMismatch},
        {"refused-stray-bytes.zip", ZipFault::kDirectoryMisplaced},
        {"refused-hidden-directory.zip", ZipFault::kDirectoryMisplaced},
        {"refused-comment-overrun.zip", ZipFault::kCommentPastEnd},
    };
    for (const auto& [name, fault] : fixtures) {
        const std::string bytes = LayoutFixture(name);
        ASSERT_FALSE(bytes.empty()) << name;
        // These faults concern the archive as a whole, so no entry number is given.
        EXPECT_EQ(RefusalOf(bytes), ZipRefusal{fault}) << name;
    }

    TestZipEntry big{"x", std::string(100, 'x')};
    big.zip64 = true;
    TestZipLayout zip64;
    zip64.zip64End = true;
    const std::string good64 = BuildTestZip({big}, zip64);
    const size_t end64 = good64.rfind("PK\x06\x06");
    const size_t end = good64.rfind("PK\x05\x06");
    const MemorySource goodSource(good64);
    ASSERT_TRUE(ReadZipDirectory(goodSource));
    std::string overrun = good64;
    // Offset 20 of the end record is the comment length; it now claims five bytes where the file
    // has already ended.
    Poke16(overrun, end + 20, 5);
    std::string longer = good64;
    // The record's size field leaves out its own first 12 bytes, so a plain 56-byte record says
    // 44. Claiming 52 makes it run eight bytes into the locator.
    Poke32(longer, end64 + 4, 44 + 8);
    std::string slack = good64.substr(0, end64) + std::string(8, '\0') + good64.substr(end64);
    // The locator has to follow the record it points at, which moved by eight bytes; otherwise the
    // record would not be found and the gap would not be what is tested.
    Poke32(slack, slack.rfind("PK\x06\x07") + 8, static_cast<uint32_t>(end64 + 8));
    const RefusedArchive cases[] = {
        {"ZIP64 end record longer than the room before the locator", longer, {ZipFault::kZip64EndDamaged}},
        {"bytes between the directory and the ZIP64 end record", slack, {ZipFault::kDirectoryMisplaced}},
        // Two of the z's are its comment's length.
        {"an end record after the last one",
         good64 + std::string("PK\x05\x06", 4) + std::string(18, 'z'),
         {ZipFault::kCommentPastEnd}},
        {"an end record whose comment runs past the file", overrun, {ZipFault::kCommentPastEnd}},
        // Python refuses a central extra field that runs past its block.
        {"a central extra field past its block",
         [] {
             TestZipEntry entry{"a.txt", "x"};
             // The field announces nine bytes and one follows. The explicit length of 5 is needed
             // because the literal contains a zero byte.
             entry.centralExtra = std::string("\x55\x54\x09\x00\x01", 5);
             return BuildTestZip({entry});
         }(),
         {ZipFault::kExtraFieldsDamaged, 1}},
        {"a central extra block ending in a cut field header",
         [] {
             TestZipEntry entry{"a.txt", "x"};
             // The first field is complete with its single byte; the 0xff left over is too short
             // for another four-byte field header.
             entry.centralExtra = std::string("\x55\x54\x01\x00\x00\xff", 6);
             return BuildTestZip({entry});
         }(),
         {ZipFault::kExtraFieldsDamaged, 1}},
        // Python refuses it; a reader going by local headers would unpack safe.txt.
        {"a local header naming another file",
         [] {
             std::string renamed = BuildTestZip({{"evil.txt", "x"}});
             // Offset 30 is the name in the local header, and the new name is also eight bytes
             // long, so no offset moves and the central header keeps the old name.
             renamed.replace(30, 8, "safe.txt");
             return renamed;
         }(),
         {ZipFault::kLocalNameDiffers, 1}},
    };
    for (const RefusedArchive& c : cases) {
        EXPECT_EQ(RefusalOf(c.bytes), c.refusal) << c.what;
    }
    // Stray bytes after the end record's comment are no directory entry; other readers take them too.
    const std::string trailing = good64 + "zz";
    const MemorySource trailingSource(trailing);
    EXPECT_TRUE(ReadZipDirectory(trailingSource));
}

// A Unicode Path field whose CRC-32 matches the stored name gives the name, as libzip reads it; one
// whose CRC-32 does not match is ignored.
TEST(ZipDirectory, NamesEntriesByAMatchingUnicodePathField) {
    const std::string bytes = LayoutFixture("unicode-path.zip");
    const MemorySource source(bytes);
    const ZipDirectoryResult directory = ReadZipDirectory(source);
    ASSERT_TRUE(directory);
    std::vector<std::pair<std::string, bool>> names;
    for (const ZipEntry& entry : directory->entries) {
        names.emplace_back(entry.name, entry.utf8Name);
    }
    // The flag of the last entry is false because its name is the stored one, not one taken from
    // the field.
    const std::vector<std::pair<std::string, bool>> expected = {
        {"\u7a0b\u5e8f/", true},
        {"\u7a0b\u5e8f/\u0413\u043e\u0442\u043e\u0432\u043e.txt", true},
        {"kept.txt", false},
    };
    EXPECT_EQ(names, expected);

    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* zipSource = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    zip_t* archive = zip_open_from_source(zipSource, ZIP_RDONLY, &error);
    ASSERT_NE(archive, nullptr) << zip_error_strerror(&error);
    for (size_t i = 0; i < expected.size(); ++i) {
        const char* name = zip_get_name(archive, i, ZIP_FL_ENC_GUESS);
        // zip_get_name returns null on failure, and comparing a null pointer with a std::string is
        // undefined, hence the empty replacement.
        EXPECT_EQ(name == nullptr ? "" : name, expected[i].first) << i;
    }
    zip_close(archive);
}

} // namespace
