#pragma once
// The "\\?\" form of a full path, which the system takes as it is, past MAX_PATH (260 characters)
// and without the rewriting of trailing dots and spaces or device names. Work folder paths are made
// from the temporary folder's full path and safe names only, so nothing is lost by skipping the
// rewriting.
#include <string>

// "C:\x" -> "\\?\C:\x", "\\server\share\x" -> "\\?\UNC\server\share\x"; a path already in a
// "\\?\" or "\\.\" form, or not a full path with a backslash, is returned unchanged.
std::wstring LongPathForm(const std::wstring& path);
