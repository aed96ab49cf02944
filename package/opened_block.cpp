#include "package/opened_block.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace {

using namespace DataFile;

// The UTF-16LE code units before the first NUL, never looking past the field; nothing when the
// field holds no NUL (a well-formed file always has one).
std::optional<std::wstring> ReadText(const uint8_t* field, size_t fieldSize) {
    std::wstring text;
    for (size_t i = 0; i + 1 < fieldSize; i += 2) {
        const wchar_t unit = static_cast<wchar_t>(field[i] | (field[i + 1] << 8));
        if (unit == 0) {
            return text;
        }
        text.push_back(unit);
    }
    return std::nullopt;
}

uint64_t ReadLittleEndian64(const uint8_t* bytes) {
    uint64_t value = 0;
    for (int i = 7; i >= 0; --i) {
        value = (value << 8) | bytes[i];
    }
    return value;
}

} // namespace

std::shared_ptr<AES_DRBG> UnmaskOpenedBlock(uint8_t* block, const EngineFactory* factory,
                                            PackageHeader& header, std::wstring& storedName,
                                            HeaderBlockRefusal& refusal) {
    refusal = HeaderBlockRefusal::kNotMadeWithKey;
    // The key is masked with the digest of the still-masked bytes 1..991.
    uint8_t maskDigest[kDigestSize];
    {
        const std::shared_ptr<SHA256> sha = factory->CreateSHA256();
        sha->Update(block + 1, static_cast<int32_t>(kMaskedSize - 1));
        sha->Final(maskDigest);
    }
    for (size_t i = 0; i < kKeySize; ++i) {
        block[kKeyOffset + i] ^= maskDigest[i];
    }

    std::shared_ptr<AES_DRBG> generator = std::make_shared<AES_DRBG>(*factory, block + kKeyOffset);
    generator->XorKeystream(block, static_cast<int32_t>(kMaskedSize));
    block[0] = 0;

    // The check digest covers the whole block with its own field zeroed and the key in place.
    uint8_t expected[kDigestSize];
    std::memcpy(expected, block + kCheckDigestOffset, kDigestSize);
    std::memset(block + kCheckDigestOffset, 0, kDigestSize);
    uint8_t actual[kDigestSize];
    {
        const std::shared_ptr<SHA256> sha = factory->CreateSHA256();
        sha->Update(block, static_cast<int32_t>(kHeaderBlockSize));
        sha->Final(actual);
    }
    if (!std::equal(actual, actual + kDigestSize, expected)) {
        return nullptr;
    }

    std::optional<std::wstring> program = ReadText(block + kProgramOffset, kProgramSize);
    std::optional<std::wstring> arguments = ReadText(block + kArgumentsOffset, kArgumentsSize);
    std::optional<std::wstring> name = ReadText(block + kNameOffset, kNameSize);
    if (!program || !arguments || !name) {
        refusal = HeaderBlockRefusal::kTextWithoutEnd;
        return nullptr;
    }
    header.payloadLength = ReadLittleEndian64(block + kPayloadLengthOffset);
    header.program = std::move(*program);
    header.arguments = std::move(*arguments);
    std::memcpy(header.payloadDigest, block + kPayloadDigestOffset, kDigestSize);
    storedName = std::move(*name);
    refusal = HeaderBlockRefusal::kNone;
    return generator;
}
