#include "tools/pack/archive.h"

#include <algorithm>
#include <cerrno>

#include <windows.h>

#include "tools/pack/interrupt.h"
#include "tools/pack/pack_error.h"
#include "tools/pack/packager_file.h"
#include "tools/pack/utf16.h"
#include "tools/pack/windows_path.h"

namespace {

constexpr int64_t kTicksPerSecond = 10000000;
constexpr int64_t kSecondsFrom1601To1970 = 11644473600;

time_t UnixTime(const FILETIME& time) {
    const int64_t ticks =
        static_cast<int64_t>((static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
    return static_cast<time_t>(ticks / kTicksPerSecond - kSecondsFrom1601To1970);
}

class FindHandle {
  public:
    explicit FindHandle(HANDLE handle) : handle_(handle) {}
    ~FindHandle() {
        if (handle_ != INVALID_HANDLE_VALUE) {
            FindClose(handle_);
        }
    }
    FindHandle(const FindHandle&) = delete;
    FindHandle& operator=(const FindHandle&) = delete;
    HANDLE get() const { return handle_; }

  private:
    HANDLE handle_;
};

class FolderWalk {
  public:
    explicit FolderWalk(const std::string& folder) : folder_(folder) {
        int error = 0;
        const PathKind kind = KindOfPath(folder, &error);
        if (kind == PathKind::kMissing) {
            throw FileError("read", folder, error);
        }
        if (kind != PathKind::kFolder) {
            throw FileError("read the folder", folder, ENOTDIR);
        }
    }

    FolderListing Walk() {
        Visit(WindowsPath(folder_), folder_, "");
        std::sort(listing_.entries.begin(), listing_.entries.end(),
                  [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
        return std::move(listing_);
    }

  private:
    // Paths are shown as given, with the names inside joined by '\'; they are opened by the \\?\ path
    // built from the listing itself, so that no name inside is read as a device (CON, NUL.txt) or
    // loses a trailing dot on the way.
    void Visit(const std::wstring& systemFolder, const std::string& folder, const std::string& prefix) {
        const std::wstring pattern = systemFolder + L"\\*";
        WIN32_FIND_DATAW found = {};
        const FindHandle find(FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found,
                                               FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH));
        if (find.get() == INVALID_HANDLE_VALUE) {
            Problem(FileError("read the folder", folder, LastFileError()).what());
            return;
        }
        do {
            ThrowIfInterrupted();
            const std::wstring leaf = found.cFileName;
            if (leaf == L"." || leaf == L"..") {
                continue;
            }
            const std::string name = prefix + Utf16ToUtf8(leaf);
            const std::string path = folder + "\\" + Utf16ToUtf8(leaf);
            const std::wstring systemPath = systemFolder + L"\\" + leaf;
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
                // A link or junction may lead anywhere, and what it leads to may change: never followed.
                Problem("cannot pack the link " + path + ": links and junctions are not followed on Windows");
            } else if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
                listing_.entries.push_back(
                    {name + "/", Utf16ToUtf8(systemPath), UnixTime(found.ftLastWriteTime), 0});
                Visit(systemPath, path, name + "/");
            } else {
                AddFile(name, path, systemPath, found);
            }
        } while (FindNextFileW(find.get(), &found));
        if (GetLastError() != ERROR_NO_MORE_FILES) {
            Problem(FileError("read the folder", folder, LastFileError()).what());
        }
    }

    // Opened once here, so that a file that cannot be read is named now rather than in the middle of
    // writing the archive.
    void AddFile(const std::string& name, const std::string& path, const std::wstring& systemPath,
                 const WIN32_FIND_DATAW& found) {
        const HANDLE file = CreateFileW(systemPath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            Problem(FileError("read", path, LastFileError()).what());
            return;
        }
        CloseHandle(file);
        const uint64_t size = (static_cast<uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
        // The \\?\ path: what the zip writer opens (windows_path.h takes it as it is).
        listing_.entries.push_back({name, Utf16ToUtf8(systemPath), UnixTime(found.ftLastWriteTime), size});
    }

    void Problem(const std::string& line) { listing_.problems.push_back(line); }

    std::string folder_;
    FolderListing listing_;
};

} // namespace

FolderListing ListFolder(const std::string& folder) {
    return FolderWalk(folder).Walk();
}
