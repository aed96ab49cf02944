#pragma once
// The two paths the launcher asks the system for at start-up.
#include <cstdint>
#include <string>

// This executable's full path, growing the buffer from 33 characters by doubling. Returns what the
// last GetModuleFileNameW call returned, or 0 when the path did not fit in 32769 characters (the
// cut path is kept then). A failed call leaves the path empty.
uint32_t GetModulePath(std::wstring& modulePath);

// The user's temporary folder, with the trailing backslash that GetTempPathW gives it, from
// GetTempPath2W where the system has it, else GetTempPathW. Returns the second call's result, or 0
// (and an empty path) when the first call fails.
uint32_t GetTempFolder(std::wstring& tempPath);
