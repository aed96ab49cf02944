#include "win32/nt_relative_open.h"

#include <winternl.h>

namespace {

using NtOpenFileFunction = NTSTATUS(NTAPI*)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, PIO_STATUS_BLOCK, ULONG,
                                            ULONG);

// Looked up in ntdll, which every process has loaded before its first instruction: no import entry,
// so the executable's import table keeps to the known DLLs.
NtOpenFileFunction FindNtOpenFile() {
    static const auto function = reinterpret_cast<NtOpenFileFunction>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtOpenFile")));
    return function;
}

constexpr size_t kMaxNameBytes = 0xFFFE;

} // namespace

HANDLE OpenEntryInFolder(HANDLE folder, std::wstring_view name, EntryKind kind, ACCESS_MASK access) {
    const NtOpenFileFunction ntOpenFile = FindNtOpenFile();
    if (ntOpenFile == nullptr || name.empty() || name.size() * sizeof(wchar_t) > kMaxNameBytes) {
        return INVALID_HANDLE_VALUE;
    }
    UNICODE_STRING objectName;
    objectName.Buffer = const_cast<wchar_t*>(name.data());
    objectName.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
    objectName.MaximumLength = objectName.Length;
    OBJECT_ATTRIBUTES attributes;
    // Names come from listing the folder itself: matched exactly, also in a case-sensitive folder.
    InitializeObjectAttributes(&attributes, &objectName, 0, folder, nullptr);
    const bool isFolder = kind == EntryKind::kFolder;
    const ULONG sharing = isFolder ? FILE_SHARE_READ | FILE_SHARE_WRITE
                                   : FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    const ULONG options = FILE_OPEN_REPARSE_POINT | FILE_OPEN_FOR_BACKUP_INTENT |
                          FILE_SYNCHRONOUS_IO_NONALERT |
                          (isFolder ? FILE_DIRECTORY_FILE : FILE_NON_DIRECTORY_FILE);
    const ACCESS_MASK fullAccess = access | SYNCHRONIZE | (isFolder ? FILE_LIST_DIRECTORY : 0);
    HANDLE handle = nullptr;
    IO_STATUS_BLOCK status;
    if (!NT_SUCCESS(ntOpenFile(&handle, fullAccess, &attributes, &status, sharing, options))) {
        return INVALID_HANDLE_VALUE;
    }
    return handle;
}
