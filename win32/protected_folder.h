#pragma once
// Who may change what lies in a folder: the rule that the elevated work root and the elevated
// launch log's folder are both held to.
#include <windows.h>

// True for SYSTEM and Administrators.
bool IsSystemOrAdministrators(PSID sid);

// True when the descriptor leaves the folder to SYSTEM, Administrators and TrustedInstaller (and
// standIn, when not null) alone: one of them owns it, it has an access list, and no entry that
// applies to the folder itself allows anyone else to add, delete or rename entries in it, or to
// change the folder's own security. standIn is for builds under Wine only, which reports every
// file as owned and fully controlled by the user who runs it.
bool IsProtectedRootDescriptor(PSECURITY_DESCRIPTOR descriptor, PSID standIn = nullptr);

// The same rule for the folder handle's own descriptor; false when it cannot be read.
bool IsProtectedFolder(HANDLE folder, PSID standIn = nullptr);

// True when the entry lies on a volume that keeps access lists (not FAT, for one): only there can a
// folder be protected at all.
bool KeepsAccessLists(HANDLE entry);
