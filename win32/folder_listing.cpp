/*
 * Reads a held folder's entries in 64 KiB chunks and turns each record into a ListedEntry.
 * ListFolder calls FolderChunks::Next until it returns false or the deadline passes; between
 * calls, extended_ remembers which record form works and first_ whether the listing must still be
 * started.
 */
#include "win32/folder_listing.h"

#include "win32/handle_removal.h"

namespace {

constexpr size_t kChunkBytes = 64 * 1024;

FileIdentity IdentityOf(const FILE_ID_EXTD_DIR_INFO& record) {
    return IdentityFrom128(record.FileId);
}

FileIdentity IdentityOf(const FILE_ID_BOTH_DIR_INFO& record) {
    return IdentityFrom64(static_cast<uint64_t>(record.FileId.QuadPart));
}

// The records of one chunk; both forms share these fields, under the same names.
template <class Record> void AppendRecords(const uint8_t* bytes, std::vector<ListedEntry>& listed) {
    for (size_t offset = 0;;) {
        const auto* record = reinterpret_cast<const Record*>(bytes + offset);
        // FileNameLength counts bytes and the name has no terminator: a length of 10 means five
        // characters.
        std::wstring name(record->FileName, record->FileNameLength / sizeof(wchar_t));
        if (name != L"." && name != L"..") {
            listed.push_back({std::move(name), record->FileAttributes, IdentityOf(*record)});
        }
        if (record->NextEntryOffset == 0) {
            return;
        }
        // The offset is relative to the current record, not to the chunk; zero marks the last one.
        offset += record->NextEntryOffset;
    }
}

} // namespace

bool FolderChunks::Next(std::vector<ListedEntry>& listed) {
    buffer_.resize(kChunkBytes / sizeof(uint64_t));
    for (;;) {
        // The restart classes begin at the first entry even if the handle was listed before; the
        // others continue from the handle's position.
        const FILE_INFO_BY_HANDLE_CLASS infoClass =
            extended_ ? (first_ ? FileIdExtdDirectoryRestartInfo : FileIdExtdDirectoryInfo)
                      : (first_ ? FileIdBothDirectoryRestartInfo : FileIdBothDirectoryInfo);
        if (GetFileInformationByHandleEx(folder_, infoClass, buffer_.data(), kChunkBytes) != 0) {
            break;
        }
        // The first refusal of the 128-bit form means the system or the file system lacks it.
        if (!(extended_ && first_ && GetLastError() != ERROR_NO_MORE_FILES)) {
            return false;
        }
        // first_ stays true, so the 64-bit form also starts from the beginning. A second failure
        // returns false above, so the loop cannot go on.
        extended_ = false;
    }
    first_ = false;
    const auto* bytes = reinterpret_cast<const uint8_t*>(buffer_.data());
    if (extended_) {
        AppendRecords<FILE_ID_EXTD_DIR_INFO>(bytes, listed);
    } else {
        AppendRecords<FILE_ID_BOTH_DIR_INFO>(bytes, listed);
    }
    return true;
}

bool ListFolder(HANDLE folder, uint64_t deadlineTick, std::vector<ListedEntry>& listed) {
    FolderChunks chunks(folder);
    for (;;) {
        if (DeadlinePassed(deadlineTick)) {
            return false;
        }
        if (!chunks.Next(listed)) {
            return true;
        }
    }
}
