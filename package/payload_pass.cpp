/*
 * Streams the payload through one fixed buffer, so memory use does not grow with its length. Each
 * piece is decrypted in place before it is hashed and written, because the digest covers the plain
 * bytes.
 */
#include "package/payload_pass.h"

#include <algorithm>
#include <vector>

namespace {

// Every piece but the last is a multiple of 16 bytes, so the keystream runs on without gaps.
constexpr uint32_t kPieceSize = 65536;

} // namespace

bool RunPayloadPass(const EngineFactory* factory, const PackageHeader& header,
                    const std::shared_ptr<AES_DRBG>& generator, FileHandle input, FileHandle output) {
    std::vector<uint8_t> buffer(kPieceSize);
    const std::shared_ptr<SHA256> sha = factory->CreateSHA256();

    uint64_t remaining = header.payloadLength;
    while (remaining != 0) {
        // A payload of 70000 bytes is read as 65536 and then 4464; an empty one skips the loop and
        // is judged by the digest of no data.
        const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(remaining, kPieceSize));
        if (!ReadExact(input, buffer.data(), n)) {
            return false;
        }
        generator->XorKeystream(buffer.data(), static_cast<int32_t>(n));
        sha->Update(buffer.data(), static_cast<int32_t>(n));
        // Bytes are written before the digest is known, so output may hold unproven data when the
        // result is false.
        if (output != kNoFile && !WriteExact(output, buffer.data(), n)) {
            return false;
        }
        remaining -= n;
    }

    uint8_t digest[DataFile::kDigestSize];
    sha->Final(digest);
    return std::equal(digest, digest + DataFile::kDigestSize, header.payloadDigest);
}
