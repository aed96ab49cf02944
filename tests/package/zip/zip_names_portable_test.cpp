// The native stand-in for name decoding: strict UTF-8 (RFC 3629), Latin-1 otherwise, ASCII case
// folding. The Windows suite tests the real code pages and mapping.
#include <gtest/gtest.h>

#include "package/zip/zip_names.h"

namespace {

TEST(ZipNamesPortable, DecodesStrictUtf8) {
    const std::pair<std::string, std::optional<std::wstring>> cases[] = {
        {"plain", L"plain"},
        {"\xC3\xBC"
         "ber",
         L"\u00fcber"},
        {"\xE2\x82\xAC", L"\u20ac"},
        {"\xF0\x9F\x98\x80", L"\U0001F600"},
        {"\xF4\x8F\xBF\xBF", L"\U0010FFFF"},
        {"", std::nullopt},
        {"\xC3", std::nullopt},                 // cut short
        {"\xC3x", std::nullopt},                // not a continuation byte
        {"\xC0\xAF", std::nullopt},             // overlong '/'
        {"\xE0\x80\xAF", std::nullopt},         // overlong '/'
        {"\xF0\x80\x80\xAF", std::nullopt},     // overlong '/'
        {"\xED\xA0\x80", std::nullopt},         // a surrogate
        {"\xF4\x90\x80\x80", std::nullopt},     // past U+10FFFF
        {"\xF8\x88\x80\x80\x80", std::nullopt}, // five bytes
        {"\x80", std::nullopt},                 // a lone continuation byte
    };
    for (const auto& [stored, expected] : cases) {
        EXPECT_EQ(DecodeZipName(stored, true), expected) << testing::PrintToString(stored);
    }
}

TEST(ZipNamesPortable, ReadsOtherNamesAsLatin1AndFoldsAsciiCase) {
    EXPECT_EQ(DecodeZipName("gr\xFCn", false), L"gr\u00fcn");
    EXPECT_FALSE(DecodeZipName("", false).has_value());
    EXPECT_EQ(FoldZipNameCase(L"Read Me.txt"), L"READ ME.TXT");
    EXPECT_EQ(FoldZipNameCase(L"\u00fc"), L"\u00fc");
}

} // namespace
