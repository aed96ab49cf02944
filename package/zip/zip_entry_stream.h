#pragma once
// The read-only IStream over one file entry: stored entries are read straight from the archive, deflated
// ones inflated on demand into the caller's buffer through a 16 KiB input buffer, so no entry is ever
// held whole in memory. Read returns S_OK when it filled the buffer and S_FALSE with fewer bytes at the
// end of the entry. The read that delivers the last byte also checks the CRC-32 and, for deflated data,
// that the compressed stream ends there; when a check fails, or the data is truncated or malformed,
// that Read and every later one fails (HRESULT_FROM_WIN32(ERROR_CRC) for a CRC mismatch,
// STG_E_DOCFILECORRUPT for bad data, STG_E_READFAULT when the file cannot be read) and reports 0 bytes,
// so a damaged entry is never delivered whole. Writing, seeking and cloning are not offered.
#include <windows.h>
#include <objbase.h>

#include <memory>

#include "package/zip/zip_archive.h"

// STG_E_UNIMPLEMENTEDFUNCTION for encrypted entries and methods other than stored (0) and deflated (8),
// STG_E_DOCFILECORRUPT for a malformed local header.
HRESULT CreateZipEntryStream(const std::shared_ptr<const ZipArchive>& archive, size_t node, IStream** stream);
