// TARNWICK_EXPECTS: where contracts are checked, a broken one names itself and aborts; elsewhere the
// condition is never evaluated, so a check cannot change what a normal build does.
#include <gtest/gtest.h>

#include "contract/expects.h"

namespace {

TEST(ContractCheck, EvaluatesTheConditionOnlyWhereContractsAreChecked) {
    int evaluations = 0;
    TARNWICK_EXPECTS(++evaluations == 1);
    EXPECT_EQ(evaluations, kContractsChecked ? 1 : 0);
}

TEST(ContractCheck, ABrokenContractPrintsItsPlaceAndConditionAndAborts) {
    if (!kContractsChecked) {
        GTEST_SKIP() << "contracts are compiled out of this build";
    }
    const int limbs = 0;
    EXPECT_DEATH(TARNWICK_EXPECTS(limbs >= 1), "expects_test\\.cpp:[0-9]+: contract broken: limbs >= 1");
}

} // namespace
