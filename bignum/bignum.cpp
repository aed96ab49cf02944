/*
 * Holds an unsigned integer as 64-bit limbs, least significant first, and does arithmetic on it in
 * place. The object owns an array of capacity_ limbs, of which the low size_ are in use; Reserve
 * replaces the array when it is too small. Products are built in a separate array and then copied
 * back. Results of the arithmetic lose their leading zero limbs but keep at least one, so zero is
 * a single zero limb. A new object has no limbs in use and needs a value before any arithmetic.
 */
#include "bignum/bignum.h"

#include <algorithm>

#include "bignum/limb_array.h"
#include "contract/expects.h"

CBigNum::CBigNum() : limbs_(new limb[kBlockLimbs]), size_(0), capacity_(kBlockLimbs) {}

CBigNum::CBigNum(const CBigNum& x) : limbs_(nullptr), size_(x.size_), capacity_(RoundUpToBlocks(x.size_)) {
    limbs_ = new limb[capacity_];
    std::copy_n(x.limbs_, x.size_, limbs_);
}

CBigNum::~CBigNum() {
    delete[] limbs_;
}

// Growth keeps just the low size_ limbs and makes earlier pointers into the array stale.
void CBigNum::Reserve(int32_t n) {
    TARNWICK_EXPECTS(n >= 0);
    if (n <= capacity_) {
        return;
    }
    const int32_t grown = RoundUpToBlocks(n);
    limb* const fresh = new limb[grown];
    std::copy_n(limbs_, size_, fresh);
    delete[] limbs_;
    limbs_ = fresh;
    capacity_ = grown;
}

// Limbs added here are not cleared; the caller must write them before they are read.
void CBigNum::Resize(int32_t n) {
    TARNWICK_EXPECTS(n >= 0);
    Reserve(n);
    size_ = n;
}

void CBigNum::SetWord(limb w) {
    size_ = 1;
    limbs_[0] = w;
}

void CBigNum::Assign(const CBigNum& x) {
    if (&x == this) {
        return;
    }
    if (x.size_ > capacity_) {
        size_ = 0; // nothing of the old value is worth copying into the new array
        Reserve(x.size_);
    }
    size_ = x.size_;
    std::copy_n(x.limbs_, x.size_, limbs_);
}

void CBigNum::LoadBigEndian(const uint8_t* bytes) {
    TARNWICK_EXPECTS(bytes != nullptr);
    size_ = 0;
    Reserve(kBlockLimbs);
    for (int32_t j = 0; j < kBlockLimbs; ++j) {
        // Limb 0 comes from the last eight of the kLoadBytes input bytes, limb 1 from the eight
        // before them. Leading zero limbs are kept, so the size does not depend on the value.
        const uint8_t* const word = bytes + kLoadBytes - 8 * (j + 1);
        limb value = 0;
        for (int32_t b = 0; b < 8; ++b) {
            value = (value << 8) | word[b];
        }
        limbs_[j] = value;
    }
    size_ = kBlockLimbs;
}

void CBigNum::Trim() {
    while (size_ > 1 && limbs_[size_ - 1] == 0) {
        --size_;
    }
}

void CBigNum::Sub(const CBigNum& x) {
    TARNWICK_EXPECTS(size_ >= 1 && x.size_ >= 1);
    // A shorter number can still be the larger one when x has leading zero limbs, so it is padded
    // to x's length first.
    if (size_ < x.size_) {
        Reserve(x.size_);
        std::fill(limbs_ + size_, limbs_ + x.size_, limb{0});
        size_ = x.size_;
    }
    limb borrow = 0;
    int32_t i = 0;
    for (; i < x.size_; ++i) {
        const limb a = limbs_[i];
        const limb b = x.limbs_[i];
        const limb diff = a - b;
        limbs_[i] = diff - borrow;
        // Either step can borrow, but not both. With a = b = 5 and a borrow coming in, diff is 0,
        // the limb wraps to all ones and the second test passes the borrow on.
        borrow = (a < b || diff < borrow) ? 1 : 0;
    }
    for (; borrow != 0 && i < size_; ++i) {
        borrow = (limbs_[i] == 0) ? 1 : 0;
        --limbs_[i];
    }
    TARNWICK_EXPECTS(borrow == 0); // a borrow out of the top limb: x was above this
    Trim();
}

namespace {

// Copies the trimmed product held in product[0..length) into n, growing n as needed.
void TakeProduct(CBigNum& n, const LimbArray& product, int32_t length) {
    while (length > 1 && product[length - 1] == 0) {
        --length;
    }
    n.Resize(0); // the old value is dead: a growth need not copy it
    n.Resize(length);
    std::copy_n(product.data(), length, n.Limbs());
}

} // namespace

void CBigNum::Mul(const CBigNum& x) {
    TARNWICK_EXPECTS(size_ >= 1 && x.size_ >= 1);
    // Factors of 2 and 3 limbs give at most 5.
    const int32_t length = size_ + x.size_;
    LimbArray product(length);
    LimbsMul(product.data(), limbs_, static_cast<uint64_t>(size_), x.limbs_, static_cast<uint64_t>(x.size_));
    TakeProduct(*this, product, length);
}

void CBigNum::Square() {
    TARNWICK_EXPECTS(size_ >= 1);
    const int32_t length = 2 * size_;
    LimbArray product(length);
    LimbsSqr(product.data(), limbs_, static_cast<uint64_t>(size_));
    TakeProduct(*this, product, length);
}

void CBigNum::ShiftLeft(uint32_t k) {
    TARNWICK_EXPECTS(size_ >= 1);
    const int32_t ls = static_cast<int32_t>(k / 64);
    const uint32_t bs = k % 64;
    const int32_t n = size_;
    // Whole-limb shifts go apart because the other branch would shift by 64 - 0 = 64 bits, which
    // C++ leaves undefined.
    if (bs == 0) {
        Resize(n + ls);
        std::copy_backward(limbs_, limbs_ + n, limbs_ + n + ls);
    } else {
        Resize(n + ls + 1);
        limbs_[n + ls] = limbs_[n - 1] >> (64 - bs);
        // Works from the top down, since each write lands above the limbs still to be read. For
        // one limb 0xF000000000000001 and k = 68, ls is 1 and bs is 4: limb 2 gets 0xF, limb 1
        // gets 0x10 and limb 0 is cleared.
        for (int32_t i = n - 2; i >= 0; --i) {
            limbs_[i + ls + 1] = (limbs_[i + 1] << bs) | (limbs_[i] >> (64 - bs));
        }
        limbs_[ls] = limbs_[0] << bs;
    }
    std::fill(limbs_, limbs_ + ls, limb{0});
    Trim();
}

void CBigNum::ShiftRight(uint32_t k) {
    TARNWICK_EXPECTS(size_ >= 1);
    const uint32_t ls = k / 64;
    const uint32_t bs = k % 64;
    const uint32_t n = static_cast<uint32_t>(size_);
    if (ls >= n) {
        SetWord(0);
        return;
    }
    const uint32_t m = n - ls;
    if (bs == 0) {
        std::copy(limbs_ + ls, limbs_ + n, limbs_);
    } else {
        // Works upwards, as each limb is read from its own place or above; the top one has no
        // neighbour to take bits from and follows separately.
        for (uint32_t i = 0; i + 1 < m; ++i) {
            limbs_[i] = (limbs_[i + ls] >> bs) | (limbs_[i + ls + 1] << (64 - bs));
        }
        limbs_[m - 1] = limbs_[m - 1 + ls] >> bs;
    }
    size_ = static_cast<int32_t>(m);
    Trim();
}
