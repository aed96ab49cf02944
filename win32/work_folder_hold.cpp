#include "win32/work_folder_hold.h"

#include <cstring>

#include "win32/nt_relative_open.h"

namespace {

// Listing and creating below, reading its attributes and security; no delete access (see the header).
constexpr DWORD kHoldAccess = FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY |
                              FILE_READ_ATTRIBUTES | READ_CONTROL;

bool UpperHalfIsZero(const FILE_ID_128& id) {
    for (size_t i = sizeof(ULONGLONG); i < sizeof id.Identifier; ++i) {
        if (id.Identifier[i] != 0) {
            return false;
        }
    }
    return true;
}

} // namespace

bool ReadFileIdentity(HANDLE entry, FileIdentity& identity) {
    FILE_ID_INFO info;
    if (GetFileInformationByHandleEx(entry, FileIdInfo, &info, sizeof info) != 0) {
        identity.volumeSerial = info.VolumeSerialNumber;
        identity.fileId = info.FileId;
        return true;
    }
    BY_HANDLE_FILE_INFORMATION basic;
    if (GetFileInformationByHandle(entry, &basic) == 0) {
        return false;
    }
    const ULONGLONG index = (ULONGLONG{basic.nFileIndexHigh} << 32) | basic.nFileIndexLow;
    identity.volumeSerial = basic.dwVolumeSerialNumber;
    identity.fileId = {};
    std::memcpy(identity.fileId.Identifier, &index, sizeof index);
    return true;
}

HANDLE OpenByIdentity(HANDLE volumeHint, const FileIdentity& identity, DWORD access) {
    FILE_ID_DESCRIPTOR descriptor = {};
    descriptor.dwSize = sizeof descriptor;
    descriptor.Type = ExtendedFileIdType;
    descriptor.ExtendedFileId = identity.fileId;
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT;
    const DWORD sharing = FILE_SHARE_READ | FILE_SHARE_WRITE;
    const HANDLE handle = OpenFileById(volumeHint, &descriptor, access, sharing, nullptr, flags);
    // Systems before Windows 8 know only 64-bit IDs; an NTFS ID is the same number zero-extended.
    if (handle != INVALID_HANDLE_VALUE || GetLastError() != ERROR_INVALID_PARAMETER ||
        !UpperHalfIsZero(identity.fileId)) {
        return handle;
    }
    descriptor.Type = FileIdType;
    std::memcpy(&descriptor.FileId, identity.fileId.Identifier, sizeof descriptor.FileId);
    return OpenFileById(volumeHint, &descriptor, access, sharing, nullptr, flags);
}

bool WorkFolderHold::Create(HANDLE root, const std::wstring& name, PSECURITY_DESCRIPTOR descriptor) {
    Release();
    handle_ = CreateEntryInFolder(root, name, EntryKind::kFolder, kHoldAccess,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, descriptor);
    if (!IsHeld()) {
        return false;
    }
    created_ = true;
    name_ = name;
    identityKnown_ = ReadFileIdentity(handle_, identity_);
    if (!identityKnown_) {
        Release();
        return false;
    }
    return true;
}

void WorkFolderHold::Release() {
    if (IsHeld()) {
        CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
    }
}
