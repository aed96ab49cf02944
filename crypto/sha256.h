#pragma once
// SHA-256 (FIPS 180-4). Callers see only this abstract engine; the factory picks the form:
//   SHA256H  processor SHA instructions (SHA-NI + SSSE3 shuffles)   constant time: yes
//   SHA256x  plain 32-bit integer code, whole-word loads             constant time: yes
// An engine serves one message: any number of Update calls, then one Final.
// Engines are destroyed through the shared handle the factory made, which knows the concrete class.
#include <cstdint>

class SHA256 {
  public:
    // Absorbs length (>= 0) bytes; any split of a message gives the same digest. No alignment needed.
    virtual void Update(const uint8_t* data, int32_t length) = 0;
    // Pads, compresses the last block(s) and writes the 32-byte digest, H0 first, big-endian words.
    virtual void Final(uint8_t* digest) = 0;

  protected:
    SHA256() = default;
    ~SHA256() = default;
};
