// A second process of the same user that races the launcher for its temporary files, for the
// end-to-end tests. It runs under the same Wine server as the launcher, so share modes apply. It
// watches TEMP for the launcher's {GUID}.zip and then, by mode:
//
//   racer plant TEMP SOURCE MS    creates the work folder {GUID} itself and copies the files of
//                                 SOURCE into it, before the launcher unpacks
//   racer replace TEMP ZIP MS     tries again and again, until the ZIP file is gone, to overwrite
//                                 it with ZIP's bytes, to open it for deletion (as replacing it
//                                 needs), to rename it away or to delete it
//   racer rename ROOT STOP MS     once the ZIP file gives the name away, tries again and again to
//                                 rename the work folder away (and back, should that ever work),
//                                 from the moment it exists until the file STOP exists
//
// It prints {"event":"ready"} once it watches, then one JSON line with what it did, and ends
// when done or after MS milliseconds.
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "../common/json_line.h"

namespace {

void Emit(const JsonLine& line) {
    std::printf("%s\n", line.Str().c_str());
    std::fflush(stdout);
}

// The name of a *.zip in folder, without ".zip"; empty while there is none.
std::wstring FindZipBaseName(const std::wstring& folder) {
    WIN32_FIND_DATAW entry;
    const HANDLE search = FindFirstFileW((folder + L"\\*.zip").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) {
        return {};
    }
    FindClose(search);
    const std::wstring name = entry.cFileName;
    return name.substr(0, name.size() - 4);
}

std::wstring WaitForZip(const std::wstring& temp, ULONGLONG deadline) {
    for (;;) {
        const std::wstring name = FindZipBaseName(temp);
        if (!name.empty() || GetTickCount64() > deadline) {
            return name;
        }
        Sleep(1);
    }
}

int32_t Plant(const std::wstring& temp, const std::wstring& source, ULONGLONG deadline) {
    const std::wstring name = WaitForZip(temp, deadline);
    JsonLine line;
    line.Text("event", L"plant").Text("name", name);
    const std::wstring folder = temp + L"\\" + name;
    bool planted = !name.empty() && CreateDirectoryW(folder.c_str(), nullptr);
    WIN32_FIND_DATAW entry;
    const HANDLE search = FindFirstFileW((source + L"\\*").c_str(), &entry);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
                planted = planted && CopyFileW((source + L"\\" + entry.cFileName).c_str(),
                                               (folder + L"\\" + entry.cFileName).c_str(), TRUE);
            }
        } while (FindNextFileW(search, &entry));
        FindClose(search);
    }
    Emit(line.Flag("planted", planted));
    return 0;
}

std::string ReadAll(const std::wstring& path) {
    std::ifstream in(path.c_str(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every way of putting other bytes under the ZIP file's name; counts tries and successes. None of
// them creates the name, so nothing counts once the launcher has deleted its file.
struct Attempts {
    int64_t tries = 0;
    int64_t overwritten = 0;
    int64_t openedForDelete = 0; // what replacing it by a rename needs
    int64_t renamed = 0;
    int64_t deleted = 0;
};

void TryOnce(const std::wstring& zip, const std::string& bytes, Attempts& attempts) {
    ++attempts.tries;
    const DWORD allSharing = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    const HANDLE file =
        CreateFileW(zip.c_str(), GENERIC_WRITE, allSharing, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        if (WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
            written == bytes.size() && SetEndOfFile(file)) {
            ++attempts.overwritten;
        }
        CloseHandle(file);
    }
    const HANDLE deletable = CreateFileW(zip.c_str(), DELETE, allSharing, nullptr, OPEN_EXISTING, 0, nullptr);
    if (deletable != INVALID_HANDLE_VALUE) {
        ++attempts.openedForDelete;
        CloseHandle(deletable);
    }
    const std::wstring aside = zip + L".aside";
    if (MoveFileW(zip.c_str(), aside.c_str())) {
        ++attempts.renamed;
        MoveFileW(aside.c_str(), zip.c_str());
    }
    if (DeleteFileW(zip.c_str())) {
        ++attempts.deleted;
    }
}

int32_t Replace(const std::wstring& temp, const std::wstring& replacement, ULONGLONG deadline) {
    const std::string bytes = ReadAll(replacement);
    const std::wstring name = WaitForZip(temp, deadline);
    const std::wstring zip = temp + L"\\" + name + L".zip";
    Attempts attempts;
    while (!name.empty() && GetFileAttributesW(zip.c_str()) != INVALID_FILE_ATTRIBUTES &&
           GetTickCount64() < deadline) {
        TryOnce(zip, bytes, attempts);
    }
    JsonLine line;
    Emit(line.Text("event", L"replace")
             .Text("name", name)
             .Number("tries", attempts.tries)
             .Number("overwritten", attempts.overwritten)
             .Number("opened_for_delete", attempts.openedForDelete)
             .Number("renamed", attempts.renamed)
             .Number("deleted", attempts.deleted));
    return 0;
}

int32_t Rename(const std::wstring& root, const std::wstring& stop, ULONGLONG deadline) {
    const std::wstring name = WaitForZip(root, deadline);
    const std::wstring folder = root + L"\\" + name;
    const std::wstring aside = folder + L".aside";
    int64_t tries = 0;
    int64_t renamed = 0;
    while (!name.empty() && GetTickCount64() < deadline &&
           GetFileAttributesW(stop.c_str()) == INVALID_FILE_ATTRIBUTES) {
        if (GetFileAttributesW(folder.c_str()) != INVALID_FILE_ATTRIBUTES) {
            ++tries;
            if (MoveFileW(folder.c_str(), aside.c_str())) {
                ++renamed;
                MoveFileW(aside.c_str(), folder.c_str());
            }
        }
    }
    JsonLine line;
    Emit(line.Text("event", L"rename").Text("name", name).Number("tries", tries).Number("renamed", renamed));
    return 0;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: racer plant|replace|rename TEMP SOURCE|ZIP|STOP MS\n");
        return 2;
    }
    const std::wstring mode = argv[1];
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(_wtoi64(argv[4]));
    JsonLine ready;
    Emit(ready.Text("event", L"ready"));
    if (mode == L"plant") {
        return Plant(argv[2], argv[3], deadline);
    }
    if (mode == L"replace") {
        return Replace(argv[2], argv[3], deadline);
    }
    if (mode == L"rename") {
        return Rename(argv[2], argv[3], deadline);
    }
    return 2;
}
