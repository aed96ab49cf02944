#pragma once
// Entry names: decoding, case folding, and the check that keeps every presented element inside the
// folder it is copied to. Decoding and case folding are the platform's (zip_names_windows.cpp: the
// code pages and the file system's upper-case mapping); the native build, which has neither, gets a
// portable stand-in (zip_names_portable.cpp) so the reader can be tested and fuzzed on Linux.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// UTF-8 when the entry says so (flag bit 11), else the OEM code page; nullopt for an empty name or
// bytes that are not valid in that encoding. The stand-in decodes UTF-8 strictly (no overlong forms,
// surrogates or values past U+10FFFF) and reads other names as Latin-1.
std::optional<std::wstring> DecodeZipName(const std::string& stored, bool utf8);

// The name as the file system compares it: the invariant upper-case mapping on Windows; the stand-in
// maps ASCII letters only.
std::wstring FoldZipNameCase(std::wstring_view name);

struct ZipPath {
    std::vector<std::wstring> components; // one per folder level, the element's own name last
    bool isFolder = false;                // the name ended in a separator
};

// Splits a name at '/' and '\'. Empty and "." components are dropped ("a//./b" is "a/b"), a trailing
// separator marks a folder. nullopt when nothing is left, the name is absolute ('/' or '\' first), or
// any other component is not a safe name (package/safe_name.h).
std::optional<ZipPath> SplitSafeZipPath(std::wstring_view name);
