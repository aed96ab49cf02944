#pragma once
// The ZIP side of packing, through libzip: listing an archive, zipping a folder (deflate, ZIP64
// when needed, UTF-8 names, modification times kept), and checking that the program is a file.
#include <ctime>
#include <string>
#include <vector>

struct FolderEntry {
    std::string name; // inside the archive: '/'-separated, a folder's name ends in '/'
    std::string path; // on disk
    time_t modified = 0;
};

// Every file and folder under folder, sorted by name. Throws PackError for anything else
// (devices, sockets, links to folders, names that are not UTF-8).
std::vector<FolderEntry> ListFolder(const std::string& folder);

// Writes the archive of entries to zipPath (replacing it). Throws PackError on failure.
void ZipFolder(const std::vector<FolderEntry>& entries, const std::string& zipPath);

// Entry names of an existing archive. Throws PackError when it is not a readable ZIP archive.
std::vector<std::string> ZipEntryNames(const std::string& zipPath);

// Whether program (Windows path, '\' or '/', any letter case, as the launcher will open it)
// names a file entry, not a folder.
bool NamesFileEntry(const std::vector<std::string>& names, const std::string& program);
