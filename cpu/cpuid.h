#pragma once
// The CPUID instruction, passed around as a function so the decoding can be checked against
// simulated answers. The one place in the project that executes it.
#include <cstdint>

// Writes EAX, EBX, ECX, EDX (in that order) of CPUID for the given leaf and sub-leaf.
using CpuidFunction = void (*)(uint32_t leaf, uint32_t subLeaf, uint32_t registers[4]);

// Executes the real CPUID instruction.
void ExecuteCpuid(uint32_t leaf, uint32_t subLeaf, uint32_t registers[4]);
