#include "package/zip/zip_names.h"

#include <windows.h>

#include <cstdint>

std::optional<std::wstring> DecodeZipName(const std::string& stored, bool utf8) {
    if (stored.empty() || stored.size() > static_cast<size_t>(INT32_MAX)) {
        return std::nullopt;
    }
    const UINT codePage = utf8 ? CP_UTF8 : CP_OEMCP;
    const int storedSize = static_cast<int>(stored.size());
    const int wideSize =
        MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, stored.data(), storedSize, nullptr, 0);
    if (wideSize <= 0) {
        return std::nullopt;
    }
    std::wstring name(static_cast<size_t>(wideSize), L'\0');
    if (MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, stored.data(), storedSize, name.data(),
                            wideSize) != wideSize) {
        return std::nullopt;
    }
    return name;
}

// The invariant upper-case mapping: the same case folding the file system applies to names. It keeps
// the length of UTF-16 text; should it fail, the name is compared as it is.
std::wstring FoldZipNameCase(std::wstring_view name) {
    std::wstring folded(name);
    if (!folded.empty() && folded.size() <= static_cast<size_t>(INT32_MAX)) {
        LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, name.data(), static_cast<int>(name.size()),
                      folded.data(), static_cast<int>(folded.size()), nullptr, nullptr, 0);
    }
    return folded;
}
