// The checked entry reader, natively: content as libzip reads it, and every way the data can disagree
// with what the directory declares ends in a failed read, never in a short or wrong result.
#include <gtest/gtest.h>
#include <zip.h>
#include <zlib.h>

#include "package/zip/zip_entry_reader.h"
#include "tests/package/zip/memory_source.h"
#include "tests/package/zip/zip_writer.h"

namespace {

// Reads the first entry whole in pieces of `piece` bytes; the content, or the first failing status.
ZipReadStatus ReadFirstEntry(const std::string& bytes, size_t piece, std::string& content) {
    const MemorySource source(bytes);
    const ZipDirectoryResult directory = ReadZipDirectory(source);
    if (!directory || directory->entries.empty()) {
        ADD_FAILURE() << "the directory reader refused the archive";
        // The recorded failure fails the test even where the caller expects kCorrupt, so a refused
        // directory cannot pass for a failed read.
        return ZipReadStatus::kCorrupt;
    }
    const ZipEntry& entry = directory->entries[0];
    EXPECT_EQ(CheckZipEntrySupport(entry), ZipEntrySupport::kSupported);
    ZipEntryReader reader(source, entry);
    // Start comes before the first Read.
    EXPECT_TRUE(reader.Start());
    // `piece` must not be 0: a read of nothing is never shorter than the piece, so the loop below
    // would not end.
    std::vector<uint8_t> buffer(piece);
    for (;;) {
        size_t produced = 0;
        const ZipReadStatus status = reader.Read(buffer.data(), piece, produced);
        if (status != ZipReadStatus::kOk) {
            // A failing call hands over nothing, even if part of its piece had been decoded.
            // Pieces from earlier calls stay in `content`.
            EXPECT_EQ(produced, 0u);
            // Failures stick.
            EXPECT_EQ(reader.Read(buffer.data(), piece, produced), status);
            return status;
        }
        content.append(reinterpret_cast<const char*>(buffer.data()), produced);
        // A short piece marks the end. Content that is an exact multiple of the piece takes one
        // more call: 65536 bytes read in pieces of 65536 end with a second read that succeeds and
        // produces 0.
        if (produced < piece) {
            EXPECT_EQ(reader.Remaining(), 0u);
            return ZipReadStatus::kOk;
        }
    }
}

// Gives the reference content of entry 0. The archive is released through zip_close after its open
// file is closed, while the source is freed by hand only when the open failed.
std::string ReadByLibzip(const std::string& bytes) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (archive == nullptr) {
        zip_source_free(source);
        ADD_FAILURE() << "libzip refused the archive";
        return "";
    }
    std::string content;
    zip_file_t* file = zip_fopen_index(archive, 0, 0);
    char buffer[4096];
    zip_int64_t got = 0;
    // zip_fread returns the bytes read, 0 at the end and -1 on an error, so the value left in
    // `got` tells a complete read from a broken one.
    while (file != nullptr && (got = zip_fread(file, buffer, sizeof buffer)) > 0) {
        content.append(buffer, static_cast<size_t>(got));
    }
    EXPECT_EQ(got, 0) << "libzip failed to read the entry";
    if (file != nullptr) {
        zip_fclose(file);
    }
    zip_close(archive);
    return content;
}

TEST(ZipEntryReader, DeliversWhatLibzipReads) {
    // The sizes include one byte and nothing, both sides of 16 KiB, exactly the largest piece, and
    // one that needs several of the largest pieces.
    const size_t sizes[] = {0, 1, 16383, 16384, 65536, 200001};
    const size_t pieces[] = {1, 4099, 65536};
    for (const bool deflate : {false, true}) {
        for (const size_t size : sizes) {
            // Even sizes are runs of one letter, which deflate shrinks greatly; odd sizes are
            // random bytes, which it cannot shrink. Seeding with the size keeps the data the same
            // on each run.
            const std::string data =
                size % 2 == 0 ? std::string(size, 'z') : RandomBytes(size, static_cast<uint32_t>(size));
            const std::string bytes = BuildTestZip({{"f", data, deflate}});
            const std::string expected = ReadByLibzip(bytes);
            // Checks the reference itself first, so that two equally short results cannot agree.
            ASSERT_EQ(expected.size(), size);
            for (const size_t piece : pieces) {
                // Leaves out 200001 bytes one at a time, which would take over 200000 calls per
                // archive.
                if (piece == 1 && size > 70000) {
                    continue;
                }
                std::string content;
                EXPECT_EQ(ReadFirstEntry(bytes, piece, content), ZipReadStatus::kOk)
                    << deflate << " " << size;
                // Comparing inside EXPECT_TRUE keeps a mismatch from printing both contents, up to
                // 200001 bytes each.
                EXPECT_TRUE(content == expected)
                    << "deflate " << deflate << " size " << size << " piece " << piece;
            }
        }
    }
}

