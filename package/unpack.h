#pragma once
// Unpacking the decrypted ZIP file into the work folder. The Windows shell's compressed-folder
// handler presents the archive as a storage (folders as storages, files as streams); where the shell
// cannot bind or read it, whatever it had made is removed and the launcher's own read-only ZIP
// storage fills the same folder, reading through the handle the caller holds. The storage tree is
// copied into new folders and files. Unpacking succeeds only when every element was copied whole
// into a folder and files that did not exist before; a name that is not one safe component fails it,
// whichever storage gave it.
//
// Every entry is created by its name relative to its parent folder's handle, never by a path, so no
// link or rename on the way can send it elsewhere, and a new entry is never a link. Open handles stay
// bounded whatever the archive holds: the folders on the current path are held (without delete
// sharing, so nobody can rename or remove them while their contents are written), and so are those of
// the few files queued for the pool of threads that writes our own storage's files
// (package/parallel_copy.h); each file is closed once written. What keeps other users from changing what was
// unpacked before the program runs is the work folder's own descriptor (win32/work_folder_security.h), which
// everything below inherits: in a root that others may write to, they cannot open anything inside it. The
// user's own processes could change the files anyway, held or not.
#include <cstdint>
#include <string>

#include <windows.h>

#include <objidl.h>

// Where the archive may be read from: the shell's handler first (it finds its handler through the
// user's file associations and opens the file by name), or only our own storage, which reads through
// the held handle.
enum class UnpackSource {
    kShellFirst,
    kBuiltInOnly,
};

// Unpacks the archive in zipFile (opened for reading by the caller, who keeps it open and
// unchanged) into the folder the caller created empty and holds (folderHandle); everything below
// inherits its security. zipPath names the same file for the shell. False when anything was not
// unpacked whole; what was created stays for the caller to remove. createdEntries is set to the
// files and folders that stay below the folder (what a failed shell copy made and then removed is
// not counted). When our own storage refused the archive, *archiveRefusal (when given) says why in
// words.
bool UnpackZipFile(HANDLE zipFile, const std::wstring& zipPath, HANDLE folderHandle, UnpackSource source,
                   uint64_t& createdEntries, std::string* archiveRefusal = nullptr);

// Copies the storage's elements into the held folder, sub-storages as new sub-folders. False at the
// first element that cannot be enumerated, opened, named safely, created or copied whole; the copy
// stops there. Adds one to createdEntries for every file and folder created.
bool CopyStorageIntoFolder(IStorage* storage, HANDLE folder, uint64_t& createdEntries);

// Creates folder by its path (it must not exist yet) and copies the storage into it with
// CopyStorageIntoFolder; the folder counts as created too.
bool CopyStorageToFolder(IStorage* storage, const std::wstring& folder, uint64_t& createdEntries);

// Writes the stream to a new file name in the held folder in pieces of at most 64 KiB; the stream must
// hold exactly stat.cbSize bytes. Then gives the file the element's creation, access and write times
// and closes it. False when the file exists already or the copy is not whole; a partial file stays
// (and counts as created).
bool CopyStreamToFile(IStream* stream, const STATSTG& stat, HANDLE folder, const std::wstring& name,
                      uint64_t& createdEntries);
