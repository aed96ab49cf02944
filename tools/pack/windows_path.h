#pragma once
// The packager's paths on Windows: UTF-8 from the command line becomes the \\?\ form of the full path,
// so that long paths and names Win32 would otherwise rewrite (trailing dots and spaces, device names)
// reach the file system as they are. Windows errors become errno values for the messages.
#include <string>

#include <windows.h>

// L"" when path is not valid UTF-8 or cannot be made full (GetLastError says why).
std::wstring WindowsPath(const std::string& path);

// CreateFileW on WindowsPath(path); INVALID_HANDLE_VALUE with the error set on failure.
HANDLE OpenPath(const std::string& path, DWORD access, DWORD share, DWORD disposition, DWORD flags,
                SECURITY_ATTRIBUTES* security = nullptr);

// The errno value nearest to a Windows error code.
int ErrnoFromWindowsError(DWORD error);
