#pragma once
// Message texts carry "%config%" where the data file name belongs.
#include <string>

// Replaces every "%config%" (case-sensitive) from start to end; inserted text is not searched again.
std::wstring ExpandConfigName(const std::wstring& message, const std::wstring& dataFileName);
