#pragma once
// Removing a folder tree through handles only. Once the top folder is held, no path is resolved
// again: every entry is opened by its name relative to its held parent folder, never through a
// link, checked for what it is and deleted through its own handle. A folder renamed, or replaced by
// a link or junction, while it is being emptied therefore cannot redirect the deletion: the handles
// still lead to the folder that was opened, wherever it now is.
#include <cstdint>

#include <windows.h>

// A folder whose entries are removed needs these rights: listing and attributes.
inline constexpr DWORD kListingFolderAccess = FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE;

// A folder held for removal needs these rights: listing, attributes, deletion.
inline constexpr DWORD kRemovalFolderAccess =
    DELETE | FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | SYNCHRONIZE;

// Deadlines are GetTickCount64() values; from that tick on nothing more is started.
inline constexpr uint64_t kNoDeadline = UINT64_MAX;

inline bool DeadlinePassed(uint64_t deadlineTick) {
    return deadlineTick != kNoDeadline && GetTickCount64() >= deadlineTick;
}

// Folders deeper than this below the held one are not looked into (they stay, and so does every
// folder above them). The Win32 path limit (32,767 characters) names at most 16,383 levels of
// one-letter names; only relative native opens build deeper trees.
inline constexpr size_t kMaxRemovalDepth = 16384;

// Deletes every entry below the held folder, depth first, in one pass: a folder link or junction
// is deleted as a link, never followed; a hard link removes that one name. Every entry gets its
// attempt whatever failed before. True when all of them went.
//
// The walk keeps its own path instead of recursing: it holds one handle per level of the current
// path (at most kMaxRemovalDepth) and the part of each of those folders' listings not yet visited.
// The deadline is checked before each entry and each listing chunk; once it has passed, the walk
// closes what it holds and returns false, and what is left is the caller's to cover with a marker.
bool RemoveFolderContents(HANDLE folder, uint64_t deadlineTick = kNoDeadline);

// Deletes the entry that handle holds (it needs DELETE and attribute access): POSIX semantics and
// ignoring a read-only mark where the system has them, so the name goes at once. Elsewhere a
// read-only mark is cleared first, but only on an entry with one name: the mark belongs to the file,
// not the name, and clearing it would clear it for a hard link outside the tree as well. The name
// goes once every handle to the entry is closed.
bool DeleteThroughHandle(HANDLE entry, bool isFolder);

// True when the handle holds a folder itself, not a link or junction to one.
bool IsRealFolderHandle(HANDLE entry);
