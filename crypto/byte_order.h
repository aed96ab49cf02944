#pragma once
// Big-endian word access for the SHA-256 engines (FIPS 180-4 reads message words most significant
// byte first). memcpy keeps the loads legal at any alignment; compilers turn them into one load and
// one byte swap.
#include <cstdint>
#include <cstring>

inline uint32_t LoadBigEndian32(const uint8_t* p) {
    uint32_t word;
    std::memcpy(&word, p, sizeof word);
    return __builtin_bswap32(word);
}

inline void StoreBigEndian32(uint8_t* p, uint32_t value) {
    const uint32_t word = __builtin_bswap32(value);
    std::memcpy(p, &word, sizeof word);
}

inline void StoreBigEndian64(uint8_t* p, uint64_t value) {
    const uint64_t word = __builtin_bswap64(value);
    std::memcpy(p, &word, sizeof word);
}
