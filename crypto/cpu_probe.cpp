#include "crypto/cpu_probe.h"

#include <cpuid.h>

namespace {

enum Register { kEax = 0, kEbx = 1, kEcx = 2, kEdx = 3 };

constexpr uint32_t kVendorLeaf = 0; // EAX: highest standard leaf
constexpr uint32_t kFeatureLeaf = 1;
constexpr uint32_t kExtendedFeatureLeaf = 7;
constexpr uint32_t kAesBit = 1u << 25;   // leaf 1, ECX
constexpr uint32_t kPclmulBit = 1u << 1; // leaf 1, ECX
constexpr uint32_t kShaBit = 1u << 29;   // leaf 7 sub-leaf 0, EBX

} // namespace

void ExecuteCpuid(uint32_t leaf, uint32_t subLeaf, uint32_t registers[4]) {
    __cpuid_count(leaf, subLeaf, registers[kEax], registers[kEbx], registers[kEcx], registers[kEdx]);
}

CpuFeatures ProbeCpuFeatures(CpuidFunction cpuid) {
    CpuFeatures features;
    uint32_t registers[4] = {};
    cpuid(kVendorLeaf, 0, registers);
    const uint32_t highestLeaf = registers[kEax];
    if (highestLeaf >= kFeatureLeaf) {
        cpuid(kFeatureLeaf, 0, registers);
        features.hasAes = (registers[kEcx] & kAesBit) != 0;
        features.hasPclmul = (registers[kEcx] & kPclmulBit) != 0;
    }
    if (highestLeaf >= kExtendedFeatureLeaf) {
        cpuid(kExtendedFeatureLeaf, 0, registers);
        features.hasSha = (registers[kEbx] & kShaBit) != 0;
    }
    return features;
}
