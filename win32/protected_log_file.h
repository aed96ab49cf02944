#pragma once
// The log file of an elevated or SYSTEM launcher, opened so that nobody with fewer rights can send
// its lines elsewhere or read them. The path is walked from its volume's root, each folder opened by
// name in the one held before it, so no link put in place or re-pointed between two steps takes
// effect:
//   - a link or other reparse point anywhere on the way, the file itself included, refuses it;
//   - a missing folder, and a missing file, is created with the caller's descriptor;
//   - the log's own folder must be protected (IsProtectedRootDescriptor): nobody but SYSTEM,
//     Administrators and TrustedInstaller may add entries to it. The folders above it may let
//     others add (C:\ and C:\ProgramData do): whatever others put there is met on the way, relative
//     to a held folder, and refused if it is a link, or if it is the log's folder and theirs;
//   - the file must have one name only (a planted hard link would make another file grow) and be
//     owned by SYSTEM or Administrators;
//   - what is opened must be a disk file.
// Only drive letter paths of a local volume that keeps access lists are taken, a relative one after
// it is made full against the current folder: who may add entries on a share (also through a mapped
// drive) is decided by its server, where this launcher cannot read it, and a device path names no
// folder to walk.
#include <string>
#include <vector>

#include <windows.h>

// Rights on the log file: appending and reading what the checks read.
inline constexpr ACCESS_MASK kProtectedLogAccess = FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | READ_CONTROL;

// A handle with kProtectedLogAccess, or INVALID_HANDLE_VALUE when the path is refused or the file
// cannot be opened. descriptor: for every folder and file created. ownerStandIn: null in the
// shipped launcher; under Wine the SID of the user, whom Wine reports as every file's owner.
HANDLE OpenProtectedLogFile(const std::wstring& path, PSECURITY_DESCRIPTOR descriptor, PSID ownerStandIn);

// path made full against the current folder, split into its drive root ("C:\") and the names below
// it, the file's last; false for any other form, or a name no file may have (a wildcard, a colon, a
// control character, a trailing dot or blank).
bool SplitLogPath(const std::wstring& path, std::wstring& root, std::vector<std::wstring>& names);
