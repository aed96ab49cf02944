// The ADX form of the row loop, for x86-64 processors with BMI2 and ADX. MULX leaves the flags
// alone, so each limb needs no register shuffling around the multiply, and two carry chains run
// side by side in one pass: ADCX (carry flag) folds the products' high limbs in, ADOX (overflow
// flag) adds the row. The instructions appear only in the inline assembly below (the assembler
// needs no target flag for them, and nothing else in this file is compiled for them); the loop is
// reached only through AdxRowForm, which looks at the processor's features first.
#include "bignum/limbs_row.h"
#include "bignum/row_forms.h"

#ifdef TARNWICK_LIMBS_X64

namespace {

// clang-format off

// Limb OFF of r += a*w: the high limb of the product before enters through the carry chain, the row
// limb through the overflow chain; the new high limb goes to HI_OUT.
#define TARNWICK_ADX_ADD_LIMB(OFF, LO, HI_IN, HI_OUT)                                               \
    "mulxq " #OFF "(%[a], %[i]), " LO ", " HI_OUT "\n\t"                                            \
    "adcxq " HI_IN ", " LO "\n\t"                                                                   \
    "adoxq " #OFF "(%[r], %[i]), " LO "\n\t"                                                        \
    "movq " LO ", " #OFF "(%[r], %[i])\n\t"

// A limb before the four-limb steps: as above, with the new high limb moved back to where the
// next limb takes it from (MOV leaves the flags alone).
#define TARNWICK_ADX_HEAD_LIMB(OFF)                                                                 \
    TARNWICK_ADX_ADD_LIMB(OFF, "%[lo0]", "%[high]", "%[h0]")                                        \
    "movq %[h0], %[high]\n\t"

// Eight limbs a turn, after the HEAD limbs (n mod 4 of them); an odd count of four-limb steps
// enters at the second half. Once the incoming high limb is zeroed, TEST clears the carry and
// overflow flags and sets the zero flag from the steps' parity; the head and the loop control
// (LEA, JRCXZ) leave the zero flag alone, and each chain leaves the other's flag alone. i counts
// bytes up to 0.
#define TARNWICK_ADX_LOOP(HEAD, HEAD_BYTES)                                                         \
    "xorl %k[high], %k[high]\n\t"                                                                   \
    "testq $1, %[steps]\n\t"                                                                        \
    HEAD                                                                                            \
    "leaq " #HEAD_BYTES "(%[i]), %[i]\n\t"                                                          \
    "jz 4f\n\t"                                                                                     \
    "leaq -32(%[i]), %[i]\n\t"                                                                      \
    "jmp 5f\n\t"                                                                                    \
    ".p2align 4\n"                                                                                  \
    "4:\n\t"                                                                                        \
    TARNWICK_ADX_ADD_LIMB(0, "%[lo0]", "%[high]", "%[h0]")                                          \
    TARNWICK_ADX_ADD_LIMB(8, "%[lo1]", "%[h0]", "%[high]")                                          \
    TARNWICK_ADX_ADD_LIMB(16, "%[lo0]", "%[high]", "%[h0]")                                         \
    TARNWICK_ADX_ADD_LIMB(24, "%[lo1]", "%[h0]", "%[high]")                                         \
    "5:\n\t"                                                                                        \
    TARNWICK_ADX_ADD_LIMB(32, "%[lo0]", "%[high]", "%[h0]")                                         \
    TARNWICK_ADX_ADD_LIMB(40, "%[lo1]", "%[h0]", "%[high]")                                         \
    TARNWICK_ADX_ADD_LIMB(48, "%[lo0]", "%[high]", "%[h0]")                                         \
    TARNWICK_ADX_ADD_LIMB(56, "%[lo1]", "%[h0]", "%[high]")                                         \
    "leaq 64(%[i]), %[i]\n\t"                                                                       \
    "jrcxz 6f\n\t"                                                                                  \
    "jmp 4b\n"                                                                                      \
    "6:\n\t"                                                                                        \
    "adcxq %[zero], %[high]\n\t"                                                                    \
    "adoxq %[zero], %[high]\n\t"

// r and a point past the rows' ends; i starts at the row's first limb.
#define TARNWICK_ADX_ROW(HEAD, HEAD_BYTES)                                                          \
    __asm__ volatile(TARNWICK_ADX_LOOP(HEAD, HEAD_BYTES)                                            \
                     : [i] "+c"(index), [high] "=&r"(high), [lo0] "=&r"(lo0), [lo1] "=&r"(lo1),     \
                       [h0] "=&r"(h0)                                                               \
                     : [r] "r"(r + n), [a] "r"(a + n), [steps] "r"(n / 4), [zero] "r"(limb{0}),     \
                       "d"(w)                                                                       \
                     : "cc", "memory")

// clang-format on

// r[0..n) += a[0..n) * w; returns the carry limb. n >= 4.
template <int kHead> limb AdxAddMulRow(limb* r, const limb* a, uint64_t n, limb w) {
    int64_t index = -8 * static_cast<int64_t>(n);
    limb high, lo0, lo1, h0;
    // The carry of the row is below 2^64, so adding both flags to the last high limb cannot wrap.
    if constexpr (kHead == 0) {
        TARNWICK_ADX_ROW("", 0);
    } else if constexpr (kHead == 1) {
        TARNWICK_ADX_ROW(TARNWICK_ADX_HEAD_LIMB(0), 8);
    } else if constexpr (kHead == 2) {
        TARNWICK_ADX_ROW(TARNWICK_ADX_HEAD_LIMB(0) TARNWICK_ADX_HEAD_LIMB(8), 16);
    } else {
        TARNWICK_ADX_ROW(TARNWICK_ADX_HEAD_LIMB(0) TARNWICK_ADX_HEAD_LIMB(8) TARNWICK_ADX_HEAD_LIMB(16), 24);
    }
    return high;
}

#undef TARNWICK_ADX_ADD_LIMB
#undef TARNWICK_ADX_HEAD_LIMB
#undef TARNWICK_ADX_LOOP
#undef TARNWICK_ADX_ROW

// Rows of four limbs or more run wholly in the loop above; shorter ones limb by limb.
limb AdxAddMul(limb* r, const limb* a, uint64_t n, limb w) {
    switch (n < 4 ? 4 : n % 4) {
    case 0:
        return AdxAddMulRow<0>(r, a, n, w);
    case 1:
        return AdxAddMulRow<1>(r, a, n, w);
    case 2:
        return AdxAddMulRow<2>(r, a, n, w);
    case 3:
        return AdxAddMulRow<3>(r, a, n, w);
    default:
        break;
    }
    limb carry = 0;
    for (uint64_t i = 0; i < n; ++i) {
        carry = limbs_row::AddMulLimb(r[i], a[i], w, carry);
    }
    return carry;
}

constexpr RowForm kAdxForm{"adx", AdxAddMul};

} // namespace

// BMI2 brings MULX, ADX brings ADCX and ADOX.
const RowForm* AdxRowForm(const ProcessorFeatures& processor) {
    return processor.bmi2 && processor.adx ? &kAdxForm : nullptr;
}

#else

const RowForm* AdxRowForm(const ProcessorFeatures&) {
    return nullptr;
}

#endif
