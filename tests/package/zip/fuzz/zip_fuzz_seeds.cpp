// Writes the ZIP reader fuzzer's seed archives into a folder: small archives that reach each part of
// the reader (stored and deflated data, folders, ZIP64 records and fields, NTFS and Unix times, a
// comment, UTF-8 names). zip_fuzz_seeds FOLDER
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/package/zip/zip_writer.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: zip_fuzz_seeds FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    TestZipEntry timed{"dir/timed.txt", std::string(300, 't'), true};
    timed.centralExtra = UnixTimesExtra(7, {1600000000});
    timed.localExtra = UnixTimesExtra(7, {1600000000, 1600000001, 1600000002});
    TestZipEntry ntfs{"ntfs.bin", "ntfs times"};
    ntfs.centralExtra = NtfsTimesExtra(1, 2, 3);
    TestZipEntry utf8{"\xC3\xBC"
                      "ber/\xE2\x82\xAC.txt",
                      "utf8"};
    utf8.flags = 1u << 11;
    TestZipEntry wide{"wide.txt", std::string(200, 'w'), true};
    wide.zip64 = true;
    TestZipLayout zip64;
    zip64.zip64End = true;
    TestZipLayout commented;
    commented.comment = "a comment";
    std::string text;
    for (int i = 0; text.size() < 2000; ++i) {
        text += "line " + std::to_string(i) + "\n";
    }
    // For the built mode (odd first byte): entries described by the bytes that follow.
    std::string described = "\x01\x21";
    for (int i = 0; i < 96; ++i) {
        described.push_back(static_cast<char>(i * 37 + 3));
    }
    const std::vector<std::pair<std::string, std::string>> seeds = {
        {"described.bin", described},
        {"empty.zip", BuildTestZip({})},
        {"stored.zip", BuildTestZip({{"a.txt", "hello"}, {"dir/", ""}, {"dir/b", "bb"}})},
        {"deflated.zip", BuildTestZip({{"text.txt", text, true}, {"zero", std::string(3000, '\0'), true}})},
        {"times.zip", BuildTestZip({{"dir/", ""}, timed, ntfs}, commented)},
        {"utf8.zip", BuildTestZip({utf8, {"gr\x81n", "oem"}})},
        {"zip64.zip", BuildTestZip({wide, {"small", "s"}}, zip64)},
    };
    for (const auto& [name, bytes] : seeds) {
        std::ofstream out(folder + "/" + name, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            std::fprintf(stderr, "cannot write %s/%s\n", folder.c_str(), name.c_str());
            return 1;
        }
    }
    return 0;
}
