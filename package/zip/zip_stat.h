#pragma once
// The STATSTG record of one node, as enumerators and Stat report it.
#include <windows.h>
#include <objbase.h>

#include "package/zip/zip_archive.h"

// Name allocated with CoTaskMemAlloc (the caller frees it) unless flag is STATFLAG_NONAME; the root is
// named after the archive file. Storages report size 0 and streams their uncompressed size; nodes
// without an entry of their own report zero times. E_OUTOFMEMORY when the name cannot be allocated.
HRESULT FillZipStat(const ZipArchive& archive, size_t node, DWORD flag, STATSTG& stat);
