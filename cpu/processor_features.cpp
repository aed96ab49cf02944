/*
 * Turns CPUID answers into feature flags by walking a table of leaf, register and bit, so another
 * flag from a leaf already queried needs only a member and a table row. ThisProcessor keeps one
 * decoded result for the process.
 */
#include "cpu/processor_features.h"

#include <initializer_list>

namespace {

// The values index the registers array in the order a CpuidFunction writes it.
enum Register { kEax = 0, kEbx = 1, kEcx = 2, kEdx = 3 };

constexpr uint32_t kVendorLeaf = 0; // EAX: highest standard leaf
constexpr uint32_t kFeatureLeaf = 1;
constexpr uint32_t kExtendedFeatureLeaf = 7; // sub-leaf 0

// Where each feature is reported (Intel SDM, volume 2A, CPUID).
struct FeatureBit {
    uint32_t leaf;
    Register reg;
    uint32_t bit;
    bool ProcessorFeatures::*feature;
};

constexpr FeatureBit kFeatureBits[] = {
    {kFeatureLeaf, kEcx, 1, &ProcessorFeatures::pclmul},
    {kFeatureLeaf, kEcx, 9, &ProcessorFeatures::ssse3},
    {kFeatureLeaf, kEcx, 19, &ProcessorFeatures::sse41},
    {kFeatureLeaf, kEcx, 25, &ProcessorFeatures::aes},
    {kExtendedFeatureLeaf, kEbx, 8, &ProcessorFeatures::bmi2},
    {kExtendedFeatureLeaf, kEbx, 19, &ProcessorFeatures::adx},
    {kExtendedFeatureLeaf, kEbx, 29, &ProcessorFeatures::sha},
};

} // namespace

ProcessorFeatures ReadProcessorFeatures(CpuidFunction cpuid) {
    uint32_t registers[4] = {};
    cpuid(kVendorLeaf, 0, registers);
    const uint32_t highestLeaf = registers[kEax];

    ProcessorFeatures features;
    for (const uint32_t leaf : {kFeatureLeaf, kExtendedFeatureLeaf}) {
        if (leaf > highestLeaf) {
            // Intel processors answer a leaf above the highest with data from another leaf, whose
            // bits would be misread as features.
            continue;
        }
        cpuid(leaf, 0, registers);
        for (const FeatureBit& bit : kFeatureBits) {
            if (bit.leaf == leaf) {
                // The shift binds tighter than the mask: for adx, EBX moves right by 19 and bit 0
                // is kept.
                features.*bit.feature = (registers[bit.reg] >> bit.bit & 1) != 0;
            }
        }
    }
    return features;
}

const ProcessorFeatures& ThisProcessor() {
    static const ProcessorFeatures features = ReadProcessorFeatures(ExecuteCpuid);
    return features;
}
