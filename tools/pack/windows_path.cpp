#include "tools/pack/windows_path.h"

#include <cerrno>
#include <optional>

#include "tools/pack/utf16.h"

std::wstring WindowsPath(const std::string& path) {
    const std::optional<std::wstring> units = Utf8ToUtf16(path);
    // An embedded null would end the string early in the Win32 calls and make them act on a
    // shorter path.
    if (!units || units->empty() || units->find(L'\0') != std::wstring::npos) {
        SetLastError(ERROR_INVALID_NAME);
        return L"";
    }
    if (units->starts_with(L"\\\\?\\")) {
        return *units;
    }
    // GetFullPathNameW makes '/' into '\' and resolves "." and ".." as Win32 would; the prefix then
    // stops any further rewriting.
    const DWORD needed = GetFullPathNameW(units->c_str(), 0, nullptr, nullptr);
    if (needed == 0) {
        return L"";
    }
    std::wstring full(needed, L'\0');
    const DWORD written = GetFullPathNameW(units->c_str(), needed, full.data(), nullptr);
    // The first call returns the size with the terminating null, the second the length without it,
    // so success means written is below needed. A larger value means the full path grew between
    // the calls, for example after a change of the current folder.
    if (written == 0 || written >= needed) {
        return L"";
    }
    full.resize(written);
    // Checked before the network case, since "\\.\" begins with two backslashes as well.
    if (full.starts_with(L"\\\\.\\")) {
        return full; // a device path stays what it names
    }
    if (full.starts_with(L"\\\\")) {
        // "\\server\share\f" becomes "\\?\UNC\server\share\f"; substr(2) takes off the two leading
        // backslashes.
        return L"\\\\?\\UNC\\" + full.substr(2);
    }
    return L"\\\\?\\" + full;
}

HANDLE OpenPath(const std::string& path, DWORD access, DWORD share, DWORD disposition, DWORD flags,
                SECURITY_ATTRIBUTES* security) {
    const std::wstring wide = WindowsPath(path);
    if (wide.empty()) {
        return INVALID_HANDLE_VALUE;
    }
    return CreateFileW(wide.c_str(), access, share, security, disposition, flags, nullptr);
}

int ErrnoFromWindowsError(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_INVALID_DRIVE:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
        return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_DIRECTORY:
        return ENOTDIR;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_PARAMETER:
        return EINVAL;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return ENOMEM;
    // Codes without a closer match are reported as a general input/output error.
    default:
        return EIO;
    }
}
