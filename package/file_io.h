#pragma once
// The file handle the reader passes around: a Win32 HANDLE on Windows, a POSIX descriptor elsewhere.
// kNoFile stands for "no file" (INVALID_HANDLE_VALUE on Windows, -1 elsewhere).
#include <cstdint>

#ifdef _WIN32
#include <windows.h>
using FileHandle = HANDLE;
inline const FileHandle kNoFile = INVALID_HANDLE_VALUE;
#else
using FileHandle = int;
inline constexpr FileHandle kNoFile = -1;
#endif

// Reads exactly length bytes; false on a failed read or when the file ends first.
bool ReadExact(FileHandle file, uint8_t* data, uint32_t length);

// Writes exactly length bytes; false on a failed or short write.
bool WriteExact(FileHandle file, const uint8_t* data, uint32_t length);
