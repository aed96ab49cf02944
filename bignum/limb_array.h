/*
 * Storage is allocated uninitialised and then zeroed only as far as requested, ready for products
 * that add into their destination.
 */
#pragma once
// A zeroed scratch array of limbs for one operation, allocated in whole blocks like CBigNum.
#include <algorithm>
#include <cstdint>
#include <memory>

#include "bignum/bignum.h"

inline int32_t RoundUpToBlocks(int32_t n) {
    constexpr int32_t kBlock = CBigNum::kBlockLimbs;
    // 129 gives 256 / 128 * 128 = 256; zero still gets one block.
    return n <= kBlock ? kBlock : (n + kBlock - 1) / kBlock * kBlock;
}

class LimbArray {
  public:
    explicit LimbArray(int32_t zeroedLimbs)
        : storage_(
              std::make_unique_for_overwrite<limb[]>(static_cast<size_t>(RoundUpToBlocks(zeroedLimbs)))) {
        // Limbs past zeroedLimbs stay indeterminate: write them before reading.
        std::fill_n(storage_.get(), zeroedLimbs, limb{0});
    }
    limb* data() { return storage_.get(); }
    const limb* data() const { return storage_.get(); }
    limb operator[](int32_t i) const { return storage_[static_cast<size_t>(i)]; }

  private:
    std::unique_ptr<limb[]> storage_;
};
