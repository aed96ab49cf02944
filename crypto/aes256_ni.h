#pragma once
// AES-256 on the processor's AES instructions (AESENC, AESENCLAST, AESKEYGENASSIST). The state stays
// in one register; every round reads its key straight from 16-byte-aligned storage. Use only where
// the processor has the AES instructions.
#include <cstddef>
#include <cstdint>

#include "crypto/aes256.h"
#include "crypto/aligned_bytes.h"

class AES256_NI final : public AES256 {
  public:
    // key: 32 bytes, any alignment. Throws std::bad_alloc when the aligned storage cannot be obtained.
    explicit AES256_NI(const uint8_t* key);

    void EncryptBlock(const uint8_t* in, uint8_t* out) const override;
    // Keeps eight counter blocks in flight.
    void XorCounterKeystream(uint64_t counter, uint8_t* data, size_t blocks) const override;

    // 240 bytes, 16-aligned: round key i at bytes 16i..16i+15, in FIPS 197 byte order (w[4i] first).
    // Read-only: the engine is keyed once, at construction.
    const uint8_t* RoundKeys() const { return roundKeys_.get(); }

  private:
    // Fills roundKeys_ with the FIPS 197 key expansion of the 32 key bytes.
    void ExpandKey(const uint8_t* key);

    AlignedBytes roundKeys_;
};
