#pragma once
// The one place that asks the processor which instruction sets it has. The CPUID instruction is
// passed in as a function so the decisions can be checked against simulated processors.
#include <cstdint>

// Writes EAX, EBX, ECX, EDX (in that order) of CPUID for the given leaf and sub-leaf.
using CpuidFunction = void (*)(uint32_t leaf, uint32_t subLeaf, uint32_t registers[4]);

// Executes the real CPUID instruction.
void ExecuteCpuid(uint32_t leaf, uint32_t subLeaf, uint32_t registers[4]);

struct CpuFeatures {
    bool hasAes = false;    // CPUID.01H:ECX bit 25
    bool hasSha = false;    // CPUID.(EAX=07H,ECX=0):EBX bit 29
    bool hasPclmul = false; // CPUID.01H:ECX bit 1 (carry-less multiplication, for CRC-32)
};

// Reads only the bits above; a leaf beyond the highest one reported leaves its flag false.
CpuFeatures ProbeCpuFeatures(CpuidFunction cpuid);
