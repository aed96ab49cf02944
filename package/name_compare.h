#pragma once
// Whether the data file name stored in a header block names the file being read. Letter case does
// not matter; nothing else may differ.
//
// Windows: the system default locale's linguistic comparison (ignoring case, digits as numbers,
// linguistic casing) may refuse; a verdict of "equal" (or a failed call) is confirmed by the
// ordinal case-insensitive comparison, so names that only sort alike are still refused.
// Elsewhere: the ordinal case-insensitive comparison alone, upper-casing each UTF-16 code unit
// with the simple mappings of Basic Latin and Latin-1 (a-z, U+00E0..U+00FE without U+00F7, and
// U+00FF to U+0178); other code units must match exactly.
#include <string>

bool DataFileNamesMatch(const std::wstring& storedName, const std::wstring& dataFileName);
