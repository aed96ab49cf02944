#pragma once
// SHA-256 in plain 32-bit integer code, for processors without the SHA instructions.
// Whole blocks are compressed straight from the caller's memory, all whole blocks of one Update in
// one call; only a partial block waits in buffer.
#include <cstddef>
#include <cstdint>

#include "crypto/sha256.h"

class SHA256x final : public SHA256 {
  public:
    SHA256x();

    void Update(const uint8_t* data, int32_t length) override;
    void Final(uint8_t* digest) override;
    SHA256Midstate Midstate() const override;
    void Resume(const SHA256Midstate& midstate) override;

    uint64_t total = 0;  // bytes already compressed, a multiple of 64
    uint32_t used = 0;   // bytes waiting in buffer, 0..63 between calls
    uint8_t buffer[128]; // waiting bytes, plus room for padding that spills into a second block
    uint32_t state[8];   // H0..H7

  private:
    void Compress(const uint8_t* blocks, size_t count);
};
