#pragma once
// Entry names: decoding, and the filter that keeps every presented element inside the folder it is
// copied to.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// UTF-8 when the entry says so (flag bit 11), else the OEM code page; nullopt for an empty name or
// bytes that are not valid in that encoding.
std::optional<std::wstring> DecodeZipName(const std::string& stored, bool utf8);

struct ZipPath {
    std::vector<std::wstring> components;  // one per folder level, the element's own name last
    bool isFolder = false;                 // the name ended in a separator
};

// Splits a name at '/' and '\'. Empty and "." components are dropped ("a//./b" is "a/b"), a trailing
// separator marks a folder. nullopt when nothing is left, the name is absolute ('/' or '\' first), or
// any other component is not a safe name (package/safe_name.h).
std::optional<ZipPath> SplitSafeZipPath(std::wstring_view name);
