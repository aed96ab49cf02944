#pragma once
// A small ZIP writer for tests: stored or deflated entries, chosen flags, times and extra fields, ZIP64
// forms on request, and deliberate faults (wrong CRC, cut compressed data).
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct TestZipEntry {
    TestZipEntry(std::string entryName, std::string content = "", bool deflated = false)
        : name(std::move(entryName)), data(std::move(content)), deflate(deflated) {}

    std::string name;
    std::string data; // uncompressed content
    bool deflate = false;
    uint16_t method = 0; // used when not deflating, to write unsupported methods
    uint16_t flags = 0;
    uint16_t dosDate = 0x21; // 1980-01-01
    uint16_t dosTime = 0;
    std::string centralExtra;
    std::string localExtra;
    bool zip64 = false;          // sizes and offset all-ones in the headers, real values in 0x0001 fields
    std::optional<uint32_t> crc; // written instead of the true CRC-32
    std::optional<uint64_t> declaredSize; // written instead of the true uncompressed size
    size_t cutCompressed = 0;             // bytes dropped from the end of the compressed data
    std::string appendCompressed;         // bytes added after the compressed data (and counted in it)
};

struct TestZipLayout {
    bool zip64End = false;    // ZIP64 end record and locator, end record fields all-ones
    uint64_t startOffset = 0; // where the returned bytes will lie in the file
    std::string comment;
};

std::string BuildTestZip(const std::vector<TestZipEntry>& entries, const TestZipLayout& layout = {});

std::string NtfsTimesExtra(uint64_t mtime, uint64_t atime, uint64_t ctime);
// Extended timestamp: flags, then the given Unix times in order.
std::string UnixTimesExtra(uint8_t flags, const std::vector<int32_t>& times);
std::string RawDeflate(const std::string& data);
// Bytes that do not compress, the same for the same seed.
std::string RandomBytes(size_t size, uint32_t seed);

// Overwrites a little-endian field of an archive in place.
void Poke16(std::string& bytes, size_t at, uint16_t value);
void Poke32(std::string& bytes, size_t at, uint32_t value);
// Where each central header of an archive written by BuildTestZip begins (found by signature, so the
// entries' data must not hold one).
std::vector<size_t> CentralHeaderOffsets(const std::string& zip);
