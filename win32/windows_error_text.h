#pragma once
// A Windows error as an administrator reads it in a log: its number and the system's own text.
#include <string>

#include <windows.h>

// "error 5: Access is denied." (the text without its line break); "error N" alone when the system
// has no text for it.
std::wstring WindowsErrorText(DWORD error);
