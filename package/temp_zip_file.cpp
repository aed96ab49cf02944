#include "package/temp_zip_file.h"

#include "win32/nt_relative_open.h"

TempZipFile::TempZipFile(HANDLE folder, const std::wstring& name, PSECURITY_DESCRIPTOR descriptor)
    // Temporary: the system's cache need not write out a file that lives only while it is unpacked.
    : handle_(CreateEntryInFolder(folder, name, EntryKind::kFile, GENERIC_READ | GENERIC_WRITE | DELETE,
                                  FILE_SHARE_READ, descriptor, FILE_ATTRIBUTE_TEMPORARY)) {}

bool TempZipFile::Delete() {
    if (!IsOpen()) {
        return true;
    }
    FILE_DISPOSITION_INFO disposition = {};
    disposition.DeleteFile = TRUE;
    const bool marked =
        SetFileInformationByHandle(handle_, FileDispositionInfo, &disposition, sizeof(disposition)) != 0;
    // Closed even when marking failed; resetting the handle makes the destructor's later Delete a
    // no-op.
    CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    return marked;
}
