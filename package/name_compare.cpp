/*
 * Decides whether two data file names are equal apart from letter case. The Windows version asks
 * the linguistic comparison first and the ordinal one second, and the ordinal verdict is needed
 * for a match. The other version compares upper-cased code units one by one.
 */
#include "package/name_compare.h"

#ifdef _WIN32

#include <windows.h>

bool DataFileNamesMatch(const std::wstring& storedName, const std::wstring& dataFileName) {
    // Its result is deliberately ignored: on failure the structure stays zeroed but for its size.
    NLSVERSIONINFOEX version = {};
    static_assert(sizeof(version) == 32);
    version.dwNLSVersionInfoSize = sizeof(version);
    GetNLSVersionEx(COMPARE_STRING, LOCALE_NAME_SYSTEM_DEFAULT, &version);

    const DWORD flags = NORM_IGNORECASE | SORT_DIGITSASNUMBERS | NORM_LINGUISTIC_CASING;
    const int storedLength = static_cast<int>(storedName.size());
    const int nameLength = static_cast<int>(dataFileName.size());
    int verdict = CompareStringEx(LOCALE_NAME_SYSTEM_DEFAULT, flags, storedName.c_str(), storedLength,
                                  dataFileName.c_str(), nameLength,
                                  reinterpret_cast<NLSVERSIONINFO*>(&version), nullptr, 0);
    // A failed call returns 0, which is neither of these verdicts, so it goes on to the ordinal
    // comparison just as "equal" does.
    if (verdict != CSTR_LESS_THAN && verdict != CSTR_GREATER_THAN) {
        verdict =
            CompareStringOrdinal(storedName.c_str(), storedLength, dataFileName.c_str(), nameLength, TRUE);
    }
    return verdict == CSTR_EQUAL;
}

#else

#include <cstdint>

namespace {

uint32_t UpperCodeUnit(uint32_t unit) {
    // For example 0xE9 becomes 0xC9. 0xF7 is the division sign, which has no capital although it
    // sits among the letters.
    if ((unit >= u'a' && unit <= u'z') || (unit >= 0xE0 && unit <= 0xFE && unit != 0xF7)) {
        return unit - 0x20;
    }
    // The capital of this letter lies outside Latin-1; subtracting 0x20 would give 0xDF, a
    // different letter.
    if (unit == 0xFF) {
        return 0x178;
    }
    return unit;
}

} // namespace

bool DataFileNamesMatch(const std::wstring& storedName, const std::wstring& dataFileName) {
    // Upper-casing maps one unit to one unit, so names of different lengths cannot match.
    if (storedName.size() != dataFileName.size()) {
        return false;
    }
    for (size_t i = 0; i < storedName.size(); ++i) {
        const uint32_t a = static_cast<uint32_t>(storedName[i]);
        const uint32_t b = static_cast<uint32_t>(dataFileName[i]);
        if (UpperCodeUnit(a) != UpperCodeUnit(b)) {
            return false;
        }
    }
    return true;
}

#endif
