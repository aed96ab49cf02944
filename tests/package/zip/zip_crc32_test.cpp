// CRC-32 forms against zlib's crc32 as the reference: random data at every length up to a few
// blocks and around the folding block sizes, at every misalignment, continued from random values;
// and the processor feature that picks the carry-less form.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "package/zip/zip_crc32.h"
#include "tests/cpu/simulated_processor.h"

namespace {

struct Crc32Form {
    const char* name;
    Crc32Function function;
    bool needsPclmul;
};

const Crc32Form kForms[] = {
    {"Zlib", Crc32Zlib, false},
    {"Clmul", Crc32Clmul, true},
    {"Selected", ZipCrc32, false},
};

uint32_t Reference(uint32_t crc, const uint8_t* data, size_t length) {
    return static_cast<uint32_t>(crc32(crc, data, static_cast<uInt>(length)));
}

std::vector<uint8_t> RandomBytes(size_t count, std::mt19937& random) {
    std::vector<uint8_t> bytes(count);
    for (uint8_t& byte : bytes) {
        byte = static_cast<uint8_t>(random());
    }
    return bytes;
}

// Every length below 4 blocks, and a window around each multiple of the folding sizes that the
// reader's pieces hit: 64-byte blocks, 16 KiB input buffers, 64 KiB and 1 MiB copy pieces.
std::vector<size_t> Lengths() {
    std::vector<size_t> lengths;
    for (size_t length = 0; length <= 4 * 64 + 17; ++length) {
        lengths.push_back(length);
    }
    for (const size_t size : {size_t{1024}, size_t{16384}, size_t{65536}, size_t{1} << 20}) {
        for (size_t around = size - 17; around <= size + 17; ++around) {
            lengths.push_back(around);
        }
    }
    return lengths;
}

bool Runs(const Crc32Form& form) {
    return !form.needsPclmul || ThisProcessor().pclmul;
}

class Crc32Test : public testing::TestWithParam<Crc32Form> {};

TEST_P(Crc32Test, MatchesZlibAtEveryLengthAndAlignment) {
    const Crc32Form& form = GetParam();
    if (!Runs(form)) {
        GTEST_SKIP() << "processor lacks PCLMULQDQ";
    }
    std::mt19937 random(17);
    const std::vector<uint8_t> data = RandomBytes((size_t{1} << 20) + 17 + 16, random);
    for (const size_t length : Lengths()) {
        const size_t offset = length % 16; // every misalignment
        const uint32_t start = length % 3 == 0 ? 0 : static_cast<uint32_t>(random());
        ASSERT_EQ(form.function(start, data.data() + offset, length),
                  Reference(start, data.data() + offset, length))
            << "length " << length << ", offset " << offset << ", from " << start;
    }
}

TEST_P(Crc32Test, ContinuesAcrossPieces) {
    const Crc32Form& form = GetParam();
    if (!Runs(form)) {
        GTEST_SKIP() << "processor lacks PCLMULQDQ";
    }
    std::mt19937 random(23);
    const std::vector<uint8_t> data = RandomBytes(300000, random);
    uint32_t crc = 0;
    for (size_t done = 0; done < data.size();) {
        const size_t piece = std::min<size_t>(data.size() - done, random() % 70000);
        crc = form.function(crc, data.data() + done, piece);
        done += piece;
    }
    EXPECT_EQ(crc, Reference(0, data.data(), data.size()));
}

TEST_P(Crc32Test, KnownValues) {
    const Crc32Form& form = GetParam();
    if (!Runs(form)) {
        GTEST_SKIP() << "processor lacks PCLMULQDQ";
    }
    // The check value of CRC-32/ISO-HDLC, and runs of one byte value long enough to fold.
    const std::string check = "123456789";
    EXPECT_EQ(form.function(0, reinterpret_cast<const uint8_t*>(check.data()), check.size()), 0xCBF43926u);
    for (const uint8_t fill : {0x00, 0xFF}) {
        const std::vector<uint8_t> run(4096 + 5, fill);
        EXPECT_EQ(form.function(0, run.data(), run.size()), Reference(0, run.data(), run.size()));
    }
    EXPECT_EQ(form.function(0x12345678u, nullptr, 0), 0x12345678u);
}

INSTANTIATE_TEST_SUITE_P(Forms, Crc32Test, testing::ValuesIn(kForms),
                         [](const testing::TestParamInfo<Crc32Form>& info) {
                             return std::string(info.param.name);
                         });

// The form on simulated processors: only PCLMULQDQ matters (SSE2, which the folding also uses, is
// part of x86-64).
TEST(Crc32Select, PclmulPicksTheForm) {
    const struct {
        const char* name;
        ProcessorFeatures processor;
        Crc32Function expected;
    } cases[] = {
        {"neither", {}, Crc32Zlib},
        {"pclmul only", {.pclmul = true}, Crc32Clmul},
        {"everything", EveryFeature(), Crc32Clmul},
        {"everything but pclmul", EveryFeatureBut(&ProcessorFeatures::pclmul), Crc32Zlib},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SelectCrc32(c.processor), c.expected) << c.name;
    }
}

} // namespace
