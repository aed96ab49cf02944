#include "win32/handle_removal.h"

#include <cstdint>
#include <string>
#include <vector>

#include "win32/nt_relative_open.h"
#include "win32/win_holders.h"

namespace {

// Windows 10 1607 and 1809 additions, which the headers show only to builds that require those
// releases; this build runs on older ones and falls back where the system refuses them.
constexpr auto kFileDispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
constexpr DWORD kDispositionDelete = 0x1;
constexpr DWORD kDispositionPosixSemantics = 0x2;
constexpr DWORD kDispositionIgnoreReadOnly = 0x10;

constexpr DWORD kEntryAccess = DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES;
constexpr size_t kListingBufferBytes = 64 * 1024;

struct ListedEntry {
    std::wstring name;
    DWORD attributes;
    int64_t fileId;
};

bool IsDotName(const std::wstring& name) {
    return name == L"." || name == L"..";
}

// Every entry of the held folder, read before anything is deleted, so that deleting cannot make
// the listing skip an entry.
std::vector<ListedEntry> ListFolder(HANDLE folder) {
    std::vector<ListedEntry> listed;
    std::vector<uint64_t> buffer(kListingBufferBytes / sizeof(uint64_t)); // aligned for the records
    FILE_INFO_BY_HANDLE_CLASS infoClass = FileIdBothDirectoryRestartInfo;
    while (GetFileInformationByHandleEx(folder, infoClass, buffer.data(), kListingBufferBytes) != 0) {
        infoClass = FileIdBothDirectoryInfo;
        const auto* bytes = reinterpret_cast<const uint8_t*>(buffer.data());
        for (size_t offset = 0;;) {
            const auto* record = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(bytes + offset);
            std::wstring name(record->FileName, record->FileNameLength / sizeof(wchar_t));
            if (!IsDotName(name)) {
                listed.push_back({std::move(name), record->FileAttributes, record->FileId.QuadPart});
            }
            if (record->NextEntryOffset == 0) {
                break;
            }
            offset += record->NextEntryOffset;
        }
    }
    return listed;
}

bool ClearReadOnlyMark(HANDLE entry, const FILE_BASIC_INFO& basic) {
    FILE_BASIC_INFO cleared = basic;
    cleared.FileAttributes &= ~DWORD{FILE_ATTRIBUTE_READONLY};
    if (cleared.FileAttributes == 0) {
        cleared.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    }
    // Zero times are left as they are.
    cleared.CreationTime.QuadPart = 0;
    cleared.LastAccessTime.QuadPart = 0;
    cleared.LastWriteTime.QuadPart = 0;
    cleared.ChangeTime.QuadPart = 0;
    return SetFileInformationByHandle(entry, FileBasicInfo, &cleared, sizeof cleared) != 0;
}

// True when the entry's read-only mark was the reason and is now cleared.
bool ClearOwnReadOnlyMark(HANDLE entry, bool isFolder) {
    FILE_BASIC_INFO basic;
    if (GetFileInformationByHandleEx(entry, FileBasicInfo, &basic, sizeof basic) == 0 ||
        (basic.FileAttributes & FILE_ATTRIBUTE_READONLY) == 0) {
        return false;
    }
    if (!isFolder) {
        FILE_STANDARD_INFO standard;
        if (GetFileInformationByHandleEx(entry, FileStandardInfo, &standard, sizeof standard) == 0 ||
            standard.NumberOfLinks != 1) {
            return false;
        }
    }
    return ClearReadOnlyMark(entry, basic);
}

bool HasFileId(HANDLE entry, int64_t fileId) {
    BY_HANDLE_FILE_INFORMATION info;
    return GetFileInformationByHandle(entry, &info) != 0 &&
           ((int64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow) == fileId;
}

bool RemoveEntry(HANDLE parent, const ListedEntry& listed) {
    const bool listedAsFolder = (listed.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const OwnedFile entry(OpenEntryInFolder(
        parent, listed.name, listedAsFolder ? EntryKind::kFolder : EntryKind::kFile, kEntryAccess));
    // An entry replaced since the listing (or a link that the system followed after all) is not the
    // one listed: it is left alone.
    if (!entry.IsOpen() || !HasFileId(entry.Get(), listed.fileId)) {
        return false;
    }
    // Only a real folder by the listing and by the handle is looked into; a link is deleted as a link.
    const bool lookInto = listedAsFolder && (listed.attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 &&
                          IsRealFolderHandle(entry.Get());
    const bool emptied = !lookInto || RemoveFolderContents(entry.Get());
    // The folder is deleted even after a failure below: it then fails too, because it is not empty.
    const bool deleted = DeleteThroughHandle(entry.Get(), listedAsFolder);
    return emptied && deleted;
}

} // namespace

bool RemoveFolderContents(HANDLE folder, uint64_t deadlineTick) {
    if (GetTickCount64() >= deadlineTick) {
        return false;
    }
    bool allRemoved = true;
    for (const ListedEntry& listed : ListFolder(folder)) {
        if (!RemoveEntry(folder, listed)) {
            allRemoved = false;
        }
    }
    return allRemoved;
}

bool DeleteThroughHandle(HANDLE entry, bool isFolder) {
    DWORD posixFlags = kDispositionDelete | kDispositionPosixSemantics | kDispositionIgnoreReadOnly;
    if (SetFileInformationByHandle(entry, kFileDispositionInfoEx, &posixFlags, sizeof posixFlags) != 0) {
        return true;
    }
    FILE_DISPOSITION_INFO disposition = {TRUE};
    if (SetFileInformationByHandle(entry, FileDispositionInfo, &disposition, sizeof disposition) != 0) {
        return true;
    }
    return ClearOwnReadOnlyMark(entry, isFolder) &&
           SetFileInformationByHandle(entry, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

bool IsRealFolderHandle(HANDLE entry) {
    FILE_ATTRIBUTE_TAG_INFO tag;
    return GetFileInformationByHandleEx(entry, FileAttributeTagInfo, &tag, sizeof tag) != 0 &&
           (tag.FileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ==
               FILE_ATTRIBUTE_DIRECTORY;
}
