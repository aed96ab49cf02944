#pragma once
// How Windows file systems compare names, approximated on Linux. NTFS upper-cases each UTF-16 code
// unit through its own table (simple one-to-one mappings, Basic Multilingual Plane only) and compares
// the results. Here each code unit goes through towupper in the C.UTF-8 locale, glibc's simple
// upper-case mapping of its Unicode version: the same kind of mapping, so ASCII, Latin, Greek, Cyrillic
// and the other cased scripts fold alike; surrogates (characters beyond the BMP) are left as they are,
// as NTFS leaves them. Where the tables differ (characters cased in a newer Unicode than the volume's
// table, or the few that map onto ASCII such as U+0131 and U+017F), names may be found equal that
// Windows keeps apart: a refusal too many, never a file lost. The Windows packager asks the system
// (case_fold_windows.cpp).
#include <string>
#include <string_view>

// units: UTF-16 code units, one per wchar_t.
std::wstring FoldCase(std::wstring_view units);
