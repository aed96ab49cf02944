#pragma once
// AES-256 counter keystream, XORed into buffers in place (so one call both masks and unmasks).
// Keystream block n = AES-256 of the counter block of n (crypto/counter_block.h): n as 64-bit
// little-endian followed by eight zero bytes. Writers of data files produce the identical keystream,
// so this layout is binding. Every call starts on a fresh block: a call that ends inside a block
// drops the rest of it. One thread at a time.
#include <cstdint>
#include <memory>

#include "crypto/aes256.h"
#include "crypto/engine_factory.h"

class AES_DRBG {
  public:
    // engine = factory.CreateAES256(key); counter = 0. No copy of the key is kept.
    AES_DRBG(const EngineFactory& factory, const uint8_t* key);

    // XORs the next length (>= 0) keystream bytes into data; counter advances once per 16-byte
    // step, a final shorter step included.
    void XorKeystream(uint8_t* data, int32_t length);

    uint64_t counter = 0; // number of the next keystream block; the holder may save and restore it
    // Upper half of the counter block: always 0, so fixed here rather than a member anyone could set.
    static constexpr uint64_t tail = 0;
    std::shared_ptr<AES256> engine;
};
