#pragma once
// Recursive listing of a folder as JSON: relative path, folder flag, size and the three file
// times (100 ns units since 1601, as the file system reports them).
#include <windows.h>

#include <string>

#include "../../common/folder_walk.h"
#include "json_line.h"

inline int64_t FileTimeValue(const FILETIME& t) {
    return static_cast<int64_t>((static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime);
}

// A JSON array of every entry below root, parents before children.
inline std::string ListFolder(const std::wstring& root) {
    std::string out = "[";
    WalkFolder(root, [&](const std::wstring& path, const WIN32_FIND_DATAW& entry) {
        const bool isFolder = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        const uint64_t size = (static_cast<uint64_t>(entry.nFileSizeHigh) << 32) | entry.nFileSizeLow;
        JsonLine item;
        item.Text("path", path)
            .Flag("folder", isFolder)
            .Number("size", static_cast<int64_t>(size))
            .Number("ctime", FileTimeValue(entry.ftCreationTime))
            .Number("atime", FileTimeValue(entry.ftLastAccessTime))
            .Number("mtime", FileTimeValue(entry.ftLastWriteTime));
        if (out.size() > 1) {
            out += ',';
        }
        out += item.Str();
    });
    return out + "]";
}
