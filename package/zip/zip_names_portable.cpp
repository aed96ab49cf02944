// Stand-ins for the native build (tests and fuzzing): strict UTF-8, Latin-1 for names without the
// UTF-8 flag, ASCII case folding.
#include "package/zip/zip_names.h"

#include <cstdint>

namespace {

// Appends one code point; UTF-16 platforms get a surrogate pair above the basic plane.
void AppendCodePoint(std::wstring& out, uint32_t point) {
    if constexpr (sizeof(wchar_t) == 2) {
        if (point >= 0x10000) {
            point -= 0x10000;
            out.push_back(static_cast<wchar_t>(0xD800 + (point >> 10)));
            out.push_back(static_cast<wchar_t>(0xDC00 + (point & 0x3FF)));
            return;
        }
    }
    out.push_back(static_cast<wchar_t>(point));
}

// RFC 3629: the shortest form only, no surrogates, nothing past U+10FFFF.
std::optional<std::wstring> DecodeUtf8(const std::string& stored) {
    std::wstring out;
    size_t i = 0;
    while (i < stored.size()) {
        const uint8_t lead = static_cast<uint8_t>(stored[i]);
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
        if (length > stored.size() - i) {
            return std::nullopt;
        }
        for (size_t k = 1; k < length; ++k) {
            const uint8_t next = static_cast<uint8_t>(stored[i + k]);
            if ((next & 0xC0) != 0x80) {
                return std::nullopt;
            }
            point = (point << 6) | (next & 0x3F);
        }
        if (point < smallest || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
            return std::nullopt;
        }
        AppendCodePoint(out, point);
        i += length;
    }
    return out;
}

}  // namespace

std::optional<std::wstring> DecodeZipName(const std::string& stored, bool utf8) {
    if (stored.empty()) {
        return std::nullopt;
    }
    if (utf8) {
        return DecodeUtf8(stored);
    }
    std::wstring name;
    name.reserve(stored.size());
    for (const char byte : stored) {
        name.push_back(static_cast<wchar_t>(static_cast<uint8_t>(byte)));
    }
    return name;
}

std::wstring FoldZipNameCase(std::wstring_view name) {
    std::wstring folded(name);
    for (wchar_t& c : folded) {
        if (c >= L'a' && c <= L'z') {
            c = static_cast<wchar_t>(c - L'a' + L'A');
        }
    }
    return folded;
}
