#pragma once
// AES-256 forward cipher (FIPS 197: 32-byte key, 14 rounds). Callers see only this abstract engine;
// the factory picks the form:
//   AES256_NI    processor AES instructions                        constant time: yes
//   AES_SCALAR3  plain byte code, S-box and GfMulTable lookups      constant time: no (table lookups)
// An engine is keyed at construction and never changes afterwards.
#include <cstddef>
#include <cstdint>

class AES256 {
  public:
    // Encrypts one 16-byte block in FIPS 197 byte order. in and out need no alignment and may be equal.
    virtual void EncryptBlock(const uint8_t* in, uint8_t* out) const = 0;

    // XORs keystream blocks counter, counter + 1, ... onto `blocks` whole 16-byte blocks of data, in
    // place; keystream block n is EncryptBlock of the counter block of n (crypto/counter_block.h), the
    // counter wrapping modulo 2^64. Exists so a form can keep several blocks in flight; the default
    // encrypts one block at a time.
    virtual void XorCounterKeystream(uint64_t counter, uint8_t* data, size_t blocks) const;

  protected:
    AES256() = default;
    ~AES256() = default;
};
