#include "bignum/bignum.h"

#include <algorithm>

#include "bignum/limb_array.h"

CBigNum::CBigNum() : limbs(new limb[kBlockLimbs]), size(0), capacity(kBlockLimbs) {}

CBigNum::CBigNum(const CBigNum& x) : limbs(nullptr), size(x.size), capacity(RoundUpToBlocks(x.size)) {
    limbs = new limb[capacity];
    std::copy_n(x.limbs, x.size, limbs);
}

CBigNum::~CBigNum() {
    delete[] limbs;
}

void CBigNum::Reserve(int32_t n) {
    if (n <= capacity) {
        return;
    }
    const int32_t grown = RoundUpToBlocks(n);
    limb* const fresh = new limb[grown];
    std::copy_n(limbs, size, fresh);
    delete[] limbs;
    limbs = fresh;
    capacity = grown;
}

void CBigNum::Resize(int32_t n) {
    Reserve(n);
    size = n;
}

void CBigNum::SetWord(limb w) {
    size = 1;
    limbs[0] = w;
}

void CBigNum::Assign(const CBigNum& x) {
    if (&x == this) {
        return;
    }
    if (x.size > capacity) {
        size = 0; // nothing of the old value is worth copying into the new array
        Reserve(x.size);
    }
    size = x.size;
    std::copy_n(x.limbs, x.size, limbs);
}

void CBigNum::LoadBigEndian(const uint8_t* bytes) {
    size = 0;
    Reserve(kBlockLimbs);
    for (int32_t j = 0; j < kBlockLimbs; ++j) {
        const uint8_t* const word = bytes + kLoadBytes - 8 * (j + 1);
        limb value = 0;
        for (int32_t b = 0; b < 8; ++b) {
            value = (value << 8) | word[b];
        }
        limbs[j] = value;
    }
    size = kBlockLimbs;
}

void CBigNum::Trim() {
    while (size > 1 && limbs[size - 1] == 0) {
        --size;
    }
}

void CBigNum::Sub(const CBigNum& x) {
    if (size < x.size) {
        Reserve(x.size);
        std::fill(limbs + size, limbs + x.size, limb{0});
        size = x.size;
    }
    limb borrow = 0;
    int32_t i = 0;
    for (; i < x.size; ++i) {
        const limb a = limbs[i];
        const limb b = x.limbs[i];
        const limb diff = a - b;
        limbs[i] = diff - borrow;
        borrow = (a < b || diff < borrow) ? 1 : 0;
    }
    for (; borrow != 0 && i < size; ++i) {
        borrow = (limbs[i] == 0) ? 1 : 0;
        --limbs[i];
    }
    Trim();
}

namespace {

// Copies the trimmed product held in product[0..length) into n, growing n as needed.
void TakeProduct(CBigNum& n, const LimbArray& product, int32_t length) {
    while (length > 1 && product[length - 1] == 0) {
        --length;
    }
    n.size = 0; // the old value is dead: a growth need not copy it
    n.Reserve(length);
    std::copy_n(product.data(), length, n.limbs);
    n.size = length;
}

} // namespace

void CBigNum::Mul(const CBigNum& x) {
    const int32_t length = size + x.size;
    LimbArray product(length);
    LimbsMul(product.data(), limbs, static_cast<uint64_t>(size), x.limbs, static_cast<uint64_t>(x.size));
    TakeProduct(*this, product, length);
}

void CBigNum::Square() {
    const int32_t length = 2 * size;
    LimbArray product(length);
    LimbsSqr(product.data(), limbs, static_cast<uint64_t>(size));
    TakeProduct(*this, product, length);
}

void CBigNum::ShiftLeft(uint32_t k) {
    const int32_t ls = static_cast<int32_t>(k / 64);
    const uint32_t bs = k % 64;
    const int32_t n = size;
    if (bs == 0) {
        Resize(n + ls);
        std::copy_backward(limbs, limbs + n, limbs + n + ls);
    } else {
        Resize(n + ls + 1);
        limbs[n + ls] = limbs[n - 1] >> (64 - bs);
        for (int32_t i = n - 2; i >= 0; --i) {
            limbs[i + ls + 1] = (limbs[i + 1] << bs) | (limbs[i] >> (64 - bs));
        }
        limbs[ls] = limbs[0] << bs;
    }
    std::fill(limbs, limbs + ls, limb{0});
    Trim();
}

void CBigNum::ShiftRight(uint32_t k) {
    const uint32_t ls = k / 64;
    const uint32_t bs = k % 64;
    const uint32_t n = static_cast<uint32_t>(size);
    if (ls >= n) {
        SetWord(0);
        return;
    }
    const uint32_t m = n - ls;
    if (bs == 0) {
        std::copy(limbs + ls, limbs + n, limbs);
    } else {
        for (uint32_t i = 0; i + 1 < m; ++i) {
            limbs[i] = (limbs[i + ls] >> bs) | (limbs[i + ls + 1] << (64 - bs));
        }
        limbs[m - 1] = limbs[m - 1 + ls] >> bs;
    }
    size = static_cast<int32_t>(m);
    Trim();
}
