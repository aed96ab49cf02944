#pragma once
// A processor that answers CPUID from a small description, for exercising every engine form and
// every probe decision on one machine. Leaves above the highest one, and sub-leaves other than 0,
// answer with every bit set, so a probe that reads them shows up as a wrong flag.
#include <cstdint>

struct SimulatedCpu {
    uint32_t highestLeaf;
    uint32_t leaf1Ecx;
    uint32_t leaf7Ebx;
};

// The description that SimulatedCpuid answers from; tests set it before probing.
inline SimulatedCpu gSimulatedCpu{};

inline void SimulatedCpuid(uint32_t leaf, uint32_t subLeaf, uint32_t registers[4]) {
    const bool reported = leaf <= gSimulatedCpu.highestLeaf && subLeaf == 0;
    for (int i = 0; i < 4; ++i) {
        registers[i] = reported ? 0 : 0xffffffffu;
    }
    if (!reported) {
        return;
    }
    if (leaf == 0) {
        registers[0] = gSimulatedCpu.highestLeaf;
    } else if (leaf == 1) {
        registers[2] = gSimulatedCpu.leaf1Ecx;
    } else if (leaf == 7) {
        registers[1] = gSimulatedCpu.leaf7Ebx;
    }
}

inline constexpr uint32_t kCpuAesBit = 1u << 25;
inline constexpr uint32_t kCpuShaBit = 1u << 29;
