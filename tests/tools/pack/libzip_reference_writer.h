#pragma once
// libzip writing a listed folder as the Linux packager once did (libzip's defaults, UTF-8 names, the
// files' times): the independent reference for the headers our writer gives readers.
#include <filesystem>
#include <vector>

#include "tools/pack/archive.h"

// Throws std::runtime_error naming what libzip refused.
void WriteWithLibzip(const std::vector<FolderEntry>& entries, const std::filesystem::path& archive,
                     int level);
