#pragma once
// The work folder: the fresh folder in the user's temporary folder that the archive is unpacked
// into and the packaged program runs from, removed with everything in it when the launcher exits.
#include <string>

#include <windows.h>

// A fresh folder name: a GUID in registry form, "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (38
// characters, upper-case hex). Empty when no GUID could be made or formatted.
std::wstring MakeGuidName();

// folder + '\' + name, except that no backslash is added after a folder ending in '\' or ':'.
// An empty folder still gets the backslash; '/' is an ordinary character; name is not looked at.
std::wstring JoinPath(const std::wstring& folder, const std::wstring& name);

// Removes folder and everything below it, depth first, in one pass. A file or folder that refuses
// deletion while marked read-only has the mark cleared and is tried again. Folder links (reparse
// points) are removed as links and never followed, and every folder is held against being renamed
// or replaced while its entries are deleted, so nothing outside the tree is ever reached. Every
// entry gets its attempt whatever failed before. True only if everything below and the folder
// itself were removed.
bool RemoveTree(const std::wstring& folder);

// Opens folder itself, never a link's target, with listing access and without delete sharing: while
// the handle is open nobody can rename, remove or replace the folder, so paths below it lead where
// they led when it was opened. INVALID_HANDLE_VALUE when it cannot be opened or is not a real folder
// (a link, a file).
HANDLE HoldRealFolder(const std::wstring& folder);

// True when nothing by that name is there any more (a path that cannot be looked at for another
// reason counts as still there).
bool IsGone(const std::wstring& path);
