#pragma once
// The extraction procedure, the whole job of the worker thread: open the data file, accept its
// header block, prove the payload, name the work folder, decrypt the payload into a temporary ZIP
// file, unpack that into the work folder, delete the ZIP file and hand back what to start.
#include <cstdint>
#include <optional>
#include <string>

#include <windows.h>

#include "package/launch_failure.h"
#include "win32/work_folder_security.h"

class EngineFactory;
class WorkFolderHold;
class WorkRoot;

// What the extraction hands back besides its failure.
struct ExtractionOutput {
    std::wstring workFolderPath; // set as soon as the folder's name is settled, before anything is created
    std::wstring commandPath;    // on success: the work folder joined with the program path
    std::wstring commandArguments;
    std::wstring errorText;      // on failure: its message (package/launch_failure.h)
    std::wstring failureReason;  // on failure: why, for the launch log; empty when nothing more is known
    uint64_t createdEntries = 0; // files and folders that unpacking created below the work folder
};

// Runs on a thread that is inside a COM apartment. On success fills out's command and returns
// nothing. On failure returns the failure (kCannotOpenDataFile, kCorruptDataFile or
// kCannotCreateTempFiles) with its message in out.errorText; kStartupFailed, with errorText empty,
// when not even the message fits in memory. The ZIP file and the work folder are created in root
// (win32/work_root.h), relative to its handle, with the access list for a launcher of kind.
// workFolder holds the folder from its creation (win32/work_folder_hold.h); from then on it is the
// caller's to remove, through that hold.
std::optional<LaunchFailure> ExtractPackage(const std::wstring& dataFilePath,
                                            const std::wstring& dataFileName, const WorkRoot& root,
                                            TokenKind kind, const EngineFactory* factory,
                                            ExtractionOutput& out, WorkFolderHold& workFolder);
