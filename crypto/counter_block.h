#pragma once
// The keystream's counter block: the 64-bit block number least significant byte first in bytes 0..7,
// bytes 8..15 zero. There is no nonce and no carry into the upper half; files depend on this layout.
#include <cstdint>

inline void StoreCounterBlock(uint64_t counter, uint8_t* block) {
    for (int i = 0; i < 8; ++i) {
        block[i] = static_cast<uint8_t>(counter >> (8 * i));
        block[8 + i] = 0;
    }
}
