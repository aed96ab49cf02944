#pragma once
// The "\\?\" form of a full path, which the system takes as it is, past MAX_PATH (260 characters)
// and without the rewriting of trailing dots and spaces or device names. Work folder paths are made
// from the temporary folder's full path and safe names only, so nothing is lost by skipping the
// rewriting.
#include <string>

// "C:\x" -> "\\?\C:\x", "\\server\share\x" -> "\\?\UNC\server\share\x"; a path already in a
// "\\?\" or "\\.\" form, or not a full path with a backslash, is returned unchanged.
std::wstring LongPathForm(const std::wstring& path);

// The path in its usual form while it is shorter than limit (MAX_PATH for a file, MAX_PATH - 1 for
// a folder, which programs take with a backslash added), for programs that build paths from it;
// longer, in the "\\?\" form, which only a system with long paths enabled takes.
std::wstring UsualFormWithin(const std::wstring& path, size_t limit);
