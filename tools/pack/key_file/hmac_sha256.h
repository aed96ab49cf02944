#pragma once
// HMAC-SHA256 (RFC 2104 over FIPS 180-4's SHA-256, as RFC 4231 tests it). The key's inner and outer
// blocks are compressed once, at construction, and their midstates kept: each message then costs its
// own blocks plus the outer hash's one, which is what makes PBKDF2's many short messages cheap.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "crypto/engine_factory.h"

class HmacSha256 {
  public:
    static constexpr size_t kSize = 32;

    // key: any length; one longer than a block is hashed first (RFC 2104, section 2).
    HmacSha256(const EngineFactory& engines, const uint8_t* key, size_t keyLength);
    // Overwrites the kept midstates and the engines' buffers.
    ~HmacSha256();
    HmacSha256(const HmacSha256&) = delete;
    HmacSha256& operator=(const HmacSha256&) = delete;

    // Absorbs part of the message; any split gives the same MAC.
    void Update(const uint8_t* data, size_t length);
    // Writes the 32-byte MAC and starts the next message under the same key.
    void Finish(uint8_t* mac);

  private:
    std::shared_ptr<SHA256> inner;
    std::shared_ptr<SHA256> outer;
    SHA256Midstate innerStart;
    SHA256Midstate outerStart;
};
