#pragma once
// AES-256 in plain byte-oriented code for processors without the AES instructions. Column mixing is
// four GfMulTable lookups per output byte, so the table must be filled before an engine is used (the
// engine factory does so whenever it hands out this form). Lookups depend on secret data: not
// constant time.
#include <cstdint>

#include "crypto/aes256.h"

class AES_SCALAR3 final : public AES256 {
  public:
    explicit AES_SCALAR3(const uint8_t* key); // key: 32 bytes, any alignment

    void EncryptBlock(const uint8_t* in, uint8_t* out) const override;

    // Key schedule w[0..59] (FIPS 197, 5.2), each word's four bytes in memory order, so these 240
    // bytes equal AES256_NI's round keys byte for byte.
    uint32_t roundKeys[60];
};
