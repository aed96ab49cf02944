#pragma once
// A read-only IStorage over a ZIP file, for when the shell cannot bind the archive itself: folders are
// storages, files are streams (see zip_entry_stream.h), elements are enumerated in archive order. An
// archive is presented whole or not at all: one that the directory reader (zip_directory.h) or the tree
// (zip_tree.h: names, duplicates, case clashes) refuses does not open. Opening with any write, create or
// convert mode gives STG_E_ACCESSDENIED, as do all changing methods; unknown names (and a stream opened
// as a storage or the reverse) give STG_E_FILENOTFOUND. Sub-storages, enumerators and streams keep the
// archive open after the root is released. No exception leaves any method or OpenZipFileStorage: when
// memory runs out they return E_OUTOFMEMORY.
#include <cstdint>
#include <string>

#include <windows.h>
#include <objidl.h>

// S_OK and the root storage over an archive the caller holds open (the storage reads through its own
// duplicate of the handle, so nothing reopens the file by name); name is the root storage's name.
// *declaredBytes is the sum of the declared sizes of the files presented, what copying the whole tree
// will write. Otherwise a failure HRESULT (the handle's error, or STG_E_DOCFILECORRUPT for an archive
// that is refused, with *refusal, when given, saying why) and *storage = nullptr.
HRESULT OpenZipFileStorage(HANDLE file, const wchar_t* name, IStorage** storage, uint64_t* declaredBytes,
                           std::string* refusal = nullptr);
