// Names shaped like 8.3 short aliases, and the long names beside them that could be given the alias.
#include <gtest/gtest.h>

#include "tools/pack/short_name_alias.h"

namespace {

TEST(ShortNameAlias, CollidesOnlyWithALongNameThatCouldGetIt) {
    struct Case {
        const wchar_t* alias;
        const wchar_t* longName;
        bool collides;
    };
    const Case cases[] = {
        {L"PROGRA~1", L"Program Files", true},
        {L"progra~2", L"Program Files", true},
        {L"SETUPD~1.TXT", L"setup data.txt", true},
        {L"SETUPD~1.TEX", L"setup data.text", true},
        {L"SETUPD~1.TXT", L"setup data.bin", false},
        {L"PROGRA~1", L"Programs.exe", false},
        {L"PROGRA~1", L"PROGRAM", false}, // a valid short name keeps no alias
        {L"OTHER~1", L"Program Files", false},
        {L"PROGRA~X", L"Program Files", false}, // not an alias's shape
        {L"PROGRAMF~1", L"Program Files", false},
        {L"~1", L"Program Files", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CouldBeAliasOf(c.alias, c.longName), c.collides)
            << testing::PrintToString(std::wstring(c.alias)) << " "
            << testing::PrintToString(std::wstring(c.longName));
    }
}

} // namespace
