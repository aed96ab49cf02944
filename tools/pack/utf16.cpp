/*
 * Converts by way of code points, using the package's UTF-8 routines for the UTF-8 side. Each
 * wchar_t carries one 16-bit unit even where the type is wider.
 */
#include "tools/pack/utf16.h"

#include <cstdint>

#include "package/utf8.h"

std::optional<std::wstring> Utf8ToUtf16(const std::string& text) {
    const std::optional<std::u32string> points = DecodeUtf8(text);
    if (!points) {
        return std::nullopt;
    }
    std::wstring units;
    for (const char32_t point : *points) {
        AppendUtf16(units, point);
    }
    return units;
}

std::string Utf16ToUtf8(const std::wstring& units) {
    std::string out;
    for (size_t i = 0; i < units.size(); ++i) {
        const uint32_t unit = static_cast<uint32_t>(units[i]) & 0xFFFF;
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units.size()) {
            const uint32_t low = static_cast<uint32_t>(units[i + 1]) & 0xFFFF;
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // 0xD83D 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra ++i
                // skips the low half, which is already used.
                AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        AppendUtf8(out, (unit >= 0xD800 && unit <= 0xDFFF) ? 0xFFFD : unit);
    }
    return out;
}
