#pragma once
// Which file an entry is, within its volume: the 128-bit file ID (FILE_ID_INFO,
// FILE_ID_EXTD_DIR_INFO), or only a 64-bit one where the system gives no more (the older listing,
// systems without FILE_ID_INFO). ReFS keeps only the 128-bit ID unique; NTFS's 64-bit ID is its
// 128-bit ID with the upper half zero.
#include <cstdint>

#include <windows.h>

struct FileIdentity {
    uint64_t low = 0;
    uint64_t high = 0; // zero when only 64 bits are known
    bool only64 = false;
};

FileIdentity IdentityFrom128(const FILE_ID_128& id);
FileIdentity IdentityFrom64(uint64_t id);

// Two full IDs match when all 128 bits do. A 64-bit ID matches only a 128-bit one whose upper half
// is zero and whose lower half is that ID: that is how NTFS extends its IDs, and an ID with upper
// bits (ReFS) cannot be told apart by its lower half, so it never matches a 64-bit one.
bool SameFile(const FileIdentity& a, const FileIdentity& b);

// The identity of the entry the handle holds: FILE_ID_INFO where the system has it, else the 64-bit
// index. False when neither can be read.
bool ReadFileIdentity(HANDLE entry, FileIdentity& identity);

// Identities of the entries of one volume, read at the cost of the file system. The full read
// (FILE_ID_INFO) also fetches the volume's serial number, which is the same for every entry of a
// volume and which Wine 8 asks its mount manager (another process) for on every call: about 0.5 ms
// an entry against a few microseconds for the file index alone (FileInternalInformation). So what a
// volume needs is decided once, from a handle on it: where its 128-bit IDs are its 64-bit indexes
// extended with zeros (NTFS; Wine), the index alone tells its entries apart, as the 64-bit form
// that SameFile matches against either listing; elsewhere (ReFS, or when the index cannot be read)
// every entry gets the full read.
class VolumeIdentityReader {
  public:
    explicit VolumeIdentityReader(HANDLE onVolume);
    // As ReadFileIdentity, for an entry on the volume of the handle given at construction.
    bool Read(HANDLE entry, FileIdentity& identity) const;
    bool IndexSuffices() const { return indexSuffices_; }

  private:
    bool indexSuffices_ = false;
};

// Opens the entry with that identity on the volume of volumeHint (a handle on any entry there),
// never a link's target, with access and read and write sharing: the entry itself, wherever it has
// been moved on the volume, and nothing that took its name. INVALID_HANDLE_VALUE when it cannot be
// found or opened; GetLastError tells which (ERROR_SHARING_VIOLATION: there, but held).
HANDLE OpenByIdentity(HANDLE volumeHint, const FileIdentity& identity, DWORD access);
