// Benchmark builds only, never shipped: the launcher's factory sees this processor with its SHA
// instructions hidden, as on the many PCs that have the AES instructions but not the SHA ones, so
// every digest runs on SHA256x while the keystream keeps AES256_NI.
#include "app/make_engine_factory.h"

namespace {

constexpr uint32_t kExtendedFeatureLeaf = 7;
constexpr uint32_t kEbx = 1;
constexpr uint32_t kShaBit = 1u << 29; // leaf 7 sub-leaf 0, EBX

void CpuidWithoutSha(uint32_t leaf, uint32_t subLeaf, uint32_t registers[4]) {
    ExecuteCpuid(leaf, subLeaf, registers);
    if (leaf == kExtendedFeatureLeaf && subLeaf == 0) {
        registers[kEbx] &= ~kShaBit;
    }
}

} // namespace

std::unique_ptr<EngineFactory> MakeEngineFactory() {
    return std::make_unique<EngineFactory>(CpuidWithoutSha);
}
