#pragma once
// Constant tables of FIPS 197 used by the plain AES-256 form.
#include <cstdint>

extern const uint8_t kAesSbox[256];            // 5.1.1, Figure 7
extern const uint8_t kAesRoundConstants[8];    // 5.2: byte 0 of Rcon[i]; i = 1..7 used by AES-256
extern const uint8_t kAesMixColumnsMatrix[16]; // 5.1.3, row by row
