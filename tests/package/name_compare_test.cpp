// Data file name matching: letter case may differ, nothing else. On Windows this goes through the
// real CompareStringEx / CompareStringOrdinal; the refusals below include names that a linguistic
// comparison may call equal (digits as numbers, ignorable characters, expansions). Wine 8 refuses
// the system default locale's name in CompareStringEx, so under Wine the ordinal comparison decides
// alone and the linguistic verdicts are exercised only on Windows itself.
#include <gtest/gtest.h>

#include "package/name_compare.h"

namespace {

struct NameCase {
    const wchar_t* stored;
    const wchar_t* actual;
    bool matches;
};

const NameCase kNameCases[] = {
    {L"Setup_data", L"Setup_data", true},
    {L"SETUP_DATA", L"Setup_data", true},
    {L"setup_data", L"SETUP_data", true},
    {L"_data", L"_data", true},
    {L"\u00C9clair_data", L"\u00E9CLAIR_DATA", true}, // Latin-1 letters differ in case only
    {L"Big.Tool_data", L"big.tool_DATA", true},
    {L"Setup_dat", L"Setup_data", false},
    {L"Setup_data", L"Setup_data ", false},
    {L"Setup2_data", L"Setup_data", false},
    {L"Setup01_data", L"Setup1_data", false},      // equal as numbers, not as text
    {L"Setup\u00AD_data", L"Setup_data", false},   // soft hyphen: linguistically ignorable
    {L"Stra\u00DFe_data", L"STRASSE_data", false}, // sharp s against its expansion
    {L"Setup_data", L"Setup_data\u0301", false},   // combining accent
    {L"", L"_data", false},
    {L"Setup_data", L"Other_data", false},
};

class NameCompareTest : public testing::TestWithParam<NameCase> {};

TEST_P(NameCompareTest, MatchesOnlyWhenLetterCaseIsTheOnlyDifference) {
    const NameCase& c = GetParam();
    EXPECT_EQ(DataFileNamesMatch(c.stored, c.actual), c.matches);
    EXPECT_EQ(DataFileNamesMatch(c.actual, c.stored), c.matches);
}

INSTANTIATE_TEST_SUITE_P(Names, NameCompareTest, testing::ValuesIn(kNameCases));

} // namespace
