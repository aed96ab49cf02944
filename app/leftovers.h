#pragma once
// The work folder at exit, when one pass does not remove it: a short bounded retry for holders
// that go away by themselves (the console host of a console program), then a marker beside the
// folder, which a later launch uses to remove what is left once nothing holds it any more.
//
// The marker is win32/leftover_marker.h's. A sweep touches only
// folders named by an exact registry-form GUID that are real folders (not links), and only when
// such a marker names them; it removes them with RemoveTree, which never leaves the folder it was
// given. The caller runs the sweep with no more rights than the user's other programs have
// (UserRightsScope), so a marker that one of them planted can only make the launcher delete a
// folder in the user's own temporary folder that its author could delete just as well.
#include <cstdint>
#include <string>

#include "win32/leftover_marker.h"

// The retry at exit waits this long in all, in growing steps. Measured under Wine 8: the console
// host lets go of a console program's folder 0.4 to 72 ms after the program ends (the latter on a
// heavily loaded machine), so the first steps catch it; the rest is for slower holders (a virus
// scanner on Windows).
inline constexpr uint32_t kRemovalRetryBudgetMs = 2000;
inline constexpr uint32_t kRemovalFirstStepMs = 20;

// Removes the work folder with RemoveTree; when the folder is still there after that, tries again
// after 20, 40, 80, ... ms until budgetMs have passed in all. When it is still there then, writes
// an empty marker: folder + kLeftoverMarkerSuffix. True when the folder is gone, also when it
// never existed.
bool RemoveWorkFolder(const std::wstring& folder, uint32_t budgetMs = kRemovalRetryBudgetMs);

// A sweep looks at this many markers at most and stops after this time, so that however many
// markers are planted, an exit takes a bounded time; the markers it deletes make the next one's
// work smaller.
inline constexpr uint32_t kSweepMaxMarkers = 64;
inline constexpr uint32_t kSweepBudgetMs = 200;

// One pass over the leftover markers in tempFolder, no waiting. Only a marker whose name is exactly
// a registry-form GUID followed by the suffix and whose owner is this launcher's user (or the
// default owner of what it creates) is looked at. When its GUID names a real folder of the same
// owner that nobody holds without delete sharing (a running launcher holds its own so), the folder
// is removed through handles; a plain file "{GUID}.zip" of the same owner is deleted too. The
// marker is deleted once both are gone, and when the GUID names no folder (a file or a link, which
// stay untouched, or nothing). Everything else stays.
void SweepLeftovers(const std::wstring& tempFolder, uint32_t maxMarkers = kSweepMaxMarkers,
                    uint32_t budgetMs = kSweepBudgetMs);

// False when the temporary folder is shared with other users (SYSTEM's C:\Windows\Temp, on a
// system without GetTempPath2W): then nothing in it may be swept.
bool IsTempPrivate();
