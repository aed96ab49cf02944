#include "tools/pack/case_fold.h"

#include <windows.h>

// On Windows the system's own simple upper-case mapping, unit by unit (LCMapStringEx with the
// invariant locale, so no user's language changes it); surrogates are left as NTFS leaves them.
std::wstring FoldCase(std::wstring_view units) {
    std::wstring folded;
    folded.reserve(units.size());
    for (const wchar_t unit : units) {
        wchar_t upper = unit;
        if ((unit < 0xD800 || unit > 0xDFFF) && LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, &unit,
                                                              1, &upper, 1, nullptr, nullptr, 0) != 1) {
            upper = unit;
        }
        folded.push_back(upper);
    }
    return folded;
}
