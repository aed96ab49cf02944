#include "package/zip/zip_names.h"

#include <windows.h>


namespace {

bool IsSeparator(wchar_t c) { return c == L'/' || c == L'\\'; }

bool IsForbiddenChar(wchar_t c) { return c < 32 || std::wstring_view(L"<>:\"|?*").find(c) != std::wstring_view::npos; }

wchar_t AsciiUpper(wchar_t c) { return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - L'a' + L'A') : c; }

bool EqualsAsciiNoCase(std::wstring_view a, std::wstring_view upper) {
    if (a.size() != upper.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (AsciiUpper(a[i]) != upper[i]) {
            return false;
        }
    }
    return true;
}

// Windows resolves a device name whatever extension follows it and ignores spaces before the dot.
bool IsDeviceName(std::wstring_view component) {
    std::wstring_view base = component.substr(0, component.find(L'.'));
    while (!base.empty() && base.back() == L' ') {
        base.remove_suffix(1);
    }
    for (const std::wstring_view device : {L"CON", L"PRN", L"AUX", L"NUL"}) {
        if (EqualsAsciiNoCase(base, device)) {
            return true;
        }
    }
    if (base.size() != 4) {
        return false;
    }
    const wchar_t digit = base[3];
    const bool portDigit = (digit >= L'1' && digit <= L'9') || digit == L'\u00B9' || digit == L'\u00B2' ||
                           digit == L'\u00B3';
    return portDigit && (EqualsAsciiNoCase(base.substr(0, 3), L"COM") || EqualsAsciiNoCase(base.substr(0, 3), L"LPT"));
}

bool IsSafeComponent(std::wstring_view component) {
    for (const wchar_t c : component) {
        if (IsForbiddenChar(c)) {
            return false;
        }
    }
    return component != L".." && component.back() != L'.' && component.back() != L' ' && !IsDeviceName(component);
}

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
            if (!IsSafeComponent(component)) {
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
