#pragma once
// Unpacking the decrypted ZIP file into the work folder. The Windows shell's compressed-folder
// handler presents the archive as a storage (folders as storages, files as streams); where the shell
// has no such handler, the launcher's own read-only ZIP storage takes its place. The storage tree is
// then copied into new folders and files. The copy is best effort: only failing to get a storage for
// the archive counts as a failed unpacking.
#include <string>

#include <windows.h>

#include <objidl.h>

// True when the archive could be bound to a storage and the copy was run.
bool UnpackZipFile(const std::wstring& zipPath, const std::wstring& folder);

// Creates folder (nothing is copied into a folder that already exists) and copies the storage's
// elements into it, sub-storages as sub-folders. A sub-storage that cannot be opened ends the copy
// of the rest of its parent; a stream that cannot be opened is skipped.
void CopyStorageToFolder(IStorage* storage, const std::wstring& folder);

// Writes stat.cbSize bytes of the stream to a new file at path in pieces of at most 64 KiB, then
// gives it the element's creation, access and write times. A copy that stops early leaves the
// partial file with the times of its creation.
void CopyStreamToFile(IStream* stream, const STATSTG& stat, const std::wstring& path);
