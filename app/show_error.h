#pragma once
// The error box every failure of the launcher ends in: OK only, no icon, the base name as caption.
#include <string>

// Shows message with "%config%" replaced by the data file name; returns the MessageBoxW result.
int ShowError(const std::wstring& message);
