#pragma once
// UTF-8 (command line, file names) to and from the UTF-16 code units that data files store, one
// code unit per wchar_t as in PackageHeader.
#include <optional>
#include <string>

// Nothing when text is not valid UTF-8 (overlong forms, surrogates and values above U+10FFFF
// included).
std::optional<std::wstring> Utf8ToUtf16(const std::string& text);

// Unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(const std::wstring& units);
