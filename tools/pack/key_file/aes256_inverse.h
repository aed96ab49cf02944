#pragma once
// The AES-256 inverse cipher (FIPS 197, 5.3), which the launcher never needs (it runs AES-256 forward,
// in counter mode) and the packager needs to open a key file encrypted in CBC mode.
//   plain byte code: an inverse S-box table (derived from crypto's S-box), InvMixColumns by shifts
//   constant time: no (table lookups and branches on secret bytes). The packager decrypts only its
//   publisher's own key file, once, on the publisher's machine.
// The key schedule is the project's forward one (AES_SCALAR3); rounds are applied in reverse order.
#include <cstdint>

class Aes256Inverse {
  public:
    explicit Aes256Inverse(const uint8_t* key); // 32 bytes, any alignment
    ~Aes256Inverse();                           // zeroes the round keys
    Aes256Inverse(const Aes256Inverse&) = delete;
    Aes256Inverse& operator=(const Aes256Inverse&) = delete;

    // Decrypts one 16-byte block in FIPS 197 byte order. in and out need no alignment and may be equal.
    void DecryptBlock(const uint8_t* in, uint8_t* out) const;

  private:
    uint8_t roundKeys[240]; // round key r at bytes 16r..16r+15, FIPS 197 byte order
};
