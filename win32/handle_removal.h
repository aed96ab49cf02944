#pragma once
// Removing a folder tree through handles only. Once the top folder is held, no path is resolved
// again: every entry is opened by its name relative to its held parent folder, never through a
// link, checked for what it is and deleted through its own handle. A folder renamed, or replaced by
// a link or junction, while it is being emptied therefore cannot redirect the deletion: the handles
// still lead to the folder that was opened, wherever it now is.
#include <cstdint>

#include <windows.h>

// A GetTickCount64() value after which a removal stops; kNoDeadline never comes.
inline constexpr uint64_t kNoDeadline = UINT64_MAX;

// A folder whose entries are removed needs these rights: listing and attributes.
inline constexpr DWORD kListingFolderAccess = FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE;

// A folder held for removal needs these rights: listing, attributes, deletion.
inline constexpr DWORD kRemovalFolderAccess =
    DELETE | FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | SYNCHRONIZE;

// Deletes every entry below the held folder, depth first, in one pass: a folder link or junction
// is deleted as a link, never followed; a hard link removes that one name. Every entry gets its
// attempt whatever failed before. True when all of them went.
bool RemoveFolderContents(HANDLE folder, uint64_t deadlineTick = kNoDeadline);

// Deletes the entry that handle holds (it needs DELETE and attribute access): POSIX semantics and
// ignoring a read-only mark where the system has them, so the name goes at once. Elsewhere a
// read-only mark is cleared first, but only on an entry with one name: the mark belongs to the file,
// not the name, and clearing it would clear it for a hard link outside the tree as well. The name
// goes once every handle to the entry is closed.
bool DeleteThroughHandle(HANDLE entry, bool isFolder);

// True when the handle holds a folder itself, not a link or junction to one.
bool IsRealFolderHandle(HANDLE entry);
