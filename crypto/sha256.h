#pragma once
// SHA-256 (FIPS 180-4). Callers see only this abstract engine; the factory picks the form:
//   SHA256H  processor SHA instructions (SHA-NI + SSSE3 shuffles)   constant time: yes
//   SHA256x  plain 32-bit integer code, whole-word loads             constant time: yes
// An engine serves one message: any number of Update calls, then one Final; Resume starts another.
// Engines are destroyed through the shared handle the factory made, which knows the concrete class.
#include <cstdint>

// The state between whole blocks: the chaining value H0..H7 (FIPS 180-4, 6.2) and the bytes absorbed.
// The same in every form. HMAC keeps one after each of its two key blocks (RFC 2104, section 4), so
// the messages it signs under one key skip compressing those blocks again.
struct SHA256Midstate {
    uint32_t h[8];
    uint64_t total; // a multiple of 64
};

class SHA256 {
  public:
    // Absorbs length (>= 0) bytes; any split of a message gives the same digest. No alignment needed.
    virtual void Update(const uint8_t* data, int32_t length) = 0;
    // Pads, compresses the last block(s) and writes the 32-byte digest, H0 first, big-endian words.
    virtual void Final(uint8_t* digest) = 0;

    // The state after a multiple of 64 bytes, with nothing waiting for a block (asserted).
    virtual SHA256Midstate Midstate() const = 0;
    // Continues from midstate, also after Final: what was absorbed before is dropped.
    virtual void Resume(const SHA256Midstate& midstate) = 0;

  protected:
    SHA256() = default;
    ~SHA256() = default;
};
