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

// Who this launcher's own entries belong to (its user, and the default owner of what it creates:
// Administrators for an elevated administrator), and the access list it gives its work folders.
struct OwnSids {
    explicit OwnSids(const SweepRules& rules)
        : userCounts(rules.owners == SweepOwners::kUserOrDefaultOwner), defaultOwner(rules.defaultOwner),
          folderEntries(rules.folderAccess) {
        OwnedHandle token;
        if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.Put()) == 0) {
            return;
        }
        user = TokenUserSid(token.Get());
        if (folderEntries.empty()) {
            const WorkFolderSecurity security(userCounts ? TokenKind::kOrdinaryUser
                                                         : TokenKind::kElevatedOrSystem);
            folderEntries = AccessEntries(security.Get());
        }
        known = (userCounts ? !user.empty() : !defaultOwner.empty()) && !folderEntries.empty();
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
    // True when the folder carries exactly the access list that this launcher gives its work
    // folders: a folder somebody else made, or one whose list was changed since, is not ours to
    // remove, whoever owns it.
    bool HasWorkFolderAccess(HANDLE folder) const { return ReportedAccessEntries(folder) == folderEntries; }
    bool userCounts;
    std::wstring user;
    std::wstring defaultOwner;
    std::wstring folderEntries;
    bool known = false;
};

bool IsNotThere(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// What one marker came to. Only kActedOn counts toward a sweep's bounds: a marker that is skipped
// costs no more than its open, so however many of them others plant, they starve nobody.
enum class MarkerOutcome {
    kSkipped, // not to be opened (held: a running launcher's, or planted and held), not ours, or more
              // than one name; or what it names is held, not ours, or not the launcher's folder
    kActedOn, // something was deleted, or a removal ran
};

// A ZIP file that a launch could not delete: deleted when it is a plain file of an allowed owner.
// Nothing there counts as gone; one that stays gives kSkipped.
MarkerOutcome SweepZipFile(HANDLE root, const std::wstring& name, const OwnSids& own, bool& gone) {
    gone = false;
    const OwnedFile zip(OpenEntryInFolder(root, name, EntryKind::kFile, kLeftoverFileAccess));
    if (!zip.IsOpen()) {
        gone = IsNotThere(GetLastError());
        return MarkerOutcome::kSkipped;
    }
    FILE_ATTRIBUTE_TAG_INFO tag;
    if (!own.Owns(zip.Get()) ||
        GetFileInformationByHandleEx(zip.Get(), FileAttributeTagInfo, &tag, sizeof tag) == 0 ||
        (tag.FileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
        return MarkerOutcome::kSkipped;
    }
    gone = DeleteThroughHandle(zip.Get(), false);
    return MarkerOutcome::kActedOn;
}

// The marker's folder: gone already, or never a folder (a file, a link: left as they are), or removed
// now. Only a real folder by the root's own entry and by the handle is looked into: a handle alone can
// lead through a link where the system follows one anyway (Wine, for a host's symbolic link).
MarkerOutcome SweepFolder(const WorkRoot& root, const std::wstring& name, const OwnSids& own,
                          uint64_t deadline, bool& gone) {
    gone = false;
    const DWORD attributes = GetFileAttributesW(LongPathForm(JoinPath(root.Path(), name)).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) !=
            FILE_ATTRIBUTE_DIRECTORY) {
        gone = true; // a file or a link: never followed, never removed
        return MarkerOutcome::kSkipped;
    }
    const OwnedFile folder(
        OpenEntryInFolder(root.Handle(), name, EntryKind::kFolder, kRemovalFolderAccess | READ_CONTROL));
    if (!folder.IsOpen()) {
        const DWORD error = GetLastError();
        gone = IsNotThere(error) || error == ERROR_DIRECTORY; // nothing, or a file
        return MarkerOutcome::kSkipped;
    }
    if (attributes == INVALID_FILE_ATTRIBUTES || !IsRealFolderHandle(folder.Get())) {
        gone = attributes != INVALID_FILE_ATTRIBUTES; // a link by its handle; unknown: kept for later
        return MarkerOutcome::kSkipped;
    }
    if (!own.Owns(folder.Get()) || !own.HasWorkFolderAccess(folder.Get())) {
        return MarkerOutcome::kSkipped;
    }
    gone = RemoveHeldTree(folder.Get(), deadline);
    return MarkerOutcome::kActedOn;
}

// True when the marker is a file with this one name: a hard link to it may be anybody's file.
bool HasOneName(HANDLE marker) {
    FILE_STANDARD_INFO standard;
    return GetFileInformationByHandleEx(marker, FileStandardInfo, &standard, sizeof standard) != 0 &&
           standard.NumberOfLinks == 1 && !standard.Directory;
}

MarkerOutcome SweepMarker(const WorkRoot& root, const std::wstring& markerName, const OwnSids& own,
                          uint64_t deadline) {
    const OwnedFile marker(
        OpenEntryInFolder(root.Handle(), markerName, EntryKind::kFile, kLeftoverFileAccess));
    if (!marker.IsOpen() || !own.Owns(marker.Get()) || !HasOneName(marker.Get())) {
        return MarkerOutcome::kSkipped;
    }
    const std::wstring folder = markerName.substr(0, kGuidNameLength);
    bool zipGone = false;
    MarkerOutcome outcome = SweepZipFile(root.Handle(), folder + L".zip", own, zipGone);
    if (!zipGone) {
        return outcome;
    }
    bool folderGone = false;
    if (SweepFolder(root, folder, own, deadline, folderGone) == MarkerOutcome::kActedOn) {
        outcome = MarkerOutcome::kActedOn;
    }
    if (folderGone) {
        DeleteThroughHandle(marker.Get(), false);
        outcome = MarkerOutcome::kActedOn;
    }
    return outcome;
}

// A sweep's two clocks: the time spent on markers acted on, against budgetMs, and everything else
// (the listing, and the markers skipped), against listingMs, counted from the first chunk on.
class SweepClock {
  public:
    SweepClock(uint32_t budgetMs, uint32_t listingMs) : budgetMs_(budgetMs), listingMs_(listingMs) {}
    void StartOnce() {
        if (startTick_ == 0) {
            startTick_ = GetTickCount64();
        }
    }
    bool TimeLeft() const {
        return actingMs_ < budgetMs_ &&
               (startTick_ == 0 || GetTickCount64() - startTick_ - actingMs_ < listingMs_);
    }
    // The tick from which a removal for the current marker starts nothing more.
    uint64_t ActingDeadline() const { return GetTickCount64() + (budgetMs_ - actingMs_); }
    void AddActing(uint64_t startTick) { actingMs_ += GetTickCount64() - startTick; }

  private:
    uint64_t budgetMs_;
    uint64_t listingMs_;
    uint64_t startTick_ = 0;
    uint64_t actingMs_ = 0;
};

// The removal itself; the marker is the caller's.
bool RemoveCreatedFolder(HANDLE root, WorkFolderHold& folder, uint32_t budgetMs) {
    if (!folder.Created()) {
        return true; // never made: nothing to remove, no waiting
    }
    if (!folder.IdentityKnown()) {
        return false;
    }
    // Held from its creation until now; let go only so that it can be opened for deletion, by its
    // ID, which finds this very folder wherever it is and nothing that took its name.
    folder.Release();
    const uint64_t start = GetTickCount64();
    const uint64_t deadline = start + budgetMs;
    // Waiting for holders stays within the retry's own time, however long the removal may run.
    const uint64_t retryUntil = start + std::min(budgetMs, kRemovalRetryBudgetMs);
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
        if (now >= retryUntil) {
            break;
        }
        Sleep(static_cast<DWORD>(std::min<uint64_t>(step, retryUntil - now)));
        step *= 2;
    }
    return false;
}

} // namespace

