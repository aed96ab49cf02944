#pragma once
// Listing a held folder through its handle, in chunks, with each entry's file identity. Entries are
// read whole before the caller changes anything, so that deleting cannot make the listing skip one.
#include <cstdint>
#include <string>
#include <vector>

#include <windows.h>

#include "win32/file_identity.h"

struct ListedEntry {
    std::wstring name;
    DWORD attributes = 0;
    FileIdentity identity;
};

// A folder's entries one listing chunk (one buffer of the system's, a bounded piece of work) at a
// time, through the handle, from its first entry on: the 128-bit form where the system has it, else
// the 64-bit one.
class FolderChunks {
  public:
    explicit FolderChunks(HANDLE folder) : folder_(folder) {}
    // Appends the next chunk's entries but "." and ".."; false when there are no more (or the
    // listing failed).
    bool Next(std::vector<ListedEntry>& listed);

  private:
    HANDLE folder_;
    std::vector<uint64_t> buffer_; // aligned for the records
    bool extended_ = true;
    bool first_ = true;
};

// Appends every entry of folder but "." and "..". The 128-bit listing (FILE_ID_EXTD_DIR_INFO) is
// used where the system has it, else the 64-bit one (FILE_ID_BOTH_DIR_INFO; Wine 8 refuses the
// former with ERROR_INVALID_PARAMETER). Before each chunk the deadline (a GetTickCount64() value) is
// checked: false when it has passed, with what was read so far appended. A listing that fails for
// another reason ends there and counts as read: whatever it missed keeps its folder from being
// deleted, so nothing is reported removed that is not.
bool ListFolder(HANDLE folder, uint64_t deadlineTick, std::vector<ListedEntry>& listed);
