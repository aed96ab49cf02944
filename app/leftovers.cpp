#include "app/leftovers.h"

#include <algorithm>
#include <vector>

#include <aclapi.h>
#include <sddl.h>

#include "app/user_rights.h"
#include "win32/folder_listing.h"
#include "win32/handle_removal.h"
#include "win32/long_path.h"
#include "win32/nt_relative_open.h"
#include "win32/win_holders.h"
#include "win32/work_folder.h"

namespace {

bool IsMarkerName(const std::wstring& name) {
    const std::wstring suffix = kLeftoverMarkerSuffix;
    return name.size() == kGuidNameLength + suffix.size() &&
           name.compare(kGuidNameLength, suffix.size(), suffix) == 0 &&
           IsRegistryGuidName(name.substr(0, kGuidNameLength));
}

constexpr DWORD kLeftoverFileAccess = DELETE | READ_CONTROL | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES;

// Who this launcher's own entries belong to: its user, and the default owner of what it creates
// (Administrators for an elevated administrator).
struct OwnSids {
    explicit OwnSids(SweepOwners owners) : userCounts(owners == SweepOwners::kUserOrDefaultOwner) {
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
        known = userCounts ? !user.empty() : !defaultOwner.empty();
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
        return converted && ((userCounts && text.Get() == user) || text.Get() == defaultOwner);
    }
    bool userCounts;
    std::wstring user;
    std::wstring defaultOwner;
    bool known = false;
};

bool IsNotThere(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// A ZIP file that a launch could not delete: deleted when it is a plain file of an allowed owner.
// True when none is left.
bool ZipFileGone(HANDLE root, const std::wstring& name, const OwnSids& own) {
    const OwnedFile zip(OpenEntryInFolder(root, name, EntryKind::kFile, kLeftoverFileAccess));
    if (!zip.IsOpen()) {
        return IsNotThere(GetLastError());
    }
    FILE_ATTRIBUTE_TAG_INFO tag;
    if (!own.Owns(zip.Get()) ||
        GetFileInformationByHandleEx(zip.Get(), FileAttributeTagInfo, &tag, sizeof tag) == 0 ||
        (tag.FileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
        return false;
    }
    return DeleteThroughHandle(zip.Get(), false);
}

// True when the marker's folder is gone, or was never a folder (a file, a link: left as they are).
// Only a real folder by the root's own entry and by the handle is looked into: a handle alone can
// lead through a link where the system follows one anyway (Wine, for a host's symbolic link).
bool FolderGone(const WorkRoot& root, const std::wstring& name, const OwnSids& own, uint64_t deadline) {
    const DWORD attributes = GetFileAttributesW(LongPathForm(JoinPath(root.Path(), name)).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) !=
            FILE_ATTRIBUTE_DIRECTORY) {
        return true; // a file or a link: never followed, never removed
    }
    const OwnedFile folder(
        OpenEntryInFolder(root.Handle(), name, EntryKind::kFolder, kRemovalFolderAccess | READ_CONTROL));
    if (!folder.IsOpen()) {
        const DWORD error = GetLastError();
        return IsNotThere(error) || error == ERROR_DIRECTORY; // nothing, or a file
    }
    if (attributes == INVALID_FILE_ATTRIBUTES || !IsRealFolderHandle(folder.Get())) {
        return attributes != INVALID_FILE_ATTRIBUTES; // a link by its handle; unknown: kept for later
    }
    return own.Owns(folder.Get()) && RemoveHeldTree(folder.Get(), deadline);
}

void SweepMarker(const WorkRoot& root, const std::wstring& markerName, const OwnSids& own,
                 uint64_t deadline) {
    const OwnedFile marker(
        OpenEntryInFolder(root.Handle(), markerName, EntryKind::kFile, kLeftoverFileAccess));
    if (!marker.IsOpen() || !own.Owns(marker.Get())) {
        return;
    }
    const std::wstring folder = markerName.substr(0, kGuidNameLength);
    if (ZipFileGone(root.Handle(), folder + L".zip", own) && FolderGone(root, folder, own, deadline)) {
        DeleteThroughHandle(marker.Get(), false);
    }
}

} // namespace

bool RemoveWorkFolder(HANDLE root, WorkFolderHold& folder, uint32_t budgetMs) {
    if (!folder.Created()) {
        return true; // never made: nothing to remove, no waiting
    }
    if (!folder.IdentityKnown()) {
        WriteLeftoverMarker(root, folder.Name());
        return false;
    }
    // Held from its creation until now; let go only so that it can be opened for deletion, by its
    // ID, which finds this very folder wherever it is and nothing that took its name.
    folder.Release();
    const uint64_t deadline = GetTickCount64() + budgetMs;
    uint32_t step = kRemovalFirstStepMs;
    for (;;) {
        const OwnedFile held(OpenByIdentity(root, folder.Identity(), kRemovalFolderAccess | READ_CONTROL));
        if (held.IsOpen()) {
            if (RemoveHeldTree(held.Get(), deadline)) {
                return true;
            }
        } else if (GetLastError() != ERROR_SHARING_VIOLATION) {
            break; // not to be found by its ID: not known to be removed
        } else {
            // Someone holds the folder without delete sharing (a process whose current folder it is):
            // what is inside can still go, the folder itself stays for the next attempt.
            const OwnedFile listing(OpenByIdentity(root, folder.Identity(), kListingFolderAccess));
            if (listing.IsOpen()) {
                RemoveFolderContents(listing.Get(), deadline);
            }
        }
        const uint64_t now = GetTickCount64();
        if (now >= deadline) {
            break;
        }
        Sleep(static_cast<DWORD>(std::min<uint64_t>(step, deadline - now)));
        step *= 2;
    }
    WriteLeftoverMarker(root, folder.Name());
    return false;
}

void SweepLeftovers(const WorkRoot& root, SweepOwners owners, uint32_t maxMarkers, uint32_t budgetMs) {
    const OwnSids own(owners);
    if (!own.known || !root.IsOpen()) {
        return;
    }
    // Listed a chunk at a time through the held root, with the time checked between chunks: however
    // many entries others planted beside the markers, the listing stops in time. Each call fills one
    // buffer (Wine reads the whole folder on the first one): the time counts from the first chunk on.
    FolderChunks chunks(root.Handle());
    uint64_t deadline = kNoDeadline;
    uint32_t markers = 0;
    std::vector<ListedEntry> chunk;
    while (markers < maxMarkers && !DeadlinePassed(deadline) && chunks.Next(chunk)) {
        if (deadline == kNoDeadline) {
            deadline = GetTickCount64() + budgetMs;
        }
        for (const ListedEntry& entry : chunk) {
            // Markers are plain files; the name test is exact, also about letter case.
            if ((entry.attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0 ||
                !IsMarkerName(entry.name)) {
                continue;
            }
            if (markers == maxMarkers || DeadlinePassed(deadline)) {
                return;
            }
            SweepMarker(root, entry.name, own, deadline);
            ++markers;
        }
        chunk.clear();
    }
}

void SweepOwnLeftovers(const WorkRoot& root, TokenKind kind) {
    if (kind == TokenKind::kElevatedOrSystem) {
        SweepLeftovers(root, SweepOwners::kDefaultOwnerOnly);
        return;
    }
    const UserRightsScope userRights;
    if (userRights.Held()) {
        SweepLeftovers(root, SweepOwners::kUserOrDefaultOwner);
    }
}