uint32_t RemovalBudgetMs(uint64_t createdEntries) {
    const uint64_t entriesMs =
        (createdEntries * kRemovalMicrosPerEntry * kRemovalEntryMargin + 999) / 1000; // rounded up
    return static_cast<uint32_t>(std::min<uint64_t>(kRemovalRetryBudgetMs + entriesMs, UINT32_MAX));
}

bool RemoveWorkFolder(HANDLE root, WorkFolderHold& folder, uint32_t budgetMs) {
    const bool removed = RemoveCreatedFolder(root, folder, budgetMs);
    folder.EndCover(root, !removed);
    return removed;
}

std::wstring TokenDefaultOwner() {
    OwnedHandle token;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.Put()) == 0) {
        return {};
    }
    DWORD size = 0;
    GetTokenInformation(token.Get(), TokenOwner, nullptr, 0, &size);
    std::vector<uint8_t> buffer(size);
    LocalText text;
    if (size == 0 || GetTokenInformation(token.Get(), TokenOwner, buffer.data(), size, &size) == 0 ||
        ConvertSidToStringSidW(reinterpret_cast<const TOKEN_OWNER*>(buffer.data())->Owner, text.Put()) == 0) {
        return {};
    }
    return text.Get();
}

void SweepLeftovers(const WorkRoot& root, const SweepRules& rules, uint32_t maxMarkers, uint32_t budgetMs,
                    uint32_t listingBudgetMs) {
    const OwnSids own(rules);
    if (!own.known || !root.IsOpen()) {
        return;
    }
    // Listed a chunk at a time through the held root, with the time checked between chunks: however
    // many entries others planted beside the markers, the listing and the markers it skips stop in
    // time. Each call fills one buffer (Wine reads the whole folder on the first one): the time counts
    // from the first chunk on.
    FolderChunks chunks(root.Handle());
    SweepClock clock(budgetMs, listingBudgetMs);
    uint32_t actedOn = 0;
    std::vector<ListedEntry> chunk;
    while (actedOn < maxMarkers && clock.TimeLeft() && chunks.Next(chunk)) {
        clock.StartOnce();
        for (const ListedEntry& entry : chunk) {
            // Markers are plain files; the name test is exact, also about letter case.
            if ((entry.attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0 ||
                !IsMarkerName(entry.name)) {
                continue;
            }
            if (actedOn == maxMarkers || !clock.TimeLeft()) {
                return;
            }
            const uint64_t start = GetTickCount64();
            if (SweepMarker(root, entry.name, own, clock.ActingDeadline()) == MarkerOutcome::kActedOn) {
                clock.AddActing(start);
                ++actedOn;
            }
        }
        chunk.clear();
    }
}

void SweepOwnLeftovers(const WorkRoot& root, TokenKind kind, const std::wstring& defaultOwner,
                       const std::wstring& folderAccess) {
    if (kind == TokenKind::kElevatedOrSystem) {
        SweepLeftovers(root, {SweepOwners::kDefaultOwnerOnly, defaultOwner, folderAccess});
        return;
    }
    const UserRightsScope userRights;
    if (userRights.Held()) {
        SweepLeftovers(root, {SweepOwners::kUserOrDefaultOwner, defaultOwner, folderAccess});
    }
}
