// Stand-ins for the native build (tests and fuzzing): strict UTF-8, Latin-1 for names without the
// UTF-8 flag, ASCII case folding.
#include "package/zip/zip_names.h"

#include <cstdint>

#include "package/utf8.h"

namespace {

std::optional<std::wstring> DecodeUtf8Name(const std::string& stored) {
    const std::optional<std::u32string> points = DecodeUtf8(stored);
    if (!points) {
        return std::nullopt;
    }
    std::wstring name;
    for (const char32_t point : *points) {
        // Where wchar_t is UTF-16, as on Windows, code points above the basic plane take two units.
        if constexpr (sizeof(wchar_t) == 2) {
            AppendUtf16(name, point);
        } else {
            name.push_back(static_cast<wchar_t>(point));
        }
    }
    return name;
}

} // namespace

std::optional<std::wstring> DecodeZipName(const std::string& stored, bool utf8) {
    if (stored.empty()) {
        return std::nullopt;
    }
    if (utf8) {
        return DecodeUtf8Name(stored);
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
