#pragma once
// Helpers shared by the big-number tests: building numbers from limb lists and reading them back.
#include <cstdint>
#include <random>
#include <vector>

#include "bignum/bignum.h"

using Limbs = std::vector<limb>;

constexpr limb kAllOnes = ~limb{0};
constexpr limb kTopBit = limb{1} << 63;

// A number holding exactly these limbs (leading zero limbs kept).
inline void SetLimbs(CBigNum& n, const Limbs& limbs) {
    n.Resize(0);
    n.Resize(static_cast<int32_t>(limbs.size()));
    for (size_t i = 0; i < limbs.size(); ++i) {
        n.Limbs()[i] = limbs[i];
    }
}

inline CBigNum Make(const Limbs& limbs) {
    CBigNum n;
    SetLimbs(n, limbs);
    return n;
}

inline Limbs GetLimbs(const CBigNum& n) {
    return Limbs(n.Limbs(), n.Limbs() + n.Size());
}

// Random limbs shaped to stress carries and estimates: runs of all-ones and zeros, powers of two,
// plain random words, and optionally leading zero limbs kept in the length.
class NumberSource {
  public:
    explicit NumberSource(uint64_t seed) : rng_(seed) {}

    uint64_t Below(uint64_t n) { return std::uniform_int_distribution<uint64_t>(0, n - 1)(rng_); }

    limb Word() {
        switch (Below(8)) {
        case 0:
            return 0;
        case 1:
            return kAllOnes;
        case 2:
            return limb{1} << Below(64);
        case 3:
            return 1;
        default:
            return rng_();
        }
    }

    // length limbs; the top one non-zero unless the number is padded with leading zero limbs.
    Limbs Number(size_t length, size_t leadingZeros = 0) {
        Limbs limbs(length + leadingZeros, 0);
        const uint64_t shape = Below(6);
        for (size_t i = 0; i < length; ++i) {
            limbs[i] = shape == 0 ? kAllOnes : shape == 1 ? 0 : Word();
        }
        while (limbs[length - 1] == 0) {
            limbs[length - 1] = Word();
        }
        if (length == 1 && Below(10) == 0) {
            limbs[0] = Below(2); // zero and one as whole values
        }
        return limbs;
    }

    Limbs NonZero(size_t length, size_t leadingZeros = 0) {
        Limbs limbs = Number(length, leadingZeros);
        if (length == 1 && limbs[0] == 0) {
            limbs[0] = 1;
        }
        return limbs;
    }

    size_t Length(size_t most) { return 1 + static_cast<size_t>(Below(most)); }
    size_t LeadingZeros() { return Below(3) == 0 ? static_cast<size_t>(Below(4)) : 0; }

  private:
    std::mt19937_64 rng_;
};
