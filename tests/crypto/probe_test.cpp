// Processor probe and factory decisions on simulated processors: flags, engine forms and whether
// GfMulTable gets filled. Its own executable, because it clears the process-wide table between cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <cpuid.h>
#include <cstring>

#include "crypto/aes256_ni.h"
#include "crypto/aes_scalar3.h"
#include "crypto/engine_factory.h"
#include "crypto/gf_mul_table.h"
#include "crypto/sha256_h.h"
#include "crypto/sha256_x.h"
#include "tests/crypto/simulated_cpu.h"

namespace {

bool TableIsAllZeros() {
    return std::all_of(std::begin(GfMulTable), std::end(GfMulTable), [](uint8_t v) { return v == 0; });
}

bool TableIsFilled() {
    return GfMulTable[256 * 0x57 + 0x83] == 0xc1 && GfMulTable[256 * 0xff + 0xff] == 0x13;
}

struct ProbeCase {
    const char* name;
    SimulatedCpu cpu;
    bool hasAes;
    bool hasSha;
};

// Every bit but the one that matters is set where a probe could be tempted to look at it.
const ProbeCase kProbeCases[] = {
    {"HighestLeafZero", {0, 0, 0}, false, false},
    {"LeafOneOnly", {1, kCpuAesBit, kCpuShaBit}, true, false},
    {"AesWithoutSha", {7, kCpuAesBit, ~kCpuShaBit}, true, false},
    {"ShaWithoutAes", {7, ~kCpuAesBit, kCpuShaBit}, false, true},
    {"Both", {0x1f, kCpuAesBit, kCpuShaBit}, true, true},
    {"Neither", {0x1f, 0, 0}, false, false},
};

class ProbeTest : public testing::TestWithParam<ProbeCase> {};

TEST_P(ProbeTest, FlagsFormsAndTable) {
    const ProbeCase& c = GetParam();
    std::memset(GfMulTable, 0, sizeof GfMulTable); // as at process start
    gSimulatedCpu = c.cpu;
    const EngineFactory factory(SimulatedCpuid);

    EXPECT_EQ(factory.hasAes, c.hasAes);
    EXPECT_EQ(factory.hasSha, c.hasSha);
    if (c.hasAes) {
        EXPECT_TRUE(TableIsAllZeros());
    } else {
        EXPECT_TRUE(TableIsFilled());
    }

    const uint8_t key[32] = {};
    const auto aes = factory.CreateAES256(key);
    const auto sha = factory.CreateSHA256();
    EXPECT_EQ(dynamic_cast<AES256_NI*>(aes.get()) != nullptr, c.hasAes);
    EXPECT_EQ(dynamic_cast<AES_SCALAR3*>(aes.get()) != nullptr, !c.hasAes);
    EXPECT_EQ(dynamic_cast<SHA256H*>(sha.get()) != nullptr, c.hasSha);
    EXPECT_EQ(dynamic_cast<SHA256x*>(sha.get()) != nullptr, !c.hasSha);
    if (c.hasAes) {
        EXPECT_TRUE(TableIsAllZeros()) << "making engines must not touch the table";
    }
    FillGfMulTable(); // leave the table usable for whatever runs next
}

INSTANTIATE_TEST_SUITE_P(SimulatedProcessors, ProbeTest, testing::ValuesIn(kProbeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RealProbe, MatchesCompilerFeatureDetection) {
    const EngineFactory factory;
    EXPECT_EQ(factory.hasAes, __builtin_cpu_supports("aes") != 0);
    EXPECT_EQ(factory.hasSha, __builtin_cpu_supports("sha") != 0);
}

} // namespace
