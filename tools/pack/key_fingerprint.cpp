#include "tools/pack/key_fingerprint.h"

#include <cstdint>
#include <memory>

#include "crypto/engine_factory.h"

std::string KeyFingerprint(const RsaPublicKey& key) {
    uint8_t record[sizeof key.modulus + 8];
    for (size_t i = 0; i < sizeof key.modulus; ++i) {
        record[i] = key.modulus[i];
    }
    for (size_t i = 0; i < 8; ++i) {
        record[sizeof key.modulus + i] = static_cast<uint8_t>(key.exponent >> (8 * i));
    }
    uint8_t digest[32];
    const std::shared_ptr<SHA256> sha = EngineFactory().CreateSHA256();
    sha->Update(record, static_cast<int32_t>(sizeof record));
    sha->Final(digest);
    static const char kDigits[] = "0123456789abcdef";
    std::string text = "SHA256:";
    for (const uint8_t byte : digest) {
        text.push_back(kDigits[byte >> 4]);
        text.push_back(kDigits[byte & 15]);
    }
    return text;
}
