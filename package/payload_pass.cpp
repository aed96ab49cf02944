#include "package/payload_pass.h"

#include <algorithm>
#include <vector>

namespace {

// Each piece is read and written with one call, and decrypted and hashed 64 KiB at a time so that
// the bytes are still in the core's cache when the digest reads them. Every piece and step but
// the last is a multiple of 16 bytes, so the keystream runs on without gaps.
constexpr uint32_t kPieceSize = 1u << 20;
constexpr uint32_t kStepSize = 65536;

} // namespace

bool RunPayloadPass(const EngineFactory* factory, const PackageHeader& header,
                    const std::shared_ptr<AES_DRBG>& generator, FileHandle input, FileHandle output) {
    const std::shared_ptr<SHA256> sha = factory->CreateSHA256();
    std::vector<uint8_t> buffer(static_cast<size_t>(std::min<uint64_t>(header.payloadLength, kPieceSize)));

    uint64_t remaining = header.payloadLength;
    while (remaining != 0) {
        const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(remaining, kPieceSize));
        if (!ReadExact(input, buffer.data(), n)) {
            return false;
        }
        for (uint32_t done = 0; done < n; done += kStepSize) {
            const uint32_t step = std::min(n - done, kStepSize);
            generator->XorKeystream(buffer.data() + done, static_cast<int32_t>(step));
            sha->Update(buffer.data() + done, static_cast<int32_t>(step));
        }
        if (output != kNoFile && !WriteExact(output, buffer.data(), n)) {
            return false;
        }
        remaining -= n;
    }

    uint8_t digest[DataFile::kDigestSize];
    sha->Final(digest);
    return std::equal(digest, digest + DataFile::kDigestSize, header.payloadDigest);
}
