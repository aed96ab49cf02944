// The portable directory reader, natively: its view of archives checked against libzip's, and every
// truncation and many random byte changes of an archive read (under the sanitizers in the asan build)
// without a read outside the buffer.
#include <gtest/gtest.h>
#include <zip.h>

#include <cstring>
#include <random>

#include "package/zip/zip_directory.h"
#include "tests/zip/zip_writer.h"

namespace {

// Keeps a reference to the caller's string, not a copy, so the string must outlive the source. The
// readers use named strings for this reason; a temporary passed here would dangle.
class MemorySource final : public ZipByteSource {
public:
    explicit MemorySource(const std::string& bytes) : bytes_(bytes) {}
    uint64_t Size() const override { return bytes_.size(); }
    bool ReadAt(uint64_t offset, uint8_t* buffer, size_t count) const override {
        // The order matters: once count is known to fit in the buffer, the subtraction cannot
        // wrap, and offset + count, which could overflow on a damaged 64-bit offset, is never
        // formed. With 10 bytes, 4 bytes at offset 8 fail because 8 > 6, while offset 6 is the
        // last that passes.
        if (count > bytes_.size() || offset > bytes_.size() - count) {
            return false;
        }
        std::memcpy(buffer, bytes_.data() + offset, count);
        return true;
    }

private:
    const std::string& bytes_;
};

struct Seen {
    std::string name;
    uint64_t size;
    uint64_t compressedSize;
    uint32_t crc;
    uint16_t method;
    bool operator==(const Seen&) const = default;
};

// The archive is opened over the caller's memory: the 0 leaves ownership of the buffer with the
// caller, so bytes must stay alive until zip_close. A successful open takes over the source, which
// is why it is freed by hand only on failure.
std::vector<Seen> ByLibzip(const std::string& bytes) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    std::vector<Seen> seen;
    if (archive == nullptr) {
        zip_source_free(source);
        ADD_FAILURE() << "libzip refused the archive: " << zip_error_strerror(&error);
        return seen;
    }
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t stat;
        // Raw names come back as the stored bytes. Without the flag libzip may convert them to
        // UTF-8, and they would no longer compare with the reader's.
        zip_stat_index(archive, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW, &stat);
        seen.push_back({stat.name, stat.size, stat.comp_size, stat.crc, stat.comp_method});
    }
    zip_close(archive);
    return seen;
}

// A refusal is recorded as a failure as well as returning an empty list. Otherwise, two refusals
// would compare as equal empty lists and the agreement test would pass.
std::vector<Seen> ByReader(const std::string& bytes) {
    std::vector<Seen> seen;
    const MemorySource source(bytes);
    const std::optional<ZipDirectory> directory = ReadZipDirectory(source);
    if (!directory) {
        ADD_FAILURE() << "the reader refused the archive";
        return seen;
    }
    for (const ZipEntry& entry : directory->entries) {
        seen.push_back({entry.name, entry.uncompressedSize, entry.compressedSize, entry.crc32, entry.method});
        // The data libzip would read lies where the reader finds it.
        const std::optional<uint64_t> data = LocateEntryData(source, *directory, entry);
        EXPECT_TRUE(data.has_value()) << entry.name;
    }
    return seen;
}

// Callers and the lines below pick entries by position: 2 carries the times, 4 the UTF-8 name, and
// the damage test replaces the extra field of 0. New samples belong at the end.
std::vector<TestZipEntry> SampleEntries(bool zip64) {
    std::vector<TestZipEntry> entries = {{"a.txt", std::string(70000, 'a'), true},
                                         {"dir/", ""},
                                         {"dir/b.bin", "binary\x01\x02"},
                                         {"empty", ""},
                                         {"\xC3\xBC.txt", "utf8"}};
    entries[4].flags = 1u << 11;
    // Both records pass 3, but the central one carries one time and the local one two, so the
    // second can only be found by reading the local header.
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
        layout.comment = "a comment";
        const std::string bytes = BuildTestZip(SampleEntries(zip64), layout);
        EXPECT_EQ(ByReader(bytes), ByLibzip(bytes)) << "zip64 " << zip64;
    }
}

TEST(ZipDirectory, TakesMissingTimesFromTheLocalHeader) {
    const std::string bytes = BuildTestZip(SampleEntries(false));
    const MemorySource source(bytes);
    const std::optional<ZipDirectory> directory = ReadZipDirectory(source);
    ASSERT_TRUE(directory.has_value());
    const std::optional<ZipFileTimes>& times = directory->entries[2].times;
    ASSERT_TRUE(times.has_value());
    EXPECT_EQ(times->mtime, UnixSecondsToFileTime(1600000000));
    EXPECT_EQ(times->atime, UnixSecondsToFileTime(1600000001));
    // The sample gives no third time, so the expected creation time is the modification time.
    EXPECT_EQ(times->ctime, UnixSecondsToFileTime(1600000000));
}

// Nothing is asserted about the results, since damaged input may be accepted or refused. The test
// passes by running to its end without a crash or a sanitizer report. Entry 0 gets NTFS times so
// that both kinds of extra field are parsed.
TEST(ZipDirectory, StaysInsideDamagedArchives) {
    TestZipLayout layout;
    layout.zip64End = true;
    std::vector<TestZipEntry> entries = SampleEntries(true);
    entries[0].centralExtra = NtfsTimesExtra(1, 2, 3);
    const std::string good = BuildTestZip(entries, layout);
    const auto read = [](const std::string& bytes) {
        const MemorySource source(bytes);
        if (const std::optional<ZipDirectory> directory = ReadZipDirectory(source)) {
            for (const ZipEntry& entry : directory->entries) {
                LocateEntryData(source, *directory, entry);
            }
        }
    };
    for (size_t size = 0; size <= good.size(); ++size) {
        read(good.substr(0, size));
    }
    // The fixed seed makes a failing round repeat on the next run.
    std::mt19937 random(77);
    for (int round = 0; round < 20000; ++round) {
        std::string bytes = good;
        for (int changes = 1 + static_cast<int>(random() % 4); changes > 0; --changes) {
            // Most damage goes to the directory and end records, where the lengths and offsets are.
            const size_t tail = std::min<size_t>(bytes.size(), 400);
            // One change in four can land anywhere; the others fall in the last 400 bytes. For a
            // 1000-byte archive that is 600 to 999. The minimum above keeps the subtraction from
            // wrapping when the archive is shorter.
            const size_t at = (random() % 4 == 0) ? random() % bytes.size() : bytes.size() - 1 - random() % tail;
            bytes[at] = static_cast<char>(random() & 0xFF);
        }
        read(bytes);
    }
}

}  // namespace
