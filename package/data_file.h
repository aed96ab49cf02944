#pragma once
// The data file: a 1024-byte header block (one 8192-bit RSA value), then the payload (the ZIP
// archive XOR-ed with an AES-256 counter keystream), then anything, which is never read.
// Offsets below are those of the opened block, the header block after the RSA public operation.
#include <cstddef>
#include <cstdint>
#include <string>

namespace DataFile {

constexpr size_t kHeaderBlockSize = 1024;

// Keystream positions 0..991 (blocks 0..61) mask the opened block; the payload runs on from block 62.
constexpr size_t kMaskedSize = 992;
constexpr uint64_t kPayloadFirstCounter = 62;

constexpr size_t kPayloadLengthOffset = 16; // uint64, little-endian
constexpr size_t kProgramOffset = 32;       // UTF-16LE, NUL-terminated inside the field
constexpr size_t kProgramSize = 256;
constexpr size_t kPayloadDigestOffset = 288; // SHA-256 of the plain archive
constexpr size_t kArgumentsOffset = 320;
constexpr size_t kArgumentsSize = 256;
constexpr size_t kNameOffset = 576; // the data file's own name, any letter case
constexpr size_t kNameSize = 384;
constexpr size_t kCheckDigestOffset = 960;
constexpr size_t kKeyOffset = 992; // AES-256 key, masked with SHA-256 of bytes 1..991
constexpr size_t kDigestSize = 32;
constexpr size_t kKeySize = 32;

// Longest texts in UTF-16 code units, leaving room for the NUL.
constexpr size_t kMaxProgramUnits = kProgramSize / 2 - 1;
constexpr size_t kMaxArgumentsUnits = kArgumentsSize / 2 - 1;
constexpr size_t kMaxNameUnits = kNameSize / 2 - 1;

// The suffix that turns a launcher's base name into its data file name.
constexpr char16_t kNameSuffix[] = u"_data";

} // namespace DataFile

// What the reader keeps of an accepted header block. Texts hold UTF-16 code units, one per element.
struct PackageHeader {
    std::wstring program;
    std::wstring arguments;
    uint64_t payloadLength = 0;
    uint8_t payloadDigest[32] = {};
};
