#pragma once
// x86-64 base form of the row loops: four limbs per step, base instruction set only (MUL, ADC,
// SBB; no MULX/ADX, which some target processors lack: row_form_adx.cpp has those). Each step
// forms the four 128-bit products, folds their high halves into the next low halves with one carry chain
// (whose carry-out becomes the next step's incoming high limb), then adds or subtracts the four limbs into
// the row with a second chain, whose carry is parked as 0 / all-ones in a register between steps so that the
// two chains of neighbouring steps can overlap.
#include <cstdint>

#include "bignum/limbs.h"

// clang-format off

// The step head: products of four limbs with w, high halves folded in; leaves l0, l1, l2, rax as
// the four limbs to add and rdx as the next incoming high limb. LOADk puts limb k in rax.
#define TARNWICK_ROW_PRODUCTS(LOAD0, LOAD1, LOAD2, LOAD3)                                           \
    LOAD0 "mulq %[w]\n\t"                                                                           \
    "movq %%rax, %[l0]\n\t"                                                                         \
    "movq %%rdx, %[h0]\n\t"                                                                         \
    LOAD1 "mulq %[w]\n\t"                                                                           \
    "movq %%rax, %[l1]\n\t"                                                                         \
    "movq %%rdx, %[h1]\n\t"                                                                         \
    LOAD2 "mulq %[w]\n\t"                                                                           \
    "movq %%rax, %[l2]\n\t"                                                                         \
    "movq %%rdx, %[h2]\n\t"                                                                         \
    LOAD3 "mulq %[w]\n\t"                                                                           \
    "addq %[h], %[l0]\n\t"                                                                          \
    "adcq %[h0], %[l1]\n\t"                                                                         \
    "adcq %[h1], %[l2]\n\t"                                                                         \
    "adcq %[h2], %%rax\n\t"                                                                         \
    "adcq $0, %%rdx\n\t"                                                                            \
    "movq %%rdx, %[h]\n\t"

#define TARNWICK_PLAIN_LOAD(OFFSET) "movq " #OFFSET "(%[a], %[i]), %%rax\n\t"

// Limb k of 2a: (a[k] << 1) | (a[k-1] >> 63), using TMP, a register free until the product.
#define TARNWICK_DOUBLED_LOAD(OFFSET, PREV, TMP)                                                    \
    "movq " #OFFSET "(%[a], %[i]), %%rax\n\t"                                                       \
    "movq " #PREV "(%[a], %[i]), " TMP "\n\t"                                                       \
    "shrq $63, " TMP "\n\t"                                                                         \
    "leaq (" TMP ", %%rax, 2), %%rax\n\t"

// The step tail: the row's own chain, its carry restored from and parked back into c.
#define TARNWICK_ROW_ACCUMULATE                                                                     \
    "addq %[c], %[c]\n\t"                                                                           \
    "adcq %[l0], 0(%[r], %[i])\n\t"                                                                 \
    "adcq %[l1], 8(%[r], %[i])\n\t"                                                                 \
    "adcq %[l2], 16(%[r], %[i])\n\t"                                                                \
    "adcq %%rax, 24(%[r], %[i])\n\t"                                                                \
    "sbbq %[c], %[c]\n\t"                                                                           \
    "addq $32, %[i]\n\t"                                                                            \
    "jnz 1b\n\t"

// r and a point past the rows' ends; i counts bytes up from -32*steps to 0.
#define TARNWICK_ROW_OPERANDS                                                                       \
    : [i] "+r"(index), [h] "+r"(high), [c] "+r"(parked), [l0] "=&r"(l0), [l1] "=&r"(l1),            \
      [l2] "=&r"(l2), [h0] "=&r"(h0), [h1] "=&r"(h1), [h2] "=&r"(h2)                                \
    : [r] "r"(r + 4 * steps), [a] "r"(a + 4 * steps), [w] "rm"(w)                                   \
    : "rax", "rdx", "cc", "memory"

// clang-format on

// r[0..4*steps) += a[0..4*steps) * w + high; returns the carry limb. steps >= 1.
inline limb AddMulSteps(limb* r, const limb* a, uint64_t steps, limb w, limb high) {
    limb parked = 0;
    int64_t index = -32 * static_cast<int64_t>(steps); // bytes, counting up to the rows' ends
    limb l0, l1, l2, h0, h1, h2;
    __asm__ volatile("1:\n\t" TARNWICK_ROW_PRODUCTS(TARNWICK_PLAIN_LOAD(0), TARNWICK_PLAIN_LOAD(8),
                                                    TARNWICK_PLAIN_LOAD(16), TARNWICK_PLAIN_LOAD(24))
                         TARNWICK_ROW_ACCUMULATE TARNWICK_ROW_OPERANDS);
    return high - parked; // cannot wrap: the true carry of the row is at most 2^64 - 1
}

// As AddMulSteps with the limbs of 2a; a[-1] must be readable (its top bit enters limb 0).
inline limb AddMulDoubledSteps(limb* r, const limb* a, uint64_t steps, limb w, limb high) {
    limb parked = 0;
    int64_t index = -32 * static_cast<int64_t>(steps); // bytes, counting up to the rows' ends
    limb l0, l1, l2, h0, h1, h2;
    __asm__ volatile("1:\n\t" TARNWICK_ROW_PRODUCTS(
        TARNWICK_DOUBLED_LOAD(0, -8, "%[h0]"), TARNWICK_DOUBLED_LOAD(8, 0, "%[h1]"),
        TARNWICK_DOUBLED_LOAD(16, 8, "%[h2]"), TARNWICK_DOUBLED_LOAD(24, 16, "%%rdx"))
                         TARNWICK_ROW_ACCUMULATE TARNWICK_ROW_OPERANDS);
    return high - parked;
}

#undef TARNWICK_ROW_PRODUCTS
#undef TARNWICK_PLAIN_LOAD
#undef TARNWICK_DOUBLED_LOAD
#undef TARNWICK_ROW_ACCUMULATE
#undef TARNWICK_ROW_OPERANDS
