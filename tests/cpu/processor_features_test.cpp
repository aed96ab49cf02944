// The processor probe on simulated processors (every bit alone and every bit missing, and leaves
// beyond the highest one reported), and on this one against Linux's /proc/cpuinfo. The bit positions
// and flag names below are written out again from the Intel SDM (volume 2A, CPUID) and the kernel's
// names, independently of the probe, so a wrong bit there shows up here.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>

#include "cpu/processor_features.h"

namespace {

struct Feature {
    const char* name;
    bool ProcessorFeatures::*member;
    uint32_t leaf;
    int reg; // 0 EAX, 1 EBX, 2 ECX, 3 EDX
    uint32_t bit;
    const char* linuxFlag; // in /proc/cpuinfo's flags line
};

const Feature kFeatures[] = {
    {"aes", &ProcessorFeatures::aes, 1, 2, 25, "aes"},
    {"pclmul", &ProcessorFeatures::pclmul, 1, 2, 1, "pclmulqdq"},
    {"ssse3", &ProcessorFeatures::ssse3, 1, 2, 9, "ssse3"},
    {"sse41", &ProcessorFeatures::sse41, 1, 2, 19, "sse4_1"},
    {"sha", &ProcessorFeatures::sha, 7, 1, 29, "sha_ni"},
    {"bmi2", &ProcessorFeatures::bmi2, 7, 1, 8, "bmi2"},
    {"adx", &ProcessorFeatures::adx, 7, 1, 19, "adx"},
};

std::string Describe(const ProcessorFeatures& features) {
    std::string names;
    for (const Feature& feature : kFeatures) {
        if (features.*feature.member) {
            names += names.empty() ? feature.name : std::string(" ") + feature.name;
        }
    }
    return "{" + names + "}";
}

// Answers CPUID from a highest leaf and the registers of leaves 1 and 7. Leaves above the highest one,
// and sub-leaves other than 0, answer with every bit set, so a probe that reads them shows up.
struct SimulatedCpu {
    uint32_t highestLeaf = 0;
    uint32_t leaf1[4] = {};
    uint32_t leaf7[4] = {};
};

SimulatedCpu gSimulatedCpu;

void SimulatedCpuid(uint32_t leaf, uint32_t subLeaf, uint32_t registers[4]) {
    const bool reported = leaf <= gSimulatedCpu.highestLeaf && subLeaf == 0;
    for (int i = 0; i < 4; ++i) {
        registers[i] = reported ? 0 : 0xffffffffu;
    }
    if (!reported) {
        return;
    }
    if (leaf == 0) {
        registers[0] = gSimulatedCpu.highestLeaf;
    }
    for (int i = 0; i < 4 && (leaf == 1 || leaf == 7); ++i) {
        registers[i] = leaf == 1 ? gSimulatedCpu.leaf1[i] : gSimulatedCpu.leaf7[i];
    }
}

// A processor that reports leaf 7 and sets exactly the bits of the features chosen by `has`.
template <typename Has> SimulatedCpu CpuWith(uint32_t highestLeaf, uint32_t otherBits, Has has) {
    SimulatedCpu cpu;
    cpu.highestLeaf = highestLeaf;
    for (int i = 0; i < 4; ++i) {
        cpu.leaf1[i] = cpu.leaf7[i] = otherBits;
    }
    for (const Feature& feature : kFeatures) {
        uint32_t& word = (feature.leaf == 1 ? cpu.leaf1 : cpu.leaf7)[feature.reg];
        word = has(feature) ? word | (1u << feature.bit) : word & ~(1u << feature.bit);
    }
    return cpu;
}

template <typename Has> ProcessorFeatures FeaturesWhere(Has has) {
    ProcessorFeatures features;
    for (const Feature& feature : kFeatures) {
        features.*feature.member = has(feature);
    }
    return features;
}

ProcessorFeatures Read(const SimulatedCpu& cpu) {
    gSimulatedCpu = cpu;
    return ReadProcessorFeatures(SimulatedCpuid);
}

class EachFeature : public testing::TestWithParam<Feature> {};

TEST_P(EachFeature, AloneAndMissing) {
    const Feature& only = GetParam();
    const auto isOnly = [&](const Feature& f) { return f.member == only.member; };
    const auto isOther = [&](const Feature& f) { return f.member != only.member; };
    // Alone among clear bits, and missing among set ones (the bits nothing reads set too).
    EXPECT_EQ(Describe(Read(CpuWith(7, 0, isOnly))), Describe(FeaturesWhere(isOnly)));
    EXPECT_EQ(Describe(Read(CpuWith(7, ~0u, isOther))), Describe(FeaturesWhere(isOther)));
}

INSTANTIATE_TEST_SUITE_P(Bits, EachFeature, testing::ValuesIn(kFeatures),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ProcessorFeatures, LeavesBeyondTheHighestAreNotRead) {
    const auto all = [](const Feature&) { return true; };
    const auto leafOne = [](const Feature& f) { return f.leaf == 1; };
    const auto none = [](const Feature&) { return false; };
    const struct {
        uint32_t highestLeaf;
        ProcessorFeatures expected;
    } cases[] = {
        {0, FeaturesWhere(none)}, {1, FeaturesWhere(leafOne)}, {6, FeaturesWhere(leafOne)},
        {7, FeaturesWhere(all)},  {0x1f, FeaturesWhere(all)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Describe(Read(CpuWith(c.highestLeaf, ~0u, all))), Describe(c.expected))
            << "highest leaf " << c.highestLeaf;
    }
}

// Combinations that many PCs have: the engine and CRC choices depend on these staying apart.
TEST(ProcessorFeatures, AesAndShaApart) {
    const auto aesNotSha = [](const Feature& f) { return f.member != &ProcessorFeatures::sha; };
    const auto shaNotAes = [](const Feature& f) { return f.member != &ProcessorFeatures::aes; };
    const ProcessorFeatures aes = Read(CpuWith(7, ~0u, aesNotSha));
    EXPECT_TRUE(aes.aes && !aes.sha) << Describe(aes);
    const ProcessorFeatures sha = Read(CpuWith(7, ~0u, shaNotAes));
    EXPECT_TRUE(sha.sha && !sha.aes) << Describe(sha);
}

TEST(ThisProcessor, ReadOnceWithTheRealInstruction) {
    EXPECT_EQ(&ThisProcessor(), &ThisProcessor());
    EXPECT_EQ(Describe(ThisProcessor()), Describe(ReadProcessorFeatures(ExecuteCpuid)));
}

// The kernel's flags line is an independent reading of CPUID. Elsewhere (under Wine, say) there is
// none, and only the consistency above is checked.
TEST(ThisProcessor, MatchesLinuxCpuinfo) {
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    while (std::getline(cpuinfo, line) && line.rfind("flags", 0) != 0) {
    }
    if (line.rfind("flags", 0) != 0 || line.find(':') == std::string::npos) {
        GTEST_SKIP() << "no /proc/cpuinfo flags line here";
    }
    std::istringstream words(line.substr(line.find(':') + 1));
    const std::set<std::string> flags((std::istream_iterator<std::string>(words)),
                                      std::istream_iterator<std::string>());
    for (const Feature& feature : kFeatures) {
        EXPECT_EQ(ThisProcessor().*feature.member, flags.count(feature.linuxFlag) != 0) << feature.name;
    }
}

} // namespace
