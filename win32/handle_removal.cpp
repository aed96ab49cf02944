#include "win32/handle_removal.h"

#include <vector>

#include "win32/file_identity.h"
#include "win32/folder_listing.h"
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

// One folder on the walk's current path: its handle, its listing and how far the walk has got.
struct PathFolder {
    HANDLE handle;
    std::vector<ListedEntry> entries;
    size_t next = 0;
    bool allRemoved = true;
};

// A depth-first walk over an explicit path of held folders. The top folder's handle is the
// caller's; every other one the walk opened itself and closes, also when it stops early.
class RemovalWalk {
  public:
    RemovalWalk(HANDLE top, uint64_t deadlineTick) : identities_(top), deadlineTick_(deadlineTick) {}
    RemovalWalk(const RemovalWalk&) = delete;
    RemovalWalk& operator=(const RemovalWalk&) = delete;
    ~RemovalWalk() {
        for (size_t level = 1; level < path_.size(); ++level) {
            CloseHandle(path_[level].handle);
        }
    }

    bool Run(HANDLE top) {
        path_.push_back({top, {}});
        if (!ListInnermost()) {
            return false;
        }
        for (;;) {
            if (DeadlinePassed(deadlineTick_)) {
                return false;
            }
            PathFolder& innermost = path_.back();
            if (innermost.next < innermost.entries.size()) {
                if (!Visit(innermost.entries[innermost.next++])) {
                    return false;
                }
            } else if (path_.size() == 1) {
                return innermost.allRemoved;
            } else {
                Leave();
            }
        }
    }

  private:
    // Lists the folder last taken onto the path; false when the deadline stopped the listing.
    bool ListInnermost() {
        PathFolder& innermost = path_.back();
        return ListFolder(innermost.handle, deadlineTick_, innermost.entries);
    }

    // The innermost folder is done: it is deleted even after a failure inside it (it then fails
    // too, because it is not empty) and closed, so that its parent can go next.
    void Leave() {
        const PathFolder& done = path_.back();
        const bool removed = DeleteThroughHandle(done.handle, true) && done.allRemoved;
        CloseHandle(done.handle);
        path_.pop_back();
        if (!removed) {
            path_.back().allRemoved = false;
        }
    }

    // One listed entry of the innermost folder: deleted, or entered when it is a real folder.
    // False when the deadline stopped the listing of a folder entered.
    bool Visit(const ListedEntry& listed) {
        PathFolder& parent = path_.back();
        const bool listedAsFolder = (listed.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        OwnedFile entry(OpenEntryInFolder(parent.handle, listed.name,
                                          listedAsFolder ? EntryKind::kFolder : EntryKind::kFile,
                                          kEntryAccess));
        // An entry replaced since the listing (or a link that the system followed after all) is not
        // the one listed: it is left alone.
        FileIdentity opened;
        if (!entry.IsOpen() || !identities_.Read(entry.Get(), opened) || !SameFile(opened, listed.identity)) {
            parent.allRemoved = false;
            return true;
        }
        // Only a real folder by the listing and by the handle is looked into; a link is deleted as a
        // link.
        const bool lookInto = listedAsFolder && (listed.attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 &&
                              IsRealFolderHandle(entry.Get());
        if (lookInto && path_.size() <= kMaxRemovalDepth) {
            path_.push_back({entry.Get(), {}});
            entry.Release(); // the walk's own from here
            return ListInnermost();
        }
        // A folder too deep to look into is still tried: it goes only when it is empty.
        if (!DeleteThroughHandle(entry.Get(), listedAsFolder)) {
            parent.allRemoved = false;
        }
        return true;
    }

    // Entries are opened relative to held folders and never through a link: all of them lie on the
    // top folder's volume.
    VolumeIdentityReader identities_;
    uint64_t deadlineTick_;
    std::vector<PathFolder> path_;
};

} // namespace

bool RemoveFolderContents(HANDLE folder, uint64_t deadlineTick) {
    RemovalWalk walk(folder, deadlineTick);
    return walk.Run(folder);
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
