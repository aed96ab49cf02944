#pragma once
// Command-line texts turned into the UTF-16 fields of a data file, with their limits checked.
#include <cstddef>
#include <string>

// Throws PackError naming what when text is not UTF-8 or longer than maxUnits UTF-16 code units.
std::wstring TextField(const std::string& text, size_t maxUnits, const std::string& what);

// A data file name as the launcher can match it: ends in "_data" (any letter case) and holds no
// folder separator. Throws PackError otherwise.
std::wstring DataFileNameField(const std::string& name);