TEST(ZipEntryReader, AnEmptyDeflatedEntryMayHaveNoStream) {
    TestZipEntry empty{"f", ""};
    // Setting the method alone, without asking for deflation, leaves a compressed size of 0,
    // whereas even an empty deflate stream takes two bytes.
    empty.method = 8; // no compressed bytes at all
    std::string content;
    EXPECT_EQ(ReadFirstEntry(BuildTestZip({empty}), 100, content), ZipReadStatus::kOk);
    EXPECT_TRUE(content.empty());
}

TEST(ZipEntryReader, DataThatDisagreesWithTheDirectoryFailsTheRead) {
    // The random half barely compresses and the run compresses well, so the stream is long enough
    // to be cut in different places while the content is 80000 bytes.
    const std::string data = RandomBytes(40000, 1) + std::string(40000, 'r');
    const size_t deflatedSize = RawDeflate(data).size();
    struct Case {
        const char* what;
        TestZipEntry entry;
        ZipReadStatus expected;
    };
    std::vector<Case> cases;
    // Each case starts from the same valid entry and `change` spoils one property of it, so the
    // expected status has a single cause.
    const auto add = [&](const char* what, bool deflate, ZipReadStatus expected, auto change) {
        TestZipEntry entry{"f", data, deflate};
        change(entry);
        cases.push_back({what, entry, expected});
    };
    add("stored, wrong CRC", false, ZipReadStatus::kCrcMismatch, [](TestZipEntry& e) { e.crc = 1; });
    add("deflated, wrong CRC", true, ZipReadStatus::kCrcMismatch, [](TestZipEntry& e) { e.crc = 1; });
    add("deflated, stream cut short", true, ZipReadStatus::kCorrupt,
        [](TestZipEntry& e) { e.cutCompressed = 7; });
    // Cutting all but one byte differs from having no stream at all, which is accepted for an
    // empty entry.
    add("deflated, one byte of stream left", true, ZipReadStatus::kCorrupt,
        [&](TestZipEntry& e) { e.cutCompressed = deflatedSize - 1; });
    // Declares 80001 bytes for a stream that yields 80000; the next case declares 79999, so the
    // stream still has a byte to give when the declared size is reached.
    add("deflated, stream ends before the declared size", true, ZipReadStatus::kCorrupt,
        [&](TestZipEntry& e) { e.declaredSize = data.size() + 1; });
    add("deflated, stream holds more than the declared size", true, ZipReadStatus::kCorrupt,
        [&](TestZipEntry& e) { e.declaredSize = data.size() - 1; });
    add("deflated, declared empty but holding data", true, ZipReadStatus::kCorrupt,
        [&](TestZipEntry& e) { e.declaredSize = 0; });
    add("deflated, bytes after the end of the stream", true, ZipReadStatus::kCorrupt,
        [&](TestZipEntry& e) { e.appendCompressed = "tail"; });
    add("stored bytes announced as deflated", false, ZipReadStatus::kCorrupt,
        [](TestZipEntry& e) { e.method = 8; });
    {
        // `add` always uses the large content, so the empty entries are made by hand. The CRC-32
        // of no bytes is 0, which makes any other value a mismatch that must show although there
        // is nothing to deliver.
        TestZipEntry empty{"f", ""};
        empty.crc = 0x12345678;
        cases.push_back({"stored, empty, wrong CRC", empty, ZipReadStatus::kCrcMismatch});
        TestZipEntry emptyDeflated{"f", "", true};
        emptyDeflated.crc = 0x12345678;
        cases.push_back({"deflated, empty, wrong CRC", emptyDeflated, ZipReadStatus::kCrcMismatch});
    }
    for (const Case& c : cases) {
        // With 1000 the fault can come after many good pieces; 100000 is more than the whole
        // content, so it has to show in the first call.
        for (const size_t piece : {size_t{1000}, size_t{100000}}) {
            std::string content;
            EXPECT_EQ(ReadFirstEntry(BuildTestZip({c.entry}), piece, content), c.expected)
                << c.what << " " << piece;
        }
    }
}

// The directory reader accepts these archives; it is CheckZipEntrySupport that turns the entries
// away, before a reader is made. Flag bit 0 marks encryption and method 12 is bzip2. The third
// entry is stored, so its two sizes must be equal, yet it declares 5 bytes for 4.
TEST(ZipEntryReader, RefusesWhatItCannotRead) {
    TestZipEntry encrypted{"f", "secret"};
    encrypted.flags = 1;
    TestZipEntry bzip2{"f", "data"};
    bzip2.method = 12;
    TestZipEntry storedSizes{"f", "data"};
    storedSizes.declaredSize = 5;
    const std::pair<TestZipEntry, ZipEntrySupport> cases[] = {
        {encrypted, ZipEntrySupport::kUnsupported},
        {bzip2, ZipEntrySupport::kUnsupported},
        {storedSizes, ZipEntrySupport::kCorrupt},
    };
    for (const auto& [entry, expected] : cases) {
        const std::string bytes = BuildTestZip({entry});
        const MemorySource source(bytes);
        const ZipDirectoryResult directory = ReadZipDirectory(source);
        ASSERT_TRUE(directory);
        EXPECT_EQ(CheckZipEntrySupport(directory->entries[0]), expected);
    }
}

} // namespace
