// Right-to-left binary exponentiation, every product and square reduced by long division.
#include "bignum/powmod.h"

#include <algorithm>
#include <bit>

#include "contract/expects.h"

namespace {

// Shifts every limb of e right by one bit, each taking the low bit of the limb above.
void HalveExponent(CBigNum& e) {
    limb* const limbs = e.Limbs();
    const int32_t size = e.Size();
    for (int32_t i = 0; i + 1 < size; ++i) {
        limbs[i] = (limbs[i] >> 1) | (limbs[i + 1] << 63);
    }
    limbs[size - 1] >>= 1;
    if (limbs[size - 1] == 0) {
        e.Trim();
    }
}

} // namespace

void CBigNum::PowMod(const CBigNum& base, const CBigNum& exponent, const CBigNum& modulus) {
    TARNWICK_EXPECTS(this != &base && this != &exponent && this != &modulus);
    TARNWICK_EXPECTS(base.size_ >= 1 && exponent.size_ >= 1 && modulus.size_ >= 1);
    TARNWICK_EXPECTS(
        std::any_of(modulus.limbs_, modulus.limbs_ + modulus.size_, [](limb w) { return w != 0; }));
    SetWord(1);
    CBigNum b(base);
    CBigNum e(exponent);

    int32_t top = e.size_ - 1;
    while (top >= 0 && e.limbs_[top] == 0) {
        --top;
    }
    if (top < 0) {
        return;
    }
    const int64_t bitLength = 64 * static_cast<int64_t>(top) + std::bit_width(e.limbs_[top]);
    // Knuth, TAOCP 4.6.3, algorithm A: A3 multiplies by the odd bit, A4 stops after the top bit, before
    // A5 squares b once more for a bit that does not exist.
    for (int64_t i = 0;; ++i) {
        if ((e.limbs_[0] & 1) != 0) {
            Mul(b);
            Mod(modulus);
        }
        if (i + 1 == bitLength) {
            break;
        }
        b.Square();
        b.Mod(modulus);
        HalveExponent(e);
    }
}

bool RsaPublic(std::vector<uint8_t>& out, const uint8_t* block, const CBigNum& exponent,
               const CBigNum& modulus) {
    CBigNum x;
    x.LoadBigEndian(block);
    CBigNum y;
    y.PowMod(x, exponent, modulus);
    y.Trim();

    out.resize(CBigNum::kLoadBytes);
    std::fill(out.begin(), out.end(), uint8_t{0});
    // The result is below the modulus, so at most 128 limbs; out[1023 - i] is byte i of its image.
    const int32_t bytes = std::min(8 * y.Size(), CBigNum::kLoadBytes);
    for (int32_t i = 0; i < bytes; ++i) {
        out[static_cast<size_t>(CBigNum::kLoadBytes - 1 - i)] =
            static_cast<uint8_t>(y.Limbs()[i / 8] >> (8 * (i % 8)));
    }
    return true;
}
