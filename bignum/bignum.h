#pragma once
// CBigNum: the unsigned multi-precision integer of the RSA public operation.
//
// The value is limbs[0..size), least significant limb first. Storage comes in whole blocks of
// 128 limbs (one 8192-bit residue); capacity is always a positive multiple of 128 and never
// shrinks. Limbs at and above size are unspecified and are never read.
//
// Results of Sub, Mul, Square, ShiftLeft, ShiftRight, Mod and DivMod are trimmed (no leading zero
// limb; zero is one limb holding 0), except that a dividend below the divisor is left as given.
// SetWord, Assign, LoadBigEndian and copying keep the length they are given; every operation
// accepts operands with leading zero limbs and treats them by value. Operands need size >= 1;
// divisors and moduli are non-zero; Sub needs this >= x. These limits are checked in the builds that
// check contracts (contract/expects.h) and nowhere else.
#include <cstdint>

#include "bignum/limbs.h"

class CBigNum {
  public:
    static constexpr int32_t kBlockLimbs = 128;
    static constexpr int32_t kLoadBytes = kBlockLimbs * 8;

    CBigNum();
    CBigNum(const CBigNum& x);
    CBigNum& operator=(const CBigNum&) = delete;
    virtual ~CBigNum();

    void SetWord(limb w);
    void Assign(const CBigNum& x);
    void LoadBigEndian(const uint8_t* bytes); // exactly kLoadBytes bytes, most significant first
    void Trim();
    void Sub(const CBigNum& x);
    void Mul(const CBigNum& x);
    void Square();
    void Mod(const CBigNum& m);
    void ShiftLeft(uint32_t k);
    void ShiftRight(uint32_t k);
    // this = base^exponent mod modulus; this is none of the three operands.
    void PowMod(const CBigNum& base, const CBigNum& exponent, const CBigNum& modulus);

    // The value's limbs, least significant first; Size() of them are the value. The array itself,
    // its size and its capacity change only through the members, which keep the block invariant.
    limb* Limbs() { return limbs_; }
    const limb* Limbs() const { return limbs_; }
    int32_t Size() const { return size_; }
    int32_t Capacity() const { return capacity_; }

    // Makes room for n (>= 0) limbs, keeping limbs[0..size); used by the division and the
    // exponentiation.
    void Reserve(int32_t n);
    // Sets size to n (>= 0) limbs, growing as needed; limbs from the old size up are left
    // unspecified. Resize(0) first drops the value, so that the growth need not copy it.
    void Resize(int32_t n);

  private:
    limb* limbs_;
    int32_t size_;
    int32_t capacity_;
};

// q = x / d and r = x mod d (Knuth, TAOCP 4.3.1, algorithm D). d != 0; q and r are distinct
// objects, distinct from x and d. A dividend below the divisor comes back in r untrimmed.
void DivMod(const CBigNum& x, const CBigNum& d, CBigNum& q, CBigNum& r);
