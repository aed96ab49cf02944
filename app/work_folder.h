#pragma once
// The work folder: the fresh folder in the user's temporary folder that the archive is unpacked
// into and the packaged program runs from, removed with everything in it when the launcher exits.
#include <string>

// A fresh folder name: a GUID in registry form, "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (38
// characters, upper-case hex). Empty when no GUID could be made or formatted.
std::wstring MakeGuidName();

// folder + '\' + name, except that no backslash is added after a folder ending in '\' or ':'.
// An empty folder still gets the backslash; '/' is an ordinary character; name is not looked at.
std::wstring JoinPath(const std::wstring& folder, const std::wstring& name);

// Removes folder and everything below it, depth first. No attribute is changed, so a read-only
// file stays, and so does every folder above it. Every entry gets its attempt whatever failed
// before. True only if everything below and the folder itself were removed.
bool RemoveTree(const std::wstring& folder);
