#pragma once
// A file of a folder's listing, opened for the ZIP writer: on Windows without following a link that
// may have taken its place since the listing; on Linux as the listing found it (a link to a file
// inside the folder is read through). Throws PackError when it cannot be opened or read.
#include <memory>
#include <string>

#include "tools/pack/zip_archive_writer.h"

std::unique_ptr<ZipContentSource> OpenListedFile(const std::string& path);
