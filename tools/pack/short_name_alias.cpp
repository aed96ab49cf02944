/*
 * Decides from the text of two names alone, without asking the file system, whether one could be
 * the short alias of the other. CouldBeAliasOf first has LooksLikeShortAlias check the alias's
 * form and IsValidShortName rule out long names that need no alias, then compares both names in
 * upper case, prefix and extension apart. The digits after '~' play no part in the comparison.
 */
#include "tools/pack/short_name_alias.h"

#include <string>

namespace {

constexpr size_t kMaxBase = 8;
constexpr size_t kMaxExtension = 3;

wchar_t Upper(wchar_t c) {
    return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - L'a' + L'A') : c;
}

std::wstring UpperWithout(std::wstring_view text, std::wstring_view dropped) {
    std::wstring result;
    for (const wchar_t c : text) {
        if (dropped.find(c) == std::wstring_view::npos) {
            result += Upper(c);
        }
    }
    return result;
}

// Lower case letters count as invalid, so "Readme.txt" is treated as a name that can get an alias,
// "README.TXT" is not.
bool IsValidShortName(std::wstring_view name) {
    const size_t dot = name.find(L'.');
    const std::wstring_view base = name.substr(0, dot);
    const std::wstring_view extension =
        dot == std::wstring_view::npos ? std::wstring_view() : name.substr(dot + 1);
    if (base.empty() || base.size() > kMaxBase || extension.size() > kMaxExtension ||
        extension.find(L'.') != std::wstring_view::npos) {
        return false;
    }
    for (const wchar_t c : name) {
        if (c == L' ' || c == L'+' || c == L',' || c == L';' || c == L'=' || c == L'[' || c == L']' ||
            c > 0x7F || (c >= L'a' && c <= L'z')) {
            return false;
        }
    }
    return true;
}

} // namespace

bool LooksLikeShortAlias(std::wstring_view name) {
    const size_t dot = name.find(L'.');
    const std::wstring_view base = name.substr(0, dot);
    if (dot != std::wstring_view::npos &&
        (name.size() - dot - 1 > kMaxExtension || name.size() - dot - 1 == 0)) {
        return false;
    }
    const size_t tilde = base.find(L'~');
    // Asks for one to six characters before '~' and at least one after it: "PROGRA~1" has its
    // tilde at 6 and a base of 8, which just fits.
    if (tilde == std::wstring_view::npos || tilde == 0 || tilde > 6 || base.size() > kMaxBase ||
        tilde + 1 == base.size()) {
        return false;
    }
    for (size_t i = tilde + 1; i < base.size(); ++i) {
        if (base[i] < L'0' || base[i] > L'9') {
            return false;
        }
    }
    return true;
}

bool CouldBeAliasOf(std::wstring_view alias, std::wstring_view longName) {
    if (!LooksLikeShortAlias(alias) || IsValidShortName(longName)) {
        return false;
    }
    const size_t aliasDot = alias.find(L'.');
    const std::wstring aliasPrefix = UpperWithout(alias.substr(0, alias.find(L'~')), L"");
    const std::wstring aliasExtension =
        aliasDot == std::wstring_view::npos ? std::wstring() : UpperWithout(alias.substr(aliasDot + 1), L"");
    const size_t longDot = longName.rfind(L'.');
    const std::wstring longBase =
        UpperWithout(longDot == std::wstring_view::npos ? longName : longName.substr(0, longDot), L" .");
    // The cut to three characters comes after the spaces are gone: "index.html" gives "HTM".
    const std::wstring longExtension =
        longDot == std::wstring_view::npos
            ? std::wstring()
            : UpperWithout(longName.substr(longDot + 1), L" ").substr(0, kMaxExtension);
    // "PROGRA~1" and "Program Files" match: "PROGRA" begins "PROGRAMFILES" and both extensions are
    // empty. A long base shorter than the prefix compares unequal.
    return longBase.compare(0, aliasPrefix.size(), aliasPrefix) == 0 && longExtension == aliasExtension;
}
