// The limits that bignum.h and limbs.h state, broken on purpose: in the builds that check contracts
// each call aborts and names the check in the file where the limit applies.
#include <gtest/gtest.h>

#include <functional>

#include "bignum/bignum.h"
#include "bignum/limbs.h"
#include "contract/expects.h"
#include "test_numbers.h"

namespace {

struct BrokenLimit {
    const char* what;
    std::function<void()> call;
    const char* checkedIn; // regular expression for the file and line in the report
};

TEST(CBigNumContracts, ABrokenLimitAbortsWhereItIsChecked) {
    if (!kContractsChecked) {
        GTEST_SKIP() << "contracts are compiled out of this build";
    }
    const BrokenLimit cases[] = {
        {"Sub of a larger number", [] { Make({1}).Sub(Make({2})); }, "bignum\\.cpp:[0-9]+"},
        {"Square of a number without limbs", [] { CBigNum().Square(); }, "bignum\\.cpp:[0-9]+"},
        {"DivMod by a zero with leading zero limbs",
         [] {
             CBigNum q;
             CBigNum r;
             DivMod(Make({7}), Make({0, 0}), q, r);
         },
         "divmod\\.cpp:[0-9]+"},
        {"DivMod into its own dividend",
         [] {
             CBigNum x = Make({7});
             CBigNum q;
             DivMod(x, Make({2}), q, x);
         },
         "divmod\\.cpp:[0-9]+"},
        {"PowMod into its own base",
         [] {
             CBigNum n = Make({3});
             n.PowMod(n, Make({5}), Make({7}));
         },
         "powmod\\.cpp:[0-9]+"},
        {"LimbsMul into one of its sources",
         [] {
             limb a[3] = {1, 2, 0};
             LimbsMul(a, a, 1, a + 1, 1);
         },
         "limbs\\.cpp:[0-9]+"},
        {"WordDivRem whose quotient needs two limbs",
         [] {
             limb q = 0;
             limb r = 0;
             WordDivRem(5, 0, 5, &q, &r);
         },
         "limbs\\.cpp:[0-9]+"},
    };
    for (const BrokenLimit& c : cases) {
        EXPECT_DEATH(c.call(), std::string(c.checkedIn) + ": contract broken: ") << c.what;
    }
}

} // namespace
