#include "win32/file_identity.h"

#include <cstring>
#include <cwchar>

#include <winternl.h>

#include "win32/ntdll_function.h"

namespace {

using NtQueryInformationFileFunction = NTSTATUS(NTAPI*)(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG, ULONG);
constexpr ULONG kFileInternalInformation = 6;

// The file index alone: no volume information is read.
bool ReadFileIndex(HANDLE entry, uint64_t& index) {
    static const auto query = FindInNtdll<NtQueryInformationFileFunction>("NtQueryInformationFile");
    IO_STATUS_BLOCK status;
    LARGE_INTEGER value;
    if (query == nullptr || query(entry, &status, &value, sizeof value, kFileInternalInformation) < 0) {
        return false;
    }
    index = static_cast<uint64_t>(value.QuadPart);
    return true;
}

bool IsReFS(HANDLE onVolume) {
    wchar_t fileSystem[MAX_PATH + 1];
    return GetVolumeInformationByHandleW(onVolume, nullptr, 0, nullptr, nullptr, nullptr, fileSystem,
                                         MAX_PATH + 1) != 0 &&
           std::wcscmp(fileSystem, L"ReFS") == 0;
}

} // namespace

FileIdentity IdentityFrom128(const FILE_ID_128& id) {
    static_assert(sizeof id.Identifier == 2 * sizeof(uint64_t));
    FileIdentity identity;
    // The first eight bytes become low, the rest high. OpenByIdentity copies them back in this
    // order, so the two must change together.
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
    // Widened before the shift, as shifting a 32-bit value by 32 is undefined. High 1 and low 2
    // give 0x100000002.
    identity = IdentityFrom64((uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow);
    return true;
}

VolumeIdentityReader::VolumeIdentityReader(HANDLE onVolume) {
    FileIdentity full;
    uint64_t index = 0;
    indexSuffices_ = ReadFileIdentity(onVolume, full) && ReadFileIndex(onVolume, index) && full.high == 0 &&
                     full.low == index && !IsReFS(onVolume);
}

bool VolumeIdentityReader::Read(HANDLE entry, FileIdentity& identity) const {
    if (!indexSuffices_) {
        return ReadFileIdentity(entry, identity);
    }
    uint64_t index = 0;
    if (!ReadFileIndex(entry, index)) {
        return false;
    }
    identity = IdentityFrom64(index);
    return true;
}

HANDLE OpenByIdentity(HANDLE volumeHint, const FileIdentity& identity, DWORD access) {
    FILE_ID_DESCRIPTOR descriptor = {};
    descriptor.dwSize = sizeof descriptor;
    // Backup semantics are needed to open folders; the reparse flag opens a link itself.
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT;
    const DWORD sharing = FILE_SHARE_READ | FILE_SHARE_WRITE;
    if (!identity.only64) {
        descriptor.Type = ExtendedFileIdType;
        std::memcpy(descriptor.ExtendedFileId.Identifier, &identity.low, sizeof identity.low);
        std::memcpy(descriptor.ExtendedFileId.Identifier + sizeof identity.low, &identity.high,
                    sizeof identity.high);
        const HANDLE handle = OpenFileById(volumeHint, &descriptor, access, sharing, nullptr, flags);
        // Systems before Windows 8 open by 64-bit IDs only, which NTFS's are, zero-extended.
        if (handle != INVALID_HANDLE_VALUE || GetLastError() != ERROR_INVALID_PARAMETER ||
            identity.high != 0) {
            return handle;
        }
    }
    // Reached with a 64-bit ID, or with a refused 128-bit one whose upper half is zero, so low
    // alone loses nothing.
    descriptor.Type = FileIdType;
    descriptor.FileId.QuadPart = static_cast<LONGLONG>(identity.low);
    return OpenFileById(volumeHint, &descriptor, access, sharing, nullptr, flags);
}
