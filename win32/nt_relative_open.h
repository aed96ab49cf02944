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
// NtOpenFile cannot be found). A folder is opened for listing without delete sharing, so that
// nobody else can delete or rename it while it is held; a file shares everything.
HANDLE OpenEntryInFolder(HANDLE folder, std::wstring_view name, EntryKind kind, ACCESS_MASK access);
