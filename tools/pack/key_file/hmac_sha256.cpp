#include "tools/pack/key_file/hmac_sha256.h"

#include <algorithm>
#include <cstring>

#include "tools/pack/key_file/secret_bytes.h"

namespace {

constexpr size_t kBlock = 64;

// The engine's whole state after absorbing one block of key ^ pad (RFC 2104, section 2, steps 2-3).
SHA256Midstate PaddedKeyMidstate(SHA256& engine, const uint8_t* key, uint8_t pad) {
    uint8_t block[kBlock];
    for (size_t i = 0; i < kBlock; ++i) {
        block[i] = key[i] ^ pad;
    }
    engine.Update(block, kBlock);
    ZeroSecret(block, sizeof block);
    return engine.Midstate();
}

// SHA256::Update takes at most 2^31 - 1 bytes a call.
void Absorb(SHA256& engine, const uint8_t* data, size_t length) {
    for (size_t done = 0; done < length;) {
        const size_t part = std::min<size_t>(length - done, size_t{1} << 30);
        engine.Update(data + done, static_cast<int32_t>(part));
        done += part;
    }
}

// Leaves in the engine's buffer and chaining value only what zeros and padding make.
void Overwrite(SHA256& engine) {
    const uint8_t zeros[kBlock - 1] = {};
    uint8_t digest[HmacSha256::kSize];
    engine.Resume(SHA256Midstate{});
    engine.Update(zeros, sizeof zeros);
    engine.Final(digest);
}

} // namespace

HmacSha256::HmacSha256(const EngineFactory& engines, const uint8_t* key, size_t keyLength)
    : inner(engines.CreateSHA256()), outer(engines.CreateSHA256()) {
    uint8_t paddedKey[kBlock] = {};
    if (keyLength > kBlock) {
        const std::shared_ptr<SHA256> keyHash = engines.CreateSHA256();
        Absorb(*keyHash, key, keyLength);
        keyHash->Final(paddedKey);
        Overwrite(*keyHash);
    } else if (keyLength > 0) {
        std::memcpy(paddedKey, key, keyLength);
    }
    innerStart = PaddedKeyMidstate(*inner, paddedKey, 0x36);
    outerStart = PaddedKeyMidstate(*outer, paddedKey, 0x5c);
    ZeroSecret(paddedKey, sizeof paddedKey);
}

HmacSha256::~HmacSha256() {
    ZeroSecret(&innerStart, sizeof innerStart);
    ZeroSecret(&outerStart, sizeof outerStart);
    Overwrite(*inner);
    Overwrite(*outer);
}

void HmacSha256::Update(const uint8_t* data, size_t length) {
    Absorb(*inner, data, length);
}

void HmacSha256::Finish(uint8_t* mac) {
    // H(K ^ opad || H(K ^ ipad || message)), steps 4-7.
    uint8_t innerDigest[kSize];
    inner->Final(innerDigest);
    outer->Update(innerDigest, kSize);
    outer->Final(mac);
    ZeroSecret(innerDigest, sizeof innerDigest);
    inner->Resume(innerStart);
    outer->Resume(outerStart);
}
