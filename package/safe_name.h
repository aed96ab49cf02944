#pragma once
// The one rule for a file or folder name that the launcher writes into its work folder, whatever
// gave the name (an archive entry, the shell's storage, the program field) and also what the packager
// refuses before it packs. A safe name is exactly one path component that every Windows file system
// keeps as it is: never a way out of its folder, never a device, never silently renamed.
//
// A name is refused when it is empty, "." or "..", contains a separator ('\' or '/'), a character
// Windows refuses in file names (< > : " | ? * and code units 0-31, which also catches drive and stream
// names such as "C:x"), ends in a dot or a space (Windows strips them, so "a." would be "a"), or names
// a device (CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM1-9, LPT1-9, also with superscript digits 1-3,
// with or without an extension, spaces before the extension ignored, in any case).
//
// Written over any character type so that the launcher (UTF-16 wchar_t) and the packager (UTF-32
// wchar_t on Linux, or char16_t) share this one definition; only ASCII and three Latin-1 code points
// are looked at, which mean the same in every Unicode form.
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace safe_name_detail {

template <typename Char> constexpr Char AsciiUpper(Char c) {
    return (c >= Char('a') && c <= Char('z')) ? static_cast<Char>(c - Char('a') + Char('A')) : c;
}

template <typename Char>
constexpr bool EqualsUpperAscii(std::basic_string_view<Char> text, std::string_view upper) {
    if (text.size() != upper.size()) {
        return false;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        if (AsciiUpper(text[i]) != static_cast<Char>(upper[i])) {
            return false;
        }
    }
    return true;
}

template <typename Char> constexpr bool IsRefusedChar(Char c) {
    if (static_cast<std::make_unsigned_t<Char>>(c) < 32u) {
        return true;
    }
    for (const char refused : std::string_view("<>:\"|?*\\/")) {
        if (c == static_cast<Char>(refused)) {
            return true;
        }
    }
    return false;
}

// Windows resolves a device name whatever extension follows it and ignores spaces before the dot.
template <typename Char> constexpr bool IsDeviceName(std::basic_string_view<Char> name) {
    std::basic_string_view<Char> base = name.substr(0, name.find(Char('.')));
    while (!base.empty() && base.back() == Char(' ')) {
        base.remove_suffix(1);
    }
    for (const std::string_view device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}) {
        if (EqualsUpperAscii(base, device)) {
            return true;
        }
    }
    if (base.size() != 4) {
        return false;
    }
    const Char digit = base[3];
    const bool portDigit = (digit >= Char('1') && digit <= Char('9')) || digit == Char(0xB9) ||
                           digit == Char(0xB2) || digit == Char(0xB3);
    const std::basic_string_view<Char> prefix = base.substr(0, 3);
    return portDigit && (EqualsUpperAscii(prefix, "COM") || EqualsUpperAscii(prefix, "LPT"));
}

template <typename Char> constexpr bool IsSafeNameOf(std::basic_string_view<Char> name) {
    if (name.empty() || (name.size() == 1 && name[0] == Char('.')) ||
        (name.size() == 2 && name[0] == Char('.') && name[1] == Char('.'))) {
        return false;
    }
    for (const Char c : name) {
        if (IsRefusedChar(c)) {
            return false;
        }
    }
    return name.back() != Char('.') && name.back() != Char(' ') && !IsDeviceName(name);
}

// A relative path of safe names separated by '\' or '/': no root, drive, UNC or "\\?\" prefix (they
// begin with a separator or hold a ':'), no empty, "." or ".." component.
template <typename Char> constexpr bool IsSafeRelativePathOf(std::basic_string_view<Char> path) {
    size_t start = 0;
    for (;;) {
        size_t end = start;
        while (end < path.size() && path[end] != Char('\\') && path[end] != Char('/')) {
            ++end;
        }
        if (!IsSafeNameOf(path.substr(start, end - start))) {
            return false;
        }
        if (end == path.size()) {
            return true;
        }
        start = end + 1;
    }
}

// The path as archive entry names are read: split at '\' and '/', empty and "." components dropped
// ("a//./b" is "a\b"), joined with '\'. nullopt when it is rooted (begins with a separator), when no
// component is left, or when any other component is not a safe name; that component goes into fault
// (empty for a rooted path or one with no component).
template <typename Char>
std::optional<std::basic_string<Char>> NormalizedSafePathOf(std::basic_string_view<Char> path,
                                                            std::basic_string<Char>* fault) {
    if (fault != nullptr) {
        fault->clear();
    }
    if (path.empty() || path.front() == Char('\\') || path.front() == Char('/')) {
        return std::nullopt;
    }
    std::basic_string<Char> joined;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = start;
        while (end < path.size() && path[end] != Char('\\') && path[end] != Char('/')) {
            ++end;
        }
        const std::basic_string_view<Char> component = path.substr(start, end - start);
        if (!component.empty() && !(component.size() == 1 && component[0] == Char('.'))) {
            if (!IsSafeNameOf(component)) {
                if (fault != nullptr) {
                    fault->assign(component);
                }
                return std::nullopt;
            }
            if (!joined.empty()) {
                joined += Char('\\');
            }
            joined += component;
        }
        start = end + 1;
    }
    if (joined.empty()) {
        return std::nullopt;
    }
    return joined;
}

} // namespace safe_name_detail

inline bool IsSafeName(std::wstring_view name) {
    return safe_name_detail::IsSafeNameOf(name);
}
inline bool IsSafeName(std::u16string_view name) {
    return safe_name_detail::IsSafeNameOf(name);
}

// A path that stays inside the folder it is joined to, every component a safe name.
inline bool IsSafeRelativePath(std::wstring_view path) {
    return safe_name_detail::IsSafeRelativePathOf(path);
}
inline bool IsSafeRelativePath(std::u16string_view path) {
    return safe_name_detail::IsSafeRelativePathOf(path);
}

// The one rule for the program field, the same as for entry names: see NormalizedSafePathOf.
inline std::optional<std::wstring> NormalizedSafePath(std::wstring_view path, std::wstring* fault = nullptr) {
    return safe_name_detail::NormalizedSafePathOf(path, fault);
}
inline std::optional<std::u16string> NormalizedSafePath(std::u16string_view path,
                                                        std::u16string* fault = nullptr) {
    return safe_name_detail::NormalizedSafePathOf(path, fault);
}
