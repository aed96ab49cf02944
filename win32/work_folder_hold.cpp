#include "win32/work_folder_hold.h"

#include "win32/handle_removal.h"
#include "win32/leftover_marker.h"
#include "win32/nt_relative_open.h"
#include "win32/work_folder_security.h"

namespace {

// Listing and creating below, reading its attributes and security; no delete access (see the header).
constexpr DWORD kHoldAccess = FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY |
                              FILE_READ_ATTRIBUTES | READ_CONTROL;

// Enough to delete the marker through its handle at the end.
constexpr DWORD kMarkerAccess = DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | SYNCHRONIZE;

} // namespace

WorkFolderHold::~WorkFolderHold() {
    Release();
    if (Covered()) {
        CloseHandle(marker_);
    }
}

bool WorkFolderHold::Cover(HANDLE root, const std::wstring& name, PSECURITY_DESCRIPTOR descriptor) {
    if (Covered()) {
        return false;
    }
    name_ = name;
    // No sharing at all: while this launcher runs, nobody else opens it.
    marker_ = CreateEntryInFolder(root, name + kLeftoverMarkerSuffix, EntryKind::kFile, kMarkerAccess, 0,
                                  descriptor);
    return Covered();
}

void WorkFolderHold::EndCover(HANDLE root, bool left) {
    left = left || keepCover_;
    if (!Covered()) {
        if (left && !name_.empty()) {
            WriteLeftoverMarker(root, name_);
        }
        return;
    }
    if (!left) {
        DeleteThroughHandle(marker_, false);
    }
    CloseHandle(marker_);
    marker_ = INVALID_HANDLE_VALUE;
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
    reportedAccess_ = ReportedAccessEntries(handle_);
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
