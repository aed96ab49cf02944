#include "app/leftovers.h"

#include <algorithm>

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <vector>

#include "win32/handle_removal.h"
#include "win32/leftover_marker.h"
#include "win32/long_path.h"
#include "win32/module_paths.h"
#include "win32/win_holders.h"
#include "win32/work_folder.h"
#include "win32/work_folder_security.h"

namespace {

bool IsMarkerName(const std::wstring& name) {
    const std::wstring suffix = kLeftoverMarkerSuffix;
    return name.size() == kGuidNameLength + suffix.size() &&
           name.compare(kGuidNameLength, suffix.size(), suffix) == 0 &&
           IsRegistryGuidName(name.substr(0, kGuidNameLength));
}

bool RemovedOrGone(const std::wstring& folder) {
    return RemoveTree(folder) || IsGone(folder);
}

constexpr wchar_t kSystemSid[] = L"S-1-5-18";

// Who this launcher's own entries belong to: its user, and the default owner of what it creates
// (Administrators for an elevated administrator).
struct OwnSids {
    OwnSids() {
        OwnedHandle token;
        if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.Put()) == 0) {
            return;
        }
        user = TokenUserSid(token.Get());
        DWORD size = 0;
        GetTokenInformation(token.Get(), TokenOwner, nullptr, 0, &size);
        std::vector<uint8_t> buffer(size);
        if (size != 0 && GetTokenInformation(token.Get(), TokenOwner, buffer.data(), size, &size) != 0) {
            LocalText text;
            if (ConvertSidToStringSidW(reinterpret_cast<const TOKEN_OWNER*>(buffer.data())->Owner,
                                       text.Put()) != 0) {
                defaultOwner = text.Get();
            }
        }
        known = !user.empty();
    }
    bool Owns(HANDLE entry) const {
        PSID owner = nullptr;
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        if (GetSecurityInfo(entry, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                            nullptr, &descriptor) != ERROR_SUCCESS) {
            return false;
        }
        LocalText text;
        const bool converted = owner != nullptr && ConvertSidToStringSidW(owner, text.Put()) != 0;
        LocalFree(descriptor);
        return converted && (text.Get() == user || text.Get() == defaultOwner);
    }
    std::wstring user;
    std::wstring defaultOwner;
    bool known = false;
};

// The marker itself, never a link's target, for reading its owner and deleting it.
HANDLE OpenMarker(const std::wstring& path) {
    return CreateFileW(LongPathForm(path).c_str(),
                       DELETE | READ_CONTROL | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// A ZIP file that a launch could not delete: deleted when it is a plain file of the same owner.
// True when none is left.
bool ZipFileGone(const std::wstring& path, const OwnSids& own) {
    if (IsGone(path)) {
        return true;
    }
    const OwnedFile zip(OpenMarker(path));
    FILE_ATTRIBUTE_TAG_INFO tag;
    if (!zip.IsOpen() || !own.Owns(zip.Get()) ||
        GetFileInformationByHandleEx(zip.Get(), FileAttributeTagInfo, &tag, sizeof tag) == 0 ||
        (tag.FileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
        return false;
    }
    return DeleteThroughHandle(zip.Get(), false);
}

// One marker of this launcher's own user: its folder is removed when it is a real folder of the same
// owner that nobody holds (a live launcher holds its own without delete sharing); the marker goes
// once its folder is gone or when the name is not a folder at all (a file, a link, nothing).
void SweepMarker(const std::wstring& tempFolder, const std::wstring& markerName, const OwnSids& own) {
    const OwnedFile marker(OpenMarker(JoinPath(tempFolder, markerName)));
    if (!marker.IsOpen() || !own.Owns(marker.Get())) {
        return;
    }
    const std::wstring folder = JoinPath(tempFolder, markerName.substr(0, kGuidNameLength));
    if (!ZipFileGone(folder + L".zip", own)) {
        return;
    }
    const DWORD attributes = GetFileAttributesW(LongPathForm(folder).c_str());
    const bool realFolder = attributes != INVALID_FILE_ATTRIBUTES &&
                            (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                            (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
    if (realFolder) {
        const OwnedFile held(HoldFolderForRemoval(folder));
        if (!held.IsOpen() || !own.Owns(held.Get()) || !IsRealFolderHandle(held.Get()) ||
            !RemoveHeldTree(held.Get())) {
            return;
        }
    } else if (attributes == INVALID_FILE_ATTRIBUTES && !IsGone(folder)) {
        return; // there, but cannot be looked at
    }
    DeleteThroughHandle(marker.Get(), false);
}

} // namespace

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
    WriteLeftoverMarker(folder);
    return false;
}

bool IsTempPrivate() {
    OwnedHandle token;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.Put()) == 0) {
        return false;
    }
    // SYSTEM's temporary folder before GetTempPath2W is C:\Windows\Temp, where every user may
    // create entries.
    return TokenUserSid(token.Get()) != kSystemSid || HasPrivateTempForSystem();
}

void SweepLeftovers(const std::wstring& tempFolder, uint32_t maxMarkers, uint32_t budgetMs) {
    // Without a temporary folder the pattern would search the root of the current drive.
    if (tempFolder.empty()) {
        return;
    }
    const OwnSids own;
    if (!own.known) {
        return;
    }
    WIN32_FIND_DATAW entry;
    const OwnedFind search(FindFirstFileW(
        LongPathForm(JoinPath(tempFolder, std::wstring(L"*") + kLeftoverMarkerSuffix)).c_str(), &entry));
    if (!search.IsOpen()) {
        return;
    }
    const ULONGLONG start = GetTickCount64();
    uint32_t markers = 0;
    do {
        const std::wstring name = entry.cFileName;
        // Markers are plain files; the search also matches case-insensitively (and by short names),
        // the name test does not.
        if ((entry.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0 ||
            !IsMarkerName(name)) {
            continue;
        }
        SweepMarker(tempFolder, name, own);
        ++markers;
    } while (markers < maxMarkers && GetTickCount64() - start < budgetMs &&
             FindNextFileW(search.Get(), &entry) != 0);
}
