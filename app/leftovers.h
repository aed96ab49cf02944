#pragma once
// The work folder at exit: a removal with time for what the launch created, a short bounded retry
// for holders that go away by themselves (the console host of a console program), and, when the
// folder is still there, the marker written at its creation left beside it, which a later launch
// uses to remove what is left once nothing holds it any more.
//
// The marker is win32/leftover_marker.h's. Everything here works relative to the held root
// (win32/work_root.h). A sweep touches only folders named by an exact registry-form GUID that are
// real folders (not links), and only when such a marker names them; it removes them through handles
// (win32/work_folder.h), never leaving the folder it opened. Whose entries it acts on follows who may
// plant them: in an ordinary user's TEMP the sweep runs with no more rights than the user's other
// programs have (UserRightsScope), so a planted marker can only make it delete what its author could
// delete just as well; in an elevated launcher's root, where other users (and the user's own
// non-elevated programs) may create entries, only entries owned by the owner that this launcher
// gives what it creates (Administrators or SYSTEM) are looked at, which none of them can make.
#include <cstdint>
#include <string>

#include <windows.h>

#include "win32/leftover_marker.h"
#include "win32/work_folder_hold.h"
#include "win32/work_folder_security.h"
#include "win32/work_root.h"

// The retry at exit waits this long in all, in growing steps, and the removal stops at its end
// however deep or wide the tree is. Measured under Wine 8: the console host lets go of a console
// program's folder 0.4 to 72 ms after the program ends (the latter on a heavily loaded machine), so
// the first steps catch it; the rest is for slower holders (a virus scanner on Windows).
inline constexpr uint32_t kRemovalRetryBudgetMs = 2000;
inline constexpr uint32_t kRemovalFirstStepMs = 20;

// What the launch itself created gets time of its own on top: measured under Wine 8 on a 15-core
// machine at a load of about 5 (bench/removal: 5,000 one-byte files in folders of 50, medians of 7
// rounds), the removal through handles costs 0.21 ms an entry (a plain deletion by path 0.12 ms);
// each created entry gets four times that, for a slower disk or a busier machine. 20,000 entries:
// 16.8 s more.
inline constexpr uint64_t kRemovalMicrosPerEntry = 210;
inline constexpr uint64_t kRemovalEntryMargin = 4;

// The exit's budget for a launch whose unpacking created createdEntries files and folders: the
// retry's 2 s for what others add to the folder (and for holders that let go), plus the created
// entries' own time.
uint32_t RemovalBudgetMs(uint64_t createdEntries);

// Removes the work folder that folder holds: lets go of it, opens it again by its file ID (never by
// a path) and removes it through handles; when it is still there, tries again after 20, 40, 80, ...
// ms for at most kRemovalRetryBudgetMs (or budgetMs when that is less), and stops the removal
// itself once budgetMs have passed in all. Then ends the cover (win32/work_folder_hold.h): the
// marker written at the folder's creation is deleted when the folder and the ZIP file are gone, and
// stays when the folder is still there or cannot be found by its ID (moved off the volume, or taken
// by someone else). True when it was removed, and when this launch never created it.
bool RemoveWorkFolder(HANDLE root, WorkFolderHold& folder, uint32_t budgetMs = kRemovalRetryBudgetMs);

// A sweep acts on this many markers at most and spends at most this time on them, so that however
// many leftovers there are, an exit takes a bounded time; the markers it deletes make the next one's
// work smaller. Only markers acted on count (a deletion, or a removal run): markers it skips (held
// open, another owner's, more than one name, naming a held folder or one that is not a work folder)
// cost only their open and, with the listing, stop at the listing's own time.
inline constexpr uint32_t kSweepMaxMarkers = 64;
inline constexpr uint32_t kSweepBudgetMs = 200;
inline constexpr uint32_t kSweepListingBudgetMs = 200;

// Whose markers, folders and ZIP files a sweep may act on.
enum class SweepOwners {
    kUserOrDefaultOwner, // the launcher's user, or the default owner of what it creates
    kDefaultOwnerOnly,   // only the default owner of what it creates
};

// The default owner of what this process creates (its token's), in SDDL form; empty when unknown.
std::wstring TokenDefaultOwner();

// What marks a sweep's own entries.
struct SweepRules {
    SweepOwners owners;
    std::wstring defaultOwner; // SDDL form: the default owner of what this launcher creates
    // The access entries (AccessEntries) that the system reports for a folder this launcher created
    // with its work folders' descriptor: where a system renders stored lists its own way (Wine
    // derives them from the host's mode bits) a leftover is compared with what it says of a true
    // one. Empty: the entries of that descriptor as made.
    std::wstring folderAccess;
};

// One pass over the leftover markers in the held root, no waiting. Only a marker whose name is
// exactly a registry-form GUID followed by the suffix, with an owner that the rules allow and one
// name only, and that nobody holds open (a running launcher
// holds its own so), is looked at. When its GUID names a real folder of such an owner that carries
// the access list of the rules (that of a work folder of this launcher, win32/work_folder_security.h)
// and that nobody holds without delete sharing (a running launcher holds its own so), the folder is
// removed through handles; a plain file "{GUID}.zip" of such an owner is deleted too. The marker is
// deleted once both are gone, and when the GUID names no folder (a file or a link, which stay
// untouched, or nothing). Everything else stays.
void SweepLeftovers(const WorkRoot& root, const SweepRules& rules, uint32_t maxMarkers = kSweepMaxMarkers,
                    uint32_t budgetMs = kSweepBudgetMs, uint32_t listingBudgetMs = kSweepListingBudgetMs);

// The exit's sweep for a launcher of kind, with the rights and owners described above; folderAccess
// as in SweepRules (WorkFolderHold::ReportedAccess of this launch's folder).
void SweepOwnLeftovers(const WorkRoot& root, TokenKind kind, const std::wstring& defaultOwner,
                       const std::wstring& folderAccess);
