#pragma once
// Everything the storage objects share about one open archive. Every storage, enumerator and stream
// holds the archive through a shared pointer, so the file stays open until the last of them is released,
// whatever order the caller releases them in.
#include <windows.h>

#include <memory>
#include <string>

#include "package/zip/zip_directory.h"
#include "package/zip/zip_file.h"
#include "package/zip/zip_tree.h"

struct ZipArchive {
    std::unique_ptr<ZipFile> file;
    ZipDirectory directory;
    ZipTree tree;
    std::wstring name; // the archive file's own name, reported as the root storage's name
};

// S_OK and the archive, read through a duplicate of an open handle; name is reported as the root
// storage's name. The duplication's error, or STG_E_DOCFILECORRUPT when the directory or tree is
// refused, and then *refusal (when given) says why in words (zip_refusal_text.h). May throw
// std::bad_alloc.
HRESULT OpenZipArchive(HANDLE file, const wchar_t* name, std::shared_ptr<const ZipArchive>& archive,
                       std::string* refusal = nullptr);
