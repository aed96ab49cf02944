#include "package/zip/zip_names.h"

#include "package/safe_name.h"

#include <windows.h>


namespace {

bool IsSeparator(wchar_t c) { return c == L'/' || c == L'\\'; }

}  // namespace

std::optional<std::wstring> DecodeZipName(const std::string& stored, bool utf8) {
    if (stored.empty() || stored.size() > static_cast<size_t>(INT32_MAX)) {
        return std::nullopt;
    }
    const UINT codePage = utf8 ? CP_UTF8 : CP_OEMCP;
    const int storedSize = static_cast<int>(stored.size());
    const int wideSize = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, stored.data(), storedSize, nullptr, 0);
    if (wideSize <= 0) {
        return std::nullopt;
    }
    std::wstring name(static_cast<size_t>(wideSize), L'\0');
    if (MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, stored.data(), storedSize, name.data(), wideSize) !=
        wideSize) {
        return std::nullopt;
    }
    return name;
}

std::optional<ZipPath> SplitSafeZipPath(std::wstring_view name) {
    if (name.empty() || IsSeparator(name.front())) {
        return std::nullopt;
    }
    ZipPath path;
    path.isFolder = IsSeparator(name.back());
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = start;
        while (end < name.size() && !IsSeparator(name[end])) {
            ++end;
        }
        const std::wstring_view component = name.substr(start, end - start);
        if (!component.empty() && component != L".") {
            if (!IsSafeName(component)) {
                return std::nullopt;
            }
            path.components.emplace_back(component);
        }
        start = end + 1;
    }
    if (path.components.empty()) {
        return std::nullopt;
    }
    return path;
}
