#pragma once
// The ZIP side of packing: listing a folder, zipping it (deflate, ZIP64 when needed, UTF-8 names,
// modification times kept: our own writer on zlib, zip_archive_writer.h), and checking that the
// program is a file. A .zip input is read
// with the launcher's own reader (zip_input.h).
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "tools/pack/entry_names.h"
#include "tools/pack/zip_archive_writer.h"

struct FolderEntry {
    std::string name; // inside the archive: '/'-separated, a folder's name ends in '/'
    std::string path; // on disk: what is read for it
    time_t modified = 0;
    uint64_t size = 0; // a file's, when it was listed
};

struct FolderListing {
    std::vector<FolderEntry> entries;  // sorted by name
    std::vector<std::string> problems; // one line each: what cannot be packed, and why
};

// Every file and folder under folder, named by its path inside it (links are not resolved for the
// name). A symbolic link to a regular file inside the folder is packed under the link's own name with
// the file's content; links to folders, links that lead outside the folder, broken links, devices,
// sockets and pipes are problems, and nothing outside the folder is read. On Windows every link,
// junction or other reparse point is a problem and is never followed. Throws PackError when the
// folder itself cannot be read.
FolderListing ListFolder(const std::string& folder);

// Writes the archive of entries into zip, from its position 0. Throws PackError on failure,
// Interrupted when a signal arrives.
// Compression of a zipped folder's files: kStoreLevel stores them, 1 to 9 deflate at that level.
constexpr int kStoreLevel = kZipStoreLevel;
constexpr int kDefaultLevel = 6;
class TemporaryFile;
void ZipFolder(const std::vector<FolderEntry>& entries, TemporaryFile& zip, int level = kDefaultLevel);

struct ArchiveEntry {
    EntryName name;
    uint64_t size = 0;
    time_t modified = 0;
};

// Whether program (Windows path, '\' or '/', any letter case, as the launcher will open it) names a
// file entry, not a folder.
bool NamesFileEntry(const std::vector<std::string>& names, const std::string& program);
