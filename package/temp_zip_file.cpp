#include "package/temp_zip_file.h"

TempZipFile::TempZipFile(const std::wstring& path, SECURITY_ATTRIBUTES* security)
    : handle_(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ, security,
                          CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr)) {}

void TempZipFile::Delete() {
    if (!IsOpen()) {
        return;
    }
    FILE_DISPOSITION_INFO disposition = {};
    disposition.DeleteFile = TRUE;
    SetFileInformationByHandle(handle_, FileDispositionInfo, &disposition, sizeof(disposition));
    CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
}
