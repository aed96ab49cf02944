// Factory decisions on simulated processors: flags, engine forms and whether GfMulTable gets filled.
// Its own executable, because it clears the process-wide table between cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "crypto/aes256_ni.h"
#include "crypto/aes_scalar3.h"
#include "crypto/engine_factory.h"
#include "crypto/gf_mul_table.h"
#include "crypto/sha256_h.h"
#include "crypto/sha256_x.h"
#include "tests/cpu/simulated_processor.h"

namespace {

bool TableIsAllZeros() {
    return std::all_of(std::begin(GfMulTable), std::end(GfMulTable), [](uint8_t v) { return v == 0; });
}

bool TableIsFilled() {
    return GfMulTable[256 * 0x57 + 0x83] == 0xc1 && GfMulTable[256 * 0xff + 0xff] == 0x13;
}

struct ProbeCase {
    const char* name;
    ProcessorFeatures processor;
    bool hasAes;
    bool hasSha;
};

// SHA256H runs only with SHA, SSSE3 and SSE4.1 all present; AES256_NI only needs AES.
const ProbeCase kProbeCases[] = {
    {"Neither", {}, false, false},
    {"AesWithoutSha", {.aes = true}, true, false},
    {"ShaWithoutAes", {.ssse3 = true, .sse41 = true, .sha = true}, false, true},
    {"Both", {.aes = true, .ssse3 = true, .sse41 = true, .sha = true}, true, true},
    {"Everything", EveryFeature(), true, true},
    {"AllButAes", EveryFeatureBut(&ProcessorFeatures::aes), false, true},
    {"AllButSha", EveryFeatureBut(&ProcessorFeatures::sha), true, false},
    {"ShaWithoutSsse3", EveryFeatureBut(&ProcessorFeatures::ssse3), true, false},
    {"ShaWithoutSse41", EveryFeatureBut(&ProcessorFeatures::sse41), true, false},
    {"ShaAloneOfThree", {.aes = true, .sha = true}, true, false},
    {"NoAesShaOrShuffles", {.pclmul = true, .bmi2 = true, .adx = true}, false, false},
};

class ProbeTest : public testing::TestWithParam<ProbeCase> {};

TEST_P(ProbeTest, FlagsFormsAndTable) {
    const ProbeCase& c = GetParam();
    std::memset(GfMulTable, 0, sizeof GfMulTable); // as at process start
    const EngineFactory factory(c.processor);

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

// The default factory reads this processor (tests/cpu checks the probe against the kernel's list).
TEST(RealProbe, DefaultFactorySeesThisProcessor) {
    const EngineFactory factory;
    const ProcessorFeatures& processor = ThisProcessor();
    EXPECT_EQ(factory.hasAes, processor.aes);
    EXPECT_EQ(factory.hasSha, processor.sha && processor.ssse3 && processor.sse41);
}

} // namespace
