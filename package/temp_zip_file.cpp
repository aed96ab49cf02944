#include "package/temp_zip_file.h"

TempZipFile::TempZipFile(const std::wstring& path, SECURITY_ATTRIBUTES* security)
    : handle_(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ, security,
                          CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr)) {}

bool TempZipFile::Delete() {
    if (!IsOpen()) {
        return true;
    }
    FILE_DISPOSITION_INFO disposition = {};
    disposition.DeleteFile = TRUE;
    const bool marked =
        SetFileInformationByHandle(handle_, FileDispositionInfo, &disposition, sizeof(disposition)) != 0;
    CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    return marked;
}
