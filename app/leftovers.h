#pragma once
// The work folder at exit, when one pass does not remove it: a short bounded retry for holders
// that go away by themselves (the console host of a console program), then a marker beside the
// folder, which a later launch uses to remove what is left once nothing holds it any more.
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

// Removes the work folder that folder holds: lets go of it, opens it again by its file ID (never by
// a path) and removes it through handles; when it is still there, tries again after 20, 40, 80, ...
// ms until budgetMs have passed in all. When it is still there then, or cannot be found by its ID
// (moved off the volume, or taken by someone else), writes an empty marker beside its name in root.
// True when it was removed, and when this launch never created it.
bool RemoveWorkFolder(HANDLE root, WorkFolderHold& folder, uint32_t budgetMs = kRemovalRetryBudgetMs);

// A sweep looks at this many markers at most and stops after this time, listing included, so that
// however many entries are planted, an exit takes a bounded time; the markers it deletes make the
// next one's work smaller.
inline constexpr uint32_t kSweepMaxMarkers = 64;
inline constexpr uint32_t kSweepBudgetMs = 200;

// Whose markers, folders and ZIP files a sweep may act on.
enum class SweepOwners {
    kUserOrDefaultOwner, // the launcher's user, or the default owner of what it creates
    kDefaultOwnerOnly,   // only the default owner of what it creates
};

// One pass over the leftover markers in the held root, no waiting. Only a marker whose name is
// exactly a registry-form GUID followed by the suffix, with an owner that owners allows, is looked
// at. When its GUID names a real folder of such an owner that nobody holds without delete sharing
// (a running launcher holds its own so), the folder is removed through handles; a plain file
// "{GUID}.zip" of such an owner is deleted too. The marker is deleted once both are gone, and when
// the GUID names no folder (a file or a link, which stay untouched, or nothing). Everything else
// stays.
void SweepLeftovers(const WorkRoot& root, SweepOwners owners, uint32_t maxMarkers = kSweepMaxMarkers,
                    uint32_t budgetMs = kSweepBudgetMs);

// The exit's sweep for a launcher of kind, with the rights and owners described above.
void SweepOwnLeftovers(const WorkRoot& root, TokenKind kind);
