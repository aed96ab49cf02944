#pragma once
// SHA-256 on the processor's SHA instructions (SHA256RNDS2, SHA256MSG1/2, with SSSE3 byte shuffles).
// The chaining value stays in the instructions' own lane arrangement from block to block; digest
// byte order is produced only in Final. Use only where EngineFactory::RunsSha256H (SHA, SSSE3, SSE4.1).
#include <cstddef>
#include <cstdint>

#include "crypto/aligned_bytes.h"
#include "crypto/sha256.h"

class SHA256H final : public SHA256 {
  public:
    SHA256H(); // throws std::bad_alloc when the aligned halves cannot be obtained

    void Update(const uint8_t* data, int32_t length) override;
    void Final(uint8_t* digest) override;
    SHA256Midstate Midstate() const override;
    void Resume(const SHA256Midstate& midstate) override;

    uint8_t buffer[64]; // the block being filled
    uint64_t used = 0;  // bytes waiting in buffer, 0..63 between calls
    uint64_t total = 0; // bytes absorbed, those still in buffer included
    AlignedBytes abef;  // 16 bytes: lanes 3..0 hold A, B, E, F
    AlignedBytes cdgh;  // 16 bytes: lanes 3..0 hold C, D, G, H

  private:
    void SetChain(const uint32_t* h); // H0..H7 into the lanes
    void GetChain(uint32_t* h) const; // and back
    void Compress(const uint8_t* block);
    void CompressMany(const uint8_t* blocks, size_t count);
};
