#pragma once
// Constants shared by both SHA-256 forms (FIPS 180-4, 4.2.2 and 5.3.3).
#include <cstdint>

// Round constants K0..K63. Aligned so the instruction form can add four at a time from memory.
alignas(16) extern const uint32_t kSha256RoundConstants[64];

// Initial hash value H0..H7.
extern const uint32_t kSha256InitialHash[8];
