/*
 * Creates the work folder and keeps the very handle that its creation returned, so it is never
 * unheld in between. The identity is read through that handle while it is open; Release closes
 * only the handle and leaves name, identity and flags readable.
 */
#include "win32/work_folder_hold.h"

#include "win32/nt_relative_open.h"

namespace {

// Listing and creating below, reading its attributes and security; no delete access (see the header).
constexpr DWORD kHoldAccess = FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY |
                              FILE_READ_ATTRIBUTES | READ_CONTROL;

} // namespace

bool WorkFolderHold::Create(HANDLE root, const std::wstring& name, PSECURITY_DESCRIPTOR descriptor) {
    Release();
    handle_ = CreateEntryInFolder(root, name, EntryKind::kFolder, kHoldAccess,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, descriptor);
    if (!IsHeld()) {
        return false;
    }
    // Set before the identity is read, so it stays true when that read fails.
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
