/*
 * Builds ZIP archives in memory, most of them with one deliberate defect paired with the message
 * expected for it. Some defects are set on an entry before the archive is written; others are made
 * by patching the bytes of a good archive.
 */
#include "pack_tool_zip_cases.h"

#include <zlib.h>

#include "tests/package/zip/zip_writer.h"

namespace {

const TestZipEntry kProgram{"bin/setup.exe", "MZ program"};

// The Info-ZIP Unicode Path field over a stored name.
std::string UnicodePathExtra(const std::string& name, const std::string& stored) {
    // The checksum covers the stored name, not the Unicode one; a reader uses it to tell whether
    // the field still belongs to that name.
    const uint32_t crc = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(stored.data()), static_cast<uInt>(stored.size())));
    std::string body(1, '\1');
    for (int i = 0; i < 4; ++i) {
        body.push_back(static_cast<char>(crc >> (8 * i)));
    }
    body += name;
    // Id and length go low byte first. A 16-byte name gives a body of 1 + 4 + 16 = 21 bytes.
    const std::string field = {'\x75', '\x70', static_cast<char>(body.size()),
                               static_cast<char>(body.size() >> 8)};
    return field + body;
}

} // namespace

std::vector<RefusedZip> RefusedZips() {
    TestZipEntry bzip2{"packed.bin", "data"};
    bzip2.method = 12;
    TestZipEntry encrypted{"secret.txt", "data"};
    encrypted.flags = 1;
    TestZipEntry badCrc{"damaged.txt", std::string(5000, 'd'), true};
    badCrc.crc = 1234;
    TestZipEntry shortData{"short.txt", std::string(5000, 's'), true};
    shortData.declaredSize = 6000;
    TestZipEntry storedSizes{"stored.txt", "stored"};
    // "stored" has 6 bytes, and a stored entry's two sizes must agree.
    storedSizes.declaredSize = 7;
    const TestZipEntry unmarked{"caf\x82.txt", "cp437"};

    const std::string good = BuildTestZip({kProgram, {"b.txt", "bbbb"}});
    std::string overlapping = good;
    // Offset 42 of a central header holds the local header's position; 0 points entry 2 at entry
    // 1's.
    Poke32(overlapping, CentralHeaderOffsets(overlapping)[1] + 42, 0);
    const size_t end = good.rfind("PK\x05\x06");
    const std::string stray = good.substr(0, end) + std::string(16, '\0') + good.substr(end);

    // Each line needs a colon: the test searches inspect's output for the text from the first one
    // on.
    return {
        {"bzip2.zip", BuildTestZip({kProgram, bzip2}),
         "\"packed.bin\": its method 12 is not one the launcher unpacks"},
        {"encrypted.zip", BuildTestZip({kProgram, encrypted}), "\"secret.txt\": it is encrypted"},
        {"crc.zip", BuildTestZip({kProgram, badCrc}), "\"damaged.txt\": its data does not match its CRC-32"},
        {"size.zip", BuildTestZip({kProgram, shortData}),
         "\"short.txt\": its data is damaged or does not hold"},
        {"stored.zip", BuildTestZip({kProgram, storedSizes}),
         "\"stored.txt\": it is stored, but its compressed"},
        // The directory reader's one reason, the entry counted from 1.
        {"overlap.zip", overlapping,
         "overlap.zip: not a ZIP archive the launcher reads: entry 2: its local header lies inside another "
         "entry's data\n"},
        {"stray.zip", stray,
         "stray.zip: not a ZIP archive the launcher reads: its central directory does not end where its end "
         "record begins\n"},
        {"unmarked.zip", BuildTestZip({kProgram, unmarked}), "\"caf\\x82.txt\": not marked as UTF-8"},
    };
}

std::string UnicodePathZip(const std::string& unicodeFolder) {
    TestZipEntry program{"\x3f\x3f/setup.exe", "MZ program"};
    program.centralExtra = UnicodePathExtra(unicodeFolder + "/setup.exe", program.name);
    program.localExtra = program.centralExtra;
    return BuildTestZip({program});
}
