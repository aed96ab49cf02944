#pragma once
// Opening an entry by its name relative to a folder handle the caller holds, through the native
// NtOpenFile: the name is looked up in that very folder, whatever has since been renamed or linked
// in place of the folder's path. The entry itself is opened, never what a link or junction points
// at (FILE_OPEN_REPARSE_POINT).
#include <string_view>

#include <windows.h>

enum class EntryKind {
    kFolder,
    kFile,
};

// INVALID_HANDLE_VALUE when it cannot be opened (also when it is not of the kind asked for, or
// NtOpenFile cannot be found); GetLastError then tells why (ERROR_FILE_NOT_FOUND, ERROR_DIRECTORY for
// a file asked for as a folder, ERROR_SHARING_VIOLATION, ...). A folder is opened for listing without delete
// sharing, so that nobody else can delete or rename it while it is held; a file shares everything.
HANDLE OpenEntryInFolder(HANDLE folder, std::wstring_view name, EntryKind kind, ACCESS_MASK access);

// Creates name in folder as a new entry of that kind (an existing one is never opened), with
// descriptor as its security (null: inherited from folder), and returns a handle with access and
// sharing; INVALID_HANDLE_VALUE when it cannot be created. The name is looked up in the held folder
// only, so no link anywhere on the folder's path can send the creation elsewhere. fileAttributes are the
// new file's (FILE_ATTRIBUTE_TEMPORARY for one that is soon deleted).
HANDLE CreateEntryInFolder(HANDLE folder, std::wstring_view name, EntryKind kind, ACCESS_MASK access,
                           ULONG sharing, PSECURITY_DESCRIPTOR descriptor,
                           ULONG fileAttributes = FILE_ATTRIBUTE_NORMAL);

// The entry's attributes as folder's own listing shows them; INVALID_FILE_ATTRIBUTES when it is
// not listed or the listing cannot be read. The listing marks a link where an open of the link
// itself may not (Wine presents a host's symbolic link as a reparse point only there). Ask each
// folder handle once: a listing keeps the first name it was asked for.
DWORD ListedAttributes(HANDLE folder, std::wstring_view name);
