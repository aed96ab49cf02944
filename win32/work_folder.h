#pragma once
// The work folder: the fresh folder in the user's temporary folder that the archive is unpacked
// into and the packaged program runs from, removed with everything in it when the launcher exits.
#include <cstdint>
#include <string>

#include <windows.h>

#include "win32/handle_removal.h"

// A fresh folder name: a GUID in registry form, "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (38
// characters, upper-case hex). Empty when no GUID could be made or formatted.
std::wstring MakeGuidName();

// folder + '\' + name, except that no backslash is added after a folder ending in '\' or ':'.
// An empty folder still gets the backslash; '/' is an ordinary character; name is not looked at.
std::wstring JoinPath(const std::wstring& folder, const std::wstring& name);

// Removes folder and everything below it, depth first, in one pass. The folder is opened once by
// its path ("\\?\" form, so long paths work); below it nothing is looked up by path again: every
// entry is opened relative to its held parent and deleted through its own handle (see
// handle_removal.h). Folder links (reparse points) are removed as links and never followed, and
// read-only marks do not keep anything, except on a file with another name outside the tree. Every
// entry gets its attempt whatever failed before. True only if everything below and the folder
// itself were removed; when the folder cannot be opened for deletion, what is inside is still
// removed and the result is false. From deadlineTick on (a GetTickCount64() value) nothing more is
// started: the handles are closed and the result is false (see RemoveFolderContents).
bool RemoveTree(const std::wstring& folder, uint64_t deadlineTick = kNoDeadline);

// Opens folder itself, never a link's target, with the rights RemoveHeldTree needs and reading its
// owner, without delete sharing. INVALID_HANDLE_VALUE when it cannot be opened so (also when someone
// else holds it without delete sharing).
HANDLE HoldFolderForRemoval(const std::wstring& folder);

// RemoveTree for a folder already held (HoldFolderForRemoval): empties it and deletes it through
// the handle. A link is deleted as a link; a file is refused. Past the deadline the folder itself is
// not deleted either.
bool RemoveHeldTree(HANDLE folder, uint64_t deadlineTick = kNoDeadline);

// Opens folder itself, never a link's target, with listing access and without delete sharing: while
// the handle is open nobody can rename, remove or replace the folder, so paths below it lead where
// they led when it was opened. INVALID_HANDLE_VALUE when it cannot be opened or is not a real folder
// (a link, a file).
HANDLE HoldRealFolder(const std::wstring& folder);

// True when nothing by that name is there any more (a path that cannot be looked at for another
// reason counts as still there).
bool IsGone(const std::wstring& path);
