#pragma once
// IEnumSTATSTG over the direct elements of one folder node, in archive order.
#include <windows.h>
#include <objbase.h>

#include <memory>

#include "package/zip/zip_archive.h"

IEnumSTATSTG* CreateZipElementEnum(std::shared_ptr<const ZipArchive> archive, size_t folder);
