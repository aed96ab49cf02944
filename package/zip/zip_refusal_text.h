#pragma once
// A refusal of the directory reader in words, for a publisher: "entry 3: its central record runs past
// the directory". The entry is counted from 1, as ZipRefusal holds it.
#include <string>

#include "package/zip/zip_directory.h"

std::string DescribeZipRefusal(const ZipRefusal& refusal);

// Why the tree (zip_tree.h) refuses an archive whose directory was read: it does not tell which name.
inline constexpr char kZipTreeRefusalText[] =
    "its names are not all unpacked: one is unsafe or cannot be decoded, or two meet at one place on disk";
