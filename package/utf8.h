#pragma once
// Strict UTF-8 decoding (RFC 3629), shared by everything that reads UTF-8 names: the shortest form
// only, no surrogates, nothing past U+10FFFF. Callers turn the code points into their own units;
// the encoding back is here too, for the tools and tests that write UTF-8.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "contract/expects.h"

inline std::optional<std::u32string> DecodeUtf8(std::string_view text) {
    std::u32string points;
    size_t i = 0;
    while (i < text.size()) {
        const uint8_t lead = static_cast<uint8_t>(text[i]);
        size_t length = 0;
        uint32_t point = 0;
        uint32_t smallest = 0;
        if (lead < 0x80) {
            length = 1;
            point = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            point = lead & 0x1F;
            smallest = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            point = lead & 0x0F;
            smallest = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            point = lead & 0x07;
            smallest = 0x10000;
        } else {
            return std::nullopt;
        }
        if (length > text.size() - i) {
            return std::nullopt;
        }
        for (size_t k = 1; k < length; ++k) {
            const uint8_t next = static_cast<uint8_t>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                return std::nullopt;
            }
            point = (point << 6) | (next & 0x3F);
        }
        if (point < smallest || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
            return std::nullopt;
        }
        points.push_back(static_cast<char32_t>(point));
        i += length;
    }
    return points;
}

// Appends one code point as UTF-16 code units, a surrogate pair above the basic plane.
template <typename String> void AppendUtf16(String& out, uint32_t point) {
    TARNWICK_EXPECTS(point <= 0x10FFFF);
    using Unit = typename String::value_type;
    if (point >= 0x10000) {
        point -= 0x10000;
        out.push_back(static_cast<Unit>(0xD800 + (point >> 10)));
        out.push_back(static_cast<Unit>(0xDC00 + (point & 0x3FF)));
        return;
    }
    out.push_back(static_cast<Unit>(point));
}

// Appends one code point (at most U+10FFFF) as UTF-8 bytes, in the shortest form.
inline void AppendUtf8(std::string& out, uint32_t point) {
    TARNWICK_EXPECTS(point <= 0x10FFFF);
    if (point < 0x80) {
        out.push_back(static_cast<char>(point));
    } else if (point < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (point >> 6)));
        out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    } else if (point < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (point >> 12)));
        out.push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (point >> 18)));
        out.push_back(static_cast<char>(0x80 | ((point >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    }
}
