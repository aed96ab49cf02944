#pragma once
// The read-only IStream over one file entry (the checks are ZipEntryReader's, zip_entry_reader.h).
// Read returns S_OK when it filled the buffer and S_FALSE with fewer bytes at the end of the entry.
// When the data does not match its declared size or CRC, or the archive cannot be read, that Read
// and every later one fails and reports 0 bytes (HRESULT_FROM_WIN32(ERROR_CRC) for a CRC mismatch,
// STG_E_DOCFILECORRUPT for bad data, STG_E_READFAULT when the file cannot be read), so a damaged entry
// is never delivered whole. Writing, seeking and cloning are not offered.
#include <windows.h>
#include <objbase.h>

#include <memory>

#include "package/zip/zip_archive.h"

// STG_E_UNIMPLEMENTEDFUNCTION for encrypted entries and methods other than stored (0) and deflated (8),
// STG_E_DOCFILECORRUPT for a stored entry whose two sizes differ. May throw std::bad_alloc.
HRESULT CreateZipEntryStream(const std::shared_ptr<const ZipArchive>& archive, size_t node, IStream** stream);
