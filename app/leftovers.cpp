#include "app/leftovers.h"

#include <algorithm>

#include <windows.h>

#include "app/win_holders.h"
#include "app/work_folder.h"

namespace {

constexpr size_t kGuidNameLength = 38;

bool IsUpperHexDigit(wchar_t c) {
    return (c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'F');
}

// A plain folder, not a link to one: a sweep never starts its removal at a link.
bool IsRealFolder(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

bool IsMarkerName(const std::wstring& name) {
    const std::wstring suffix = kLeftoverMarkerSuffix;
    return name.size() == kGuidNameLength + suffix.size() &&
           name.compare(kGuidNameLength, suffix.size(), suffix) == 0 &&
           IsRegistryGuidName(name.substr(0, kGuidNameLength));
}

// Empty; only its name counts. An existing marker is left as it is.
void WriteMarker(const std::wstring& folder) {
    const OwnedFile marker(CreateFileW((folder + kLeftoverMarkerSuffix).c_str(), GENERIC_WRITE, 0, nullptr,
                                       CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
}

bool RemovedOrGone(const std::wstring& folder) {
    return RemoveTree(folder) || IsGone(folder);
}

} // namespace

bool IsRegistryGuidName(const std::wstring& name) {
    if (name.size() != kGuidNameLength || name.front() != L'{' || name.back() != L'}') {
        return false;
    }
    for (size_t i = 1; i + 1 < kGuidNameLength; ++i) {
        const bool hyphenPlace = i == 9 || i == 14 || i == 19 || i == 24;
        if (hyphenPlace ? name[i] != L'-' : !IsUpperHexDigit(name[i])) {
            return false;
        }
    }
    return true;
}

bool RemoveWorkFolder(const std::wstring& folder, uint32_t budgetMs) {
    // A folder that was never created is gone at once: no waiting.
    if (RemovedOrGone(folder)) {
        return true;
    }
    uint32_t waited = 0;
    for (uint32_t step = kRemovalFirstStepMs; waited < budgetMs; step *= 2) {
        const uint32_t pause = std::min(step, budgetMs - waited);
        Sleep(pause);
        waited += pause;
        if (RemovedOrGone(folder)) {
            return true;
        }
    }
    WriteMarker(folder);
    return false;
}

void SweepLeftovers(const std::wstring& tempFolder) {
    // Without a temporary folder the pattern would search the root of the current drive.
    if (tempFolder.empty()) {
        return;
    }
    WIN32_FIND_DATAW entry;
    const OwnedFind search(
        FindFirstFileW(JoinPath(tempFolder, std::wstring(L"*") + kLeftoverMarkerSuffix).c_str(), &entry));
    if (!search.IsOpen()) {
        return;
    }
    do {
        const std::wstring name = entry.cFileName;
        // Markers are plain files; the search also matches case-insensitively, the name test does not.
        if ((entry.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0 ||
            !IsMarkerName(name)) {
            continue;
        }
        const std::wstring folder = JoinPath(tempFolder, name.substr(0, kGuidNameLength));
        if (IsRealFolder(folder)) {
            RemoveTree(folder);
        }
        if (IsGone(folder)) {
            DeleteFileW(JoinPath(tempFolder, name).c_str());
        }
    } while (FindNextFileW(search.Get(), &entry) != 0);
}
