#pragma once
// The names the launcher derives from its own module path. Pure text rules, no system calls.
#include <string>

struct LauncherPaths {
    std::wstring programFolder; // empty, or ends with ':' or '\'; folder + file name = module path
    std::wstring programFileName;
    std::wstring baseName;     // file name up to its last '.'
    std::wstring dataFileName; // base name + "_data", never an extension
    std::wstring dataFilePath; // JoinPath(program folder, data file name)
};

// Splits at the last ':' or '\' ('/' is no separator), then the file name at its last '.'.
LauncherPaths DeriveLauncherPaths(const std::wstring& modulePath);
