/*
 * Keeps one limb array per use and thread; a request that fits gets the same memory back, old
 * contents included.
 */
#include "bignum/scratch.h"

#include <memory>

#include "bignum/bignum.h"

int32_t RoundUpToBlocks(int32_t n) {
    constexpr int32_t kBlock = CBigNum::kBlockLimbs;
    // Zero or negative n still gives one whole block; n = kBlock + 1 gives two.
    return n <= kBlock ? kBlock : (n + kBlock - 1) / kBlock * kBlock;
}

namespace {

struct ScratchArray {
    std::unique_ptr<limb[]> limbs;
    int32_t capacity = 0;
};

thread_local ScratchArray t_scratch[static_cast<int>(ScratchUse::kCount)];

} // namespace

limb* Scratch(ScratchUse use, int32_t n) {
    ScratchArray& array = t_scratch[static_cast<int>(use)];
    if (n > array.capacity) {
        array.capacity = RoundUpToBlocks(n);
        array.limbs = std::make_unique_for_overwrite<limb[]>(static_cast<size_t>(array.capacity));
    }
    return array.limbs.get();
}
