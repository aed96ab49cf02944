// The ADX form of the row loop, for x86-64 processors with BMI2 and ADX. MULX leaves the flags
// alone, so each limb needs no register shuffling around the multiply, and two carry chains run
// side by side in one pass: ADCX (carry flag) folds the products' high limbs in, ADOX (overflow
// flag) adds the row. The instructions appear only in the inline assembly below (the assembler
// needs no target flag for them, and nothing else in this file is compiled for them); the loop is
// reached only through AdxRowForm, which asks the processor first.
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

// Eight limbs a turn; an odd count of four-limb steps enters at the second half. TEST clears the
// carry and overflow flags; the loop control (LEA, JRCXZ) leaves them alone. i counts bytes up to 0.
#define TARNWICK_ADX_LOOP(LIMB)                                                                     \
    "testq $1, %[steps]\n\t"                                                                        \
    "jz 4f\n\t"                                                                                     \
    "leaq -32(%[i]), %[i]\n\t"                                                                      \
    "jmp 5f\n\t"                                                                                    \
    ".p2align 4\n"                                                                                  \
    "4:\n\t"                                                                                        \
    LIMB(0, "%[lo0]", "%[high]", "%[h0]")                                                           \
    LIMB(8, "%[lo1]", "%[h0]", "%[high]")                                                           \
    LIMB(16, "%[lo0]", "%[high]", "%[h0]")                                                          \
    LIMB(24, "%[lo1]", "%[h0]", "%[high]")                                                          \
    "5:\n\t"                                                                                        \
    LIMB(32, "%[lo0]", "%[high]", "%[h0]")                                                          \
    LIMB(40, "%[lo1]", "%[h0]", "%[high]")                                                          \
    LIMB(48, "%[lo0]", "%[high]", "%[h0]")                                                          \
    LIMB(56, "%[lo1]", "%[h0]", "%[high]")                                                          \
    "leaq 64(%[i]), %[i]\n\t"                                                                       \
    "jrcxz 6f\n\t"                                                                                  \
    "jmp 4b\n"                                                                                      \
    "6:\n\t"

// r and a point past the rows' ends.
#define TARNWICK_ADX_OPERANDS                                                                       \
    [i] "+c"(index), [high] "+r"(high), [lo0] "=&r"(lo0), [lo1] "=&r"(lo1), [h0] "=&r"(h0)

#define TARNWICK_ADX_INPUTS                                                                         \
    [r] "r"(r + 4 * steps), [a] "r"(a + 4 * steps), [steps] "r"(steps), [zero] "r"(limb{0}), "d"(w)

// clang-format on

// r[0..4*steps) += a[0..4*steps) * w + high; returns the carry limb. steps >= 1.
limb AdxAddMulSteps(limb* r, const limb* a, uint64_t steps, limb w, limb high) {
    int64_t index = -32 * static_cast<int64_t>(steps);
    limb lo0, lo1, h0;
    // The carry of the row is below 2^64, so adding both flags to the last high limb cannot wrap.
    __asm__ volatile(TARNWICK_ADX_LOOP(TARNWICK_ADX_ADD_LIMB)
                     "adcxq %[zero], %[high]\n\t"
                     "adoxq %[zero], %[high]\n\t"
                     : TARNWICK_ADX_OPERANDS
                     : TARNWICK_ADX_INPUTS
                     : "cc", "memory");
    return high;
}

#undef TARNWICK_ADX_ADD_LIMB
#undef TARNWICK_ADX_LOOP
#undef TARNWICK_ADX_OPERANDS
#undef TARNWICK_ADX_INPUTS

// The first n mod 4 limbs go through the plain loop, the rest four at a time.
limb AdxAddMul(limb* r, const limb* a, uint64_t n, limb w) {
    const uint64_t head = n % 4;
    limb carry = 0;
    for (uint64_t i = 0; i < head; ++i) {
        carry = limbs_row::AddMulLimb(r[i], a[i], w, carry);
    }
    return n == head ? carry : AdxAddMulSteps(r + head, a + head, n / 4, w, carry);
}

constexpr RowForm kAdxForm{"adx", AdxAddMul};

// CPUID leaf 7: BMI2 brings MULX, ADX brings ADCX and ADOX.
bool ProcessorHasBmi2Adx() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("adx");
}

} // namespace

const RowForm* AdxRowForm() {
    static const bool available = ProcessorHasBmi2Adx();
    return available ? &kAdxForm : nullptr;
}

#else

const RowForm* AdxRowForm() {
    return nullptr;
}

#endif
