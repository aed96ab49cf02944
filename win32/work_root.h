#pragma once
// The folder that the work folder, the ZIP file and the leftover markers are created in. It is opened
// once, at start-up, and held for the whole launch; everything in it is then created, opened and
// removed relative to this handle, so no link on its path, re-pointed between two steps, can send
// a later step elsewhere.
//   ordinary user:      the user's temporary folder, as the user set it (GetTempPath2W or
//                       GetTempPathW).
//   elevated or SYSTEM: never the environment's, which the user's non-elevated programs can write:
//                       %SystemRoot%\SystemTemp when it is protected (IsProtectedRootDescriptor:
//                       owned by SYSTEM, Administrators or TrustedInstaller, and nobody else may
//                       add, delete or change anything in it) and this launcher may create there; otherwise
//                       %SystemRoot%\Temp, where other users may create entries of their own but cannot list,
//                       rename or delete ours. %SystemRoot% is GetSystemWindowsDirectoryW's. The folder must
//                       be the folder itself, not a link, on a volume that keeps access lists.
#include <string>

#include <windows.h>

#include "win32/protected_folder.h"
#include "win32/work_folder_security.h"

class WorkRoot {
  public:
    WorkRoot() = default;
    WorkRoot(std::wstring path, HANDLE handle, bool sharedWithOtherUsers);
    WorkRoot(WorkRoot&& other) noexcept;
    WorkRoot& operator=(WorkRoot&& other) noexcept;
    WorkRoot(const WorkRoot&) = delete;
    WorkRoot& operator=(const WorkRoot&) = delete;
    ~WorkRoot();

    bool IsOpen() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE Handle() const { return handle_; }
    // The folder's full path, ending in a backslash; empty when there is none.
    const std::wstring& Path() const { return path_; }
    // True for %SystemRoot%\Temp: other users' entries lie beside ours there.
    bool SharedWithOtherUsers() const { return sharedWithOtherUsers_; }

  private:
    std::wstring path_;
    HANDLE handle_ = INVALID_HANDLE_VALUE;
    bool sharedWithOtherUsers_ = false;
};

// The root for a launcher of that kind; tempPath (the user's temporary folder) is looked at only for
// an ordinary user, and an empty one gives no root. !IsOpen() when there is none: then nothing may
// be created.
WorkRoot OpenWorkRoot(TokenKind kind, const std::wstring& tempPath);

// The root folder's rights that a launch uses: listing (the sweep), creating entries, reading its
// security, attributes and volume.
inline constexpr DWORD kWorkRootAccess = FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_ADD_FILE |
                                         FILE_ADD_SUBDIRECTORY | FILE_READ_ATTRIBUTES | READ_CONTROL |
                                         SYNCHRONIZE;
