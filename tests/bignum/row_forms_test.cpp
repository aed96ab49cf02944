// The row loop r += a*w in each form, called directly: against a plain 128-bit reference, and the
// forms against each other. Lengths cover every head of n mod 4 and odd and even counts of
// four-limb steps (the ADX loop enters an odd count halfway).
#include <gtest/gtest.h>

#include <string>

#include "bignum/limbs_row.h"
#include "row_form_fixture.h"
#include "test_numbers.h"
#include "tests/cpu/simulated_processor.h"

namespace {

constexpr limb kSentinel = 0x5A5A5A5A5A5A5A5Aull;

std::vector<uint64_t> RowLengths() {
    std::vector<uint64_t> lengths;
    for (uint64_t n = 1; n <= 40; ++n) {
        lengths.push_back(n);
    }
    for (const uint64_t n : {63u, 64u, 127u, 128u, 129u, 256u}) {
        lengths.push_back(n);
    }
    return lengths;
}

struct RowResult {
    Limbs r;
    limb carry;
    bool operator==(const RowResult&) const = default;
};

// Runs addMul on a copy of r held between two sentinel limbs.
RowResult RunRow(const RowForm& form, Limbs r, const Limbs& a, limb w) {
    r.insert(r.begin(), kSentinel);
    r.push_back(kSentinel);
    const limb carry = form.addMul(r.data() + 1, a.data(), a.size(), w);
    EXPECT_EQ(r.front(), kSentinel);
    EXPECT_EQ(r.back(), kSentinel);
    return {Limbs(r.begin() + 1, r.end() - 1), carry};
}

RowResult ReferenceRow(Limbs r, const Limbs& a, limb w) {
    limb carry = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const unsigned __int128 t = static_cast<unsigned __int128>(a[i]) * w + r[i] + carry;
        r[i] = static_cast<limb>(t);
        carry = static_cast<limb>(t >> 64);
    }
    return {r, carry};
}

class RowLoop : public RowFormTest {
  protected:
    const RowForm& Form() const { return *RowFormNamed(GetParam()); }
};

TEST_P(RowLoop, MatchesReference) {
    NumberSource source(41);
    for (int round = 0; round < 20; ++round) {
        for (const uint64_t n : RowLengths()) {
            const Limbs a = source.Number(n);
            const Limbs r = source.Number(n);
            const limb w = source.Word();
            ASSERT_EQ(RunRow(Form(), r, a, w), ReferenceRow(r, a, w)) << n << " limbs, round " << round;
        }
    }
}

// All ones everywhere: r + a*w = (2^(64n) - 1) * 2^64, so the row becomes 0 followed by all-ones
// limbs and the carry is 2^64 - 1, the largest a row can return.
TEST_P(RowLoop, AllOnesGiveLargestCarry) {
    for (const uint64_t n : RowLengths()) {
        const Limbs ones(n, kAllOnes);
        Limbs expected(n, kAllOnes);
        expected[0] = 0;
        EXPECT_EQ(RunRow(Form(), ones, ones, kAllOnes), (RowResult{expected, kAllOnes})) << n;
    }
}

TARNWICK_FOR_EACH_ROW_FORM(RowLoop);

TEST(RowForms, AdxAgreesWithBase) {
    const RowForm* const adx = AdxRowForm(ThisProcessor());
    if (adx == nullptr) {
        GTEST_SKIP() << "this processor lacks the adx form";
    }
    NumberSource source(43);
    for (int round = 0; round < 200; ++round) {
        for (const uint64_t n : RowLengths()) {
            const Limbs a = source.Number(n);
            const Limbs r = source.Number(n);
            const limb w = source.Word();
            ASSERT_EQ(RunRow(*adx, r, a, w), RunRow(BaseRowForm(), r, a, w)) << n << " limbs";
        }
    }
}

// The choice on simulated processors: the adx form needs both BMI2 and ADX (and an x86-64 build).
TEST(RowForms, ChoiceOnSimulatedProcessors) {
#ifdef TARNWICK_LIMBS_X64
    const std::string adxWhereRun = "adx";
#else
    const std::string adxWhereRun = "base";
#endif
    const struct {
        const char* name;
        ProcessorFeatures processor;
        std::string expected;
    } cases[] = {
        {"neither", {}, "base"},
        {"bmi2 only", {.bmi2 = true}, "base"},
        {"adx only", {.adx = true}, "base"},
        {"both", {.bmi2 = true, .adx = true}, adxWhereRun},
        {"everything", EveryFeature(), adxWhereRun},
        {"everything but bmi2", EveryFeatureBut(&ProcessorFeatures::bmi2), "base"},
        {"everything but adx", EveryFeatureBut(&ProcessorFeatures::adx), "base"},
    };
    for (const auto& c : cases) {
        const std::vector<const RowForm*> forms = RowFormsOf(c.processor);
        ASSERT_FALSE(forms.empty()) << c.name;
        EXPECT_EQ(forms.front(), &BaseRowForm()) << c.name;
        EXPECT_EQ(forms.back()->name, c.expected) << c.name;
        EXPECT_EQ(&ChooseRowForm(c.processor), forms.back()) << c.name;
        EXPECT_EQ(AdxRowForm(c.processor) != nullptr, c.expected == "adx") << c.name;
    }
}

// The benchmarks' list: the base form first, then every other form this processor runs; the form
// chosen at start-up is the last of them.
TEST(RowForms, ListOfThisProcessor) {
    const std::vector<const RowForm*> forms = RowFormsOf(ThisProcessor());
    std::vector<const RowForm*> expected{&BaseRowForm()};
    if (AdxRowForm(ThisProcessor()) != nullptr) {
        expected.push_back(AdxRowForm(ThisProcessor()));
    }
    EXPECT_EQ(forms, expected);
    EXPECT_EQ(&ActiveRowForm(), forms.back());
}

} // namespace
