// Each reason the directory reader gives for refusing an archive, from the smallest damage that
// triggers it: one row per reason (and per place a reason is found), with the entry it names.
#include <gtest/gtest.h>

#include <set>

#include "tests/package/zip/zip_refusal_of.h"
#include "tests/package/zip/zip_writer.h"

namespace {

// A source whose every read fails, as a file on a failing disk.
class UnreadableSource final : public ZipByteSource {
  public:
    // The size is given without any bytes behind it, so code can ask for the length as usual and
    // meets the failure only when it reads.
    explicit UnreadableSource(uint64_t size) : size_(size) {}
    uint64_t Size() const override { return size_; }
    bool ReadAt(uint64_t, uint8_t*, size_t) const override { return false; }

  private:
    const uint64_t size_;
};

// The undamaged base for most rows. It has two entries so that damage to the second must be
// reported as entry 2, which shows that the reader counts entries.
std::string TwoFiles() {
    return BuildTestZip({{"a.txt", "aaaa"}, {"b.txt", "bbbb"}});
}

// Both the entry and the end of the archive use the ZIP64 forms, although four bytes of data would
// not need them.
std::string OneZip64File() {
    TestZipEntry entry{"x", "xxxx"};
    entry.zip64 = true;
    TestZipLayout layout;
    layout.zip64End = true;
    return BuildTestZip({entry}, layout);
}

// The archive is taken by value, so the caller's copy stays whole for the next row. A narrow poke
// writes only the low 16 bits, which keeps the neighbouring field intact.
std::string Poked(std::string bytes, size_t at, uint32_t value, bool wide = true) {
    if (wide) {
        Poke32(bytes, at, value);
    } else {
        Poke16(bytes, at, static_cast<uint16_t>(value));
    }
    return bytes;
}

// The search runs from the back because the end record closes the archive.
size_t EndRecord(const std::string& zip) {
    return zip.rfind("PK\x05\x06");
}

// Needs an archive of at least two entries, as the index is not checked.
size_t SecondCentral(const std::string& zip) {
    return CentralHeaderOffsets(zip)[1];
}

// Starting at 1 steps over the first local header, which sits at offset 0 in these archives.
size_t SecondLocal(const std::string& zip) {
    return zip.find("PK\x03\x04", 1);
}

// A directory of size filler bytes claiming count entries, declared by ZIP64 end records: enough to
// reach the limits without writing the entries.
std::string FillerDirectory(uint32_t size, uint32_t count) {
    // Everything from the ZIP64 end record onwards is borrowed from a valid archive, then moved
    // behind the filler. The record therefore starts at offset size.
    const std::string records = OneZip64File();
    const size_t end64 = records.rfind("PK\x06\x06");
    std::string bytes = std::string(size, '\0') + records.substr(end64);
    // The four fields in the record are 64 bits wide. Only their low halves are written, since the
    // high halves are already zero in so small an archive.
    Poke32(bytes, size + 24, count); // entries on this disk
    Poke32(bytes, size + 32, count);
    Poke32(bytes, size + 40, size); // directory size
    Poke32(bytes, size + 48, 0);    // directory offset
    // The locator must point to the record's new place, or the reader would stop there before it
    // came to the limits.
    Poke32(bytes, bytes.rfind("PK\x06\x07") + 8, size);
    return bytes;
}

std::vector<RefusedArchive> RefusalRows() {
    const std::string two = TwoFiles();
    const std::string zip64 = OneZip64File();
    const size_t end = EndRecord(two);
    TestZipEntry badExtra{"b.txt", "bbbb"};
    // The length 5 is spelled out because the literal contains a zero byte, where a plain
    // conversion would end after three characters.
    badExtra.centralExtra = std::string("\x55\x54\x09\x00\x01", 5); // 9 bytes declared, 1 there
    std::string renamed = two;
    // The name follows the 30 fixed bytes of a local header. The new name is equally long, so no
    // offset moves and only the two spellings disagree.
    renamed.replace(SecondLocal(two) + 30, 5, "c.txt");
    // Rows without an entry number concern the archive as a whole. The value 0x00010001 sets two
    // adjacent 16-bit counts to 1, so they agree with each other but not with the two entries
    // present. The filler has 46 bytes per claimed entry, the fixed part of a central header.
    return {
        {"no end record", std::string(100, 'z'), {ZipFault::kNoEndRecord}},
        {"the end record's comment past the file",
         Poked(two, end + 20, 5, false),
         {ZipFault::kCommentPastEnd}},
        {"an end record on another disk", Poked(two, end + 4, 1, false), {ZipFault::kSeveralDisks}},
        {"the ZIP64 end record's signature gone",
         Poked(zip64, zip64.rfind("PK\x06\x06"), 0),
         {ZipFault::kZip64EndDamaged}},
        {"the directory offset one byte late",
         Poked(two, end + 16, static_cast<uint32_t>(CentralHeaderOffsets(two)[0] + 1)),
         {ZipFault::kDirectoryMisplaced}},
        {"one entry counted of two", Poked(two, end + 8, 0x00010001), {ZipFault::kCountMismatch}},
        {"one entry past the limit",
         FillerDirectory(46 * (kMaxZipEntries + 1), kMaxZipEntries + 1),
         {ZipFault::kTooManyEntries}},
        {"one byte of directory past the limit",
         FillerDirectory(static_cast<uint32_t>(kMaxCentralDirectoryBytes + 1), 0),
         {ZipFault::kDirectoryTooLarge}},
        {"the second name as long as can be",
         Poked(two, SecondCentral(two) + 28, 0xFFFF, false),
         {ZipFault::kCentralPastDirectory, 2}},
        {"the second central signature gone",
         Poked(two, SecondCentral(two), 0x01020304),
         {ZipFault::kCentralSignature, 2}},
        {"the second entry's extra field past its block",
         BuildTestZip({{"a.txt", "aaaa"}, badExtra}),
         {ZipFault::kExtraFieldsDamaged, 2}},
        {"the second entry's size left to a ZIP64 field it lacks",
         Poked(two, SecondCentral(two) + 20, 0xFFFFFFFF),
         {ZipFault::kZip64FieldMissing, 2}},
        {"the second entry on another disk",
         Poked(two, SecondCentral(two) + 34, 1, false),
         {ZipFault::kSeveralDisks, 2}},
        {"the second local header inside the directory",
         Poked(two, SecondCentral(two) + 42, static_cast<uint32_t>(CentralHeaderOffsets(two)[0])),
         {ZipFault::kDataPastDirectory, 2}},
        {"the second local signature gone", Poked(two, SecondLocal(two), 0), {ZipFault::kLocalSignature, 2}},
        {"the second local header naming another file", renamed, {ZipFault::kLocalNameDiffers, 2}},
        {"both entries at one local header", Poked(two, SecondCentral(two) + 42, 0), {ZipFault::kOverlap, 2}},
    };
}

TEST(ZipRefusal, EachFaultIsNamedWithItsEntry) {
    // Both bases must be accepted first, or a row could pass for a reason other than its own
    // damage.
    ASSERT_EQ(RefusalOf(TwoFiles()), std::nullopt);
    ASSERT_EQ(RefusalOf(OneZip64File()), std::nullopt);
    for (const RefusedArchive& row : RefusalRows()) {
        EXPECT_EQ(RefusalOf(row.bytes), row.refusal) << row.what;
    }
    const std::string two = TwoFiles();
    // The size is that of a valid archive, so the length gives no ground for refusal.
    const UnreadableSource unreadable(two.size());
    const ZipDirectoryResult directory = ReadZipDirectory(unreadable);
    ASSERT_FALSE(directory);
    EXPECT_EQ(directory.Refusal(), ZipRefusal{ZipFault::kReadFault}) << "a source that fails every read";
}

// The table covers every fault, and each has words of its own, the entry first when there is one.
TEST(ZipRefusal, EachFaultHasItsOwnWords) {
    // The read fault cannot come from bytes in memory, so it has no row and is entered by hand.
    std::set<ZipFault> covered = {ZipFault::kReadFault};
    std::set<std::string> texts = {DescribeZipRefusal({ZipFault::kReadFault})};
    for (const RefusedArchive& row : RefusalRows()) {
        covered.insert(row.refusal.fault);
        // The entry number is dropped here, otherwise its prefix could make two equal wordings
        // look different.
        texts.insert(DescribeZipRefusal({row.refusal.fault}));
    }
    // This relies on kOverlap being the last fault and on values counting up from zero: 16 faults
    // in the rows and the read fault make 17.
    EXPECT_EQ(covered.size(), static_cast<size_t>(ZipFault::kOverlap) + 1);
    EXPECT_EQ(texts.size(), covered.size());
    EXPECT_EQ(DescribeZipRefusal({ZipFault::kCentralPastDirectory, 3}),
              "entry 3: its central record runs past the directory");
    EXPECT_EQ(DescribeZipRefusal({ZipFault::kTooManyEntries}), "it has more than 100000 entries");
}

} // namespace
