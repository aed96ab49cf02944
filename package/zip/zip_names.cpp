/*
 * Splits an entry name into path components in one pass, refusing the whole name at the first
 * unsafe one.
 */
#include "package/zip/zip_names.h"

#include "package/safe_name.h"

namespace {

bool IsSeparator(wchar_t c) {
    return c == L'/' || c == L'\\';
}

} // namespace

std::optional<ZipPath> SplitSafeZipPath(std::wstring_view name) {
    if (name.empty() || IsSeparator(name.front())) {
        return std::nullopt;
    }
    ZipPath path;
    path.isFolder = IsSeparator(name.back());
    size_t start = 0;
    // A start equal to name.size() is still valid for substr and gives an empty component, which
    // is dropped: "a/" starts at 0 and 2, then stops at 3.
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
