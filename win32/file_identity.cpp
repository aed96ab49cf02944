#include "win32/file_identity.h"

#include <cstring>

FileIdentity IdentityFrom128(const FILE_ID_128& id) {
    static_assert(sizeof id.Identifier == 2 * sizeof(uint64_t));
    FileIdentity identity;
    std::memcpy(&identity.low, id.Identifier, sizeof identity.low);
    std::memcpy(&identity.high, id.Identifier + sizeof identity.low, sizeof identity.high);
    return identity;
}

FileIdentity IdentityFrom64(uint64_t id) {
    FileIdentity identity;
    identity.low = id;
    identity.only64 = true;
    return identity;
}

bool SameFile(const FileIdentity& a, const FileIdentity& b) {
    if (a.only64 || b.only64) {
        return a.high == 0 && b.high == 0 && a.low == b.low;
    }
    return a.low == b.low && a.high == b.high;
}

bool ReadFileIdentity(HANDLE entry, FileIdentity& identity) {
    FILE_ID_INFO full;
    if (GetFileInformationByHandleEx(entry, FileIdInfo, &full, sizeof full) != 0) {
        identity = IdentityFrom128(full.FileId);
        return true;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileInformationByHandle(entry, &info) == 0) {
        return false;
    }
    identity = IdentityFrom64((uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow);
    return true;
}
