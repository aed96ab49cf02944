#pragma once
// The extraction procedure, the whole job of the worker thread: open the data file, accept its
// header block, prove the payload, name the work folder, decrypt the payload into a temporary ZIP
// file, unpack that into the work folder, delete the ZIP file and hand back what to start.
#include <optional>
#include <string>

#include <windows.h>

#include "package/launch_failure.h"
#include "win32/work_folder_security.h"

class EngineFactory;
class WorkFolderHold;
class WorkRoot;

// Runs on a thread that is inside a COM apartment. On success sets commandPath (work folder joined
// with the program path) and commandArguments and returns nothing. On failure returns the failure
// (kCannotOpenDataFile, kCorruptDataFile or kCannotCreateTempFiles) and puts its message
// (package/launch_failure.h) into errorText; kStartupFailed, with errorText empty, when not even
// the message fits in memory. The ZIP file and the work folder are created in root
// (win32/work_root.h), relative to its handle, with the access list for a launcher of kind.
// workFolderPath is set as soon as the folder's name is settled, before anything is created.
// workFolder holds the folder from its creation (win32/work_folder_hold.h); from then on it is the
// caller's to remove, through that hold.
std::optional<LaunchFailure> ExtractPackage(const std::wstring& dataFilePath,
                                            const std::wstring& dataFileName, const WorkRoot& root,
                                            TokenKind kind, const EngineFactory* factory,
                                            std::wstring& workFolderPath, std::wstring& commandPath,
                                            std::wstring& commandArguments, std::wstring& errorText,
                                            WorkFolderHold& workFolder);
