#include "win32/nt_relative_open.h"

#include <winternl.h>

#include <cstdint>
#include <vector>

#include "win32/ntdll_function.h"

namespace {

using NtOpenFileFunction = NTSTATUS(NTAPI*)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, PIO_STATUS_BLOCK, ULONG,
                                            ULONG);
using NtCreateFileFunction = NTSTATUS(NTAPI*)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, PIO_STATUS_BLOCK,
                                              PLARGE_INTEGER, ULONG, ULONG, ULONG, ULONG, PVOID, ULONG);

NtOpenFileFunction FindNtOpenFile() {
    // Looked up on the first call and kept for the life of the process; a null result is kept too.
    static const auto function = FindInNtdll<NtOpenFileFunction>("NtOpenFile");
    return function;
}

using NtQueryDirectoryFileFunction = NTSTATUS(NTAPI*)(HANDLE, HANDLE, PIO_APC_ROUTINE, PVOID,
                                                      PIO_STATUS_BLOCK, PVOID, ULONG, FILE_INFORMATION_CLASS,
                                                      BOOLEAN, PUNICODE_STRING, BOOLEAN);

using RtlNtStatusToDosErrorFunction = ULONG(NTAPI*)(NTSTATUS);

// Callers tell "not there" from "there, but not for us" by the last error, as with CreateFileW.
void SetLastErrorFrom(NTSTATUS status) {
    static const auto toDosError = FindInNtdll<RtlNtStatusToDosErrorFunction>("RtlNtStatusToDosError");
    // Without the translator the exact cause is lost, but the last error still reports a failure.
    SetLastError(toDosError != nullptr ? toDosError(status) : ERROR_GEN_FAILURE);
}

NtCreateFileFunction FindNtCreateFile() {
    static const auto function = FindInNtdll<NtCreateFileFunction>("NtCreateFile");
    return function;
}

// UNICODE_STRING holds its length in bytes in 16 bits. The largest even value, 65,534, allows
// 32,767 characters of two bytes.
constexpr size_t kMaxNameBytes = 0xFFFE;

bool FitsUnicodeString(std::wstring_view name) {
    // An empty name is refused because, relative to a folder handle, it would stand for that
    // folder itself.
    return !name.empty() && name.size() * sizeof(wchar_t) <= kMaxNameBytes;
}

UNICODE_STRING AsUnicodeString(std::wstring_view name) {
    UNICODE_STRING text;
    // Points at the caller's characters without copying them, so they must stay alive until the
    // native call returns. No terminator is needed, as Length bounds the text.
    text.Buffer = const_cast<wchar_t*>(name.data());
    text.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
    text.MaximumLength = text.Length;
    return text;
}

} // namespace

HANDLE OpenEntryInFolder(HANDLE folder, std::wstring_view name, EntryKind kind, ACCESS_MASK access) {
    const NtOpenFileFunction ntOpenFile = FindNtOpenFile();
    if (ntOpenFile == nullptr || !FitsUnicodeString(name)) {
        return INVALID_HANDLE_VALUE;
    }
    UNICODE_STRING objectName = AsUnicodeString(name);
    OBJECT_ATTRIBUTES attributes;
    // Names come from listing the folder itself: matched exactly, also in a case-sensitive folder.
    InitializeObjectAttributes(&attributes, &objectName, 0, folder, nullptr);
    const bool isFolder = kind == EntryKind::kFolder;
    // A folder is held without delete sharing: while the handle is open, others cannot open it
    // with DELETE access. Files allow that.
    const ULONG sharing = isFolder ? FILE_SHARE_READ | FILE_SHARE_WRITE
                                   : FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    // A link is opened itself, not its target, and the last option makes the call fail when the
    // entry is not of the expected kind.
    const ULONG options = FILE_OPEN_REPARSE_POINT | FILE_OPEN_FOR_BACKUP_INTENT |
                          FILE_SYNCHRONOUS_IO_NONALERT |
                          (isFolder ? FILE_DIRECTORY_FILE : FILE_NON_DIRECTORY_FILE);
    // Synchronous handles require SYNCHRONIZE. Folders also get the listing right, so that the
    // same handle can be used to read their entries.
    const ACCESS_MASK fullAccess = access | SYNCHRONIZE | (isFolder ? FILE_LIST_DIRECTORY : 0);
    HANDLE handle = nullptr;
    IO_STATUS_BLOCK status;
    const NTSTATUS result = ntOpenFile(&handle, fullAccess, &attributes, &status, sharing, options);
    if (!NT_SUCCESS(result)) {
        SetLastErrorFrom(result);
        return INVALID_HANDLE_VALUE;
    }
    return handle;
}

HANDLE CreateEntryInFolder(HANDLE folder, std::wstring_view name, EntryKind kind, ACCESS_MASK access,
                           ULONG sharing, PSECURITY_DESCRIPTOR descriptor, ULONG fileAttributes) {
    const NtCreateFileFunction ntCreateFile = FindNtCreateFile();
    if (ntCreateFile == nullptr || !FitsUnicodeString(name)) {
        return INVALID_HANDLE_VALUE;
    }
    UNICODE_STRING objectName = AsUnicodeString(name);
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &objectName, 0, folder, descriptor);
    const bool isFolder = kind == EntryKind::kFolder;
    const ULONG options =
        FILE_SYNCHRONOUS_IO_NONALERT | (isFolder ? FILE_DIRECTORY_FILE : FILE_NON_DIRECTORY_FILE);
    HANDLE handle = nullptr;
    IO_STATUS_BLOCK status;
    const NTSTATUS result = ntCreateFile(&handle, access | SYNCHRONIZE, &attributes, &status, nullptr,
                                         fileAttributes, sharing, FILE_CREATE, options, nullptr, 0);
    if (!NT_SUCCESS(result)) {
        SetLastErrorFrom(result);
        return INVALID_HANDLE_VALUE;
    }
    return handle;
}

DWORD ListedAttributes(HANDLE folder, std::wstring_view name) {
    static const auto query = FindInNtdll<NtQueryDirectoryFileFunction>("NtQueryDirectoryFile");
    // A name with a wildcard would match others; such names cannot be files' names anyway.
    if (query == nullptr || !FitsUnicodeString(name) ||
        name.find_first_of(L"*?<>\"") != std::wstring_view::npos) {
        return INVALID_FILE_ATTRIBUTES;
    }
    UNICODE_STRING mask = AsUnicodeString(name);
    // One record: its fixed part and the longest name.
    std::vector<uint64_t> buffer((sizeof(FILE_DIRECTORY_INFORMATION) + kMaxNameBytes) / sizeof(uint64_t) + 1);
    IO_STATUS_BLOCK status;
    const NTSTATUS result = query(folder, nullptr, nullptr, nullptr, &status, buffer.data(),
                                  static_cast<ULONG>(buffer.size() * sizeof(uint64_t)),
                                  FileDirectoryInformation, TRUE, &mask, TRUE);
    if (!NT_SUCCESS(result)) {
        SetLastErrorFrom(result);
        return INVALID_FILE_ATTRIBUTES;
    }
    const auto* record = reinterpret_cast<const FILE_DIRECTORY_INFORMATION*>(buffer.data());
    if (record->FileNameLength != name.size() * sizeof(wchar_t)) {
        return INVALID_FILE_ATTRIBUTES;
    }
    return record->FileAttributes;
}
