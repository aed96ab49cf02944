#pragma once
// A refusal of the directory reader in words, for a publisher: "entry 3: its central record runs past
// the directory". The entry is counted from 1, as ZipRefusal holds it.
#include <string>

#include "package/zip/zip_directory.h"

std::string DescribeZipRefusal(const ZipRefusal& refusal);
