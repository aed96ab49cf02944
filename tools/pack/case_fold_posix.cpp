#include "tools/pack/case_fold.h"

#include <clocale>
#include <cwctype>
#include <locale.h>

namespace {

// Made once; glibc builds C.UTF-8 in, so this only fails on a system without it, where ASCII folding
// is what is left.
locale_t Utf8Locale() {
    static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    return locale;
}

wchar_t FoldUnit(wchar_t unit, locale_t locale) {
    if (unit >= 0xD800 && unit <= 0xDFFF) {
        return unit;
    }
    if (locale == static_cast<locale_t>(0)) {
        return (unit >= L'a' && unit <= L'z') ? static_cast<wchar_t>(unit - L'a' + L'A') : unit;
    }
    const wint_t upper = towupper_l(static_cast<wint_t>(unit), locale);
    // A mapping that would leave the BMP cannot be a Windows one.
    return upper <= 0xFFFF ? static_cast<wchar_t>(upper) : unit;
}

} // namespace

std::wstring FoldCase(std::wstring_view units) {
    const locale_t locale = Utf8Locale();
    std::wstring folded;
    folded.reserve(units.size());
    for (const wchar_t unit : units) {
        folded.push_back(FoldUnit(unit, locale));
    }
    return folded;
}
