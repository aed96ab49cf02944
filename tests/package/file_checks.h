#pragma once
// What the tests read back from the file system to compare with what they expected, and the data
// they write.
#include <cstdint>
#include <map>
#include <string>

#include <windows.h>

// A new empty folder in the temporary folder, named prefix and a fresh GUID; empty on failure.
std::wstring MakeScratchFolder(const std::wstring& prefix);

// Relative path -> content; folders as "path\" with empty content.
using FolderTree = std::map<std::wstring, std::string>;

// Everything below folder; empty when folder cannot be searched. A file that cannot be opened
// (one still held open without sharing, say) reads as empty.
FolderTree ReadFolderTree(const std::wstring& folder);

// Read through an attributes-only handle, since reading the content could move the access time.
// False when the file cannot be opened.
bool ReadFileTimes(const std::wstring& path, FILETIME& created, FILETIME& accessed, FILETIME& written);

// Whether the file system under folder keeps a creation time that is set (Wine's does not).
bool KeepsCreationTimes(const std::wstring& folder);

FILETIME Ticks(uint64_t ticks);

// size bytes that differ from one piece to the next.
std::string Pattern(size_t size, uint32_t seed);

inline bool operator==(const FILETIME& a, const FILETIME& b) {
    return a.dwLowDateTime == b.dwLowDateTime && a.dwHighDateTime == b.dwHighDateTime;
}
