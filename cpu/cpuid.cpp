/*
 * Runs CPUID through the compiler's macro, storing EAX to EDX in order.
 */
#include "cpu/cpuid.h"

#include <cpuid.h>

void ExecuteCpuid(uint32_t leaf, uint32_t subLeaf, uint32_t registers[4]) {
    __cpuid_count(leaf, subLeaf, registers[0], registers[1], registers[2], registers[3]);
}
