#pragma once
// The one process-wide record of the launcher. Members 1-9 and 11 are written during start-up,
// before any other thread exists. The worker thread writes the failure, error text, work folder path,
// command path and command arguments while the main thread is held in the progress dialog's modal
// loop; the main thread reads them only after the dialog has ended on the worker's last message,
// so no lock is needed. The exit code is written by the main thread, or by the wait thread before it
// posts its last message, and read after the message loop.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <windows.h>

#include "app/command_line.h"
#include "app/launch_log.h"
#include "crypto/engine_factory.h"
#include "package/launch_failure.h"
#include "win32/work_folder_hold.h"
#include "win32/work_folder_security.h"
#include "win32/work_root.h"

class CMainWnd;

struct LauncherState {
    HINSTANCE instance = nullptr;
    CMainWnd* mainWnd = nullptr; // deleted by wWinMain after the message loop, not by this record
    std::wstring modulePath;
    std::wstring programFolder;
    std::wstring programFileName;
    std::wstring baseName;     // caption of error boxes
    std::wstring dataFileName; // replaces "%config%" in messages
    std::wstring dataFilePath;
    std::wstring tempPath; // the user's temporary folder: the root of an ordinary user's launch
    TokenKind tokenKind = TokenKind::kElevatedOrSystem; // decided once at start-up
    WorkRoot workRoot;                    // opened at start-up, held until exit (win32/work_root.h)
    std::optional<LaunchFailure> failure; // the extraction's: its exit code; errorText is its message
    std::wstring errorText;
    std::wstring failureReason; // why the launch failed, for the log only; empty when nothing more is known
    std::unique_ptr<EngineFactory> engineFactory;
    std::wstring workFolderPath; // set before the folder is created; where it lies
    WorkFolderHold workFolder;   // held from its creation until its removal at exit, which finds it by its ID
    uint64_t createdEntries = 0; // what unpacking created below the work folder
    bool workFolderRemoved = false; // by the exit's removal (also true when it was never created)
    std::wstring commandPath;
    std::wstring commandArguments;
    uint32_t exitCode = 0;     // set by the main thread on a failure, or by the wait thread from the program
    bool anybodyCanSee = true; // decided at start-up: no box waits where nobody can answer it
    LaunchCommand command;     // the deployment build's switches; the usual build keeps the defaults
    LaunchLog log;             // /log FILE; written from the main thread only
};

extern LauncherState g_launcher;
