#include "crypto/gf_mul_table.h"

uint8_t GfMulTable[65536];

namespace {

// Shift-and-add multiplication (FIPS 197, 4.2.1): add x for every set bit of y, doubling x each step.
uint8_t GfMultiply(uint8_t a, uint8_t b) {
    uint8_t product = 0;
    uint8_t x = a;
    for (uint8_t y = b; y != 0; y >>= 1) {
        if (y & 1) {
            product ^= x;
        }
        x = static_cast<uint8_t>((x << 1) ^ ((x & 0x80) ? 0x1b : 0x00));
    }
    return product;
}

} // namespace

void FillGfMulTable() {
    for (uint32_t a = 0; a < 256; ++a) {
        for (uint32_t b = 0; b < 256; ++b) {
            GfMulTable[256 * a + b] = GfMultiply(static_cast<uint8_t>(a), static_cast<uint8_t>(b));
        }
    }
}
